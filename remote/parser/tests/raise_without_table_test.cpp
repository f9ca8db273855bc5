// A module without a message table of its own: RaiseComError takes the
// system's texts, or says that it has none.
#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "remote/parser/com_error_raise.h"

namespace quor::remote {
namespace {

std::string DescriptionOf(HRESULT code) {
    try {
        RaiseComError(code);
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), code);
        return quor::com::to_utf8(quor::com::bstr_view(static_cast<BSTR>(error.Description())));
    }
    return "nothing raised";
}

TEST(RaiseComErrorWithoutTable, SystemTextOrTheFallbackSentence) {
    EXPECT_NE(DescriptionOf(E_POINTER).find("nvalid pointer"), std::string::npos);
    EXPECT_EQ(DescriptionOf(hr(0xC0041002)), "Unable to retrieve a message for error code: c0041002");
}

}  // namespace
}  // namespace quor::remote
