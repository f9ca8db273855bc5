// The relay's type library read as a browser reads it.
#include <gtest/gtest.h>

#include "platform/com/guid_text.h"
#include "platform/com/tests/type_library_reading.h"
#include "tools/automation_relay/uvarin_type_library.h"

using namespace quor::com::testing;

namespace {

TEST(UvarinTypeLibrary, TheStatusAndTheParametersOfTheProtocol) {
    const BrowsedLibrary library = BrowseTypeLibrary(kUvarinLib);
    EXPECT_EQ(library.help, "") << "the library has no help string of its own";
    const BrowsedType* status = library.type("EKvStatus");
    ASSERT_NE(status, nullptr);
    // Written out instead of using EKvStatusGuid, so a change to that constant does not silently
    // move this expectation with it.
    EXPECT_EQ(status->guid, "{9792BDA8-BDAA-446C-BDD3-52D730ED40E7}"_guid);
    // Each row names a type, a method and the names read for it, the method's own first and its
    // parameters after it. GetStatus therefore has one name only: its out-parameter lStatus is not
    // listed.
    ExpectParameterNames(library, {
        {"IUvarinObject", "ExecuteAsyncCommand", {"ExecuteAsyncCommand", "bstrCmd"}},
        {"IUvarinObject", "ExecuteAsyncBinaryCommand", {"ExecuteAsyncBinaryCommand", "binaryCmd"}},
        {"IUvarinObject", "GetStatus", {"GetStatus"}},  // the status is the result
        {"IUvarinObjectResponse", "ResponseAvailable", {"ResponseAvailable", "binaryCmd"}},
        {"_IUvarinObjectEvents", "CommandReceive", {"CommandReceive", "binaryCmd"}},
                                  });
}

}  // namespace
