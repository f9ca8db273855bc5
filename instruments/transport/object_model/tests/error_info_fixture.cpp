/*
 * Takes the pending COM error object off the calling thread and unpacks it into plain values that
 * tests can compare. Strings are copied and freed on the way, and the object is released. Without
 * a pending error the result has `present` false and its other fields at their defaults.
 */
#include "instruments/transport/object_model/tests/error_info_fixture.h"

#include <gtest/gtest.h>

#include "platform/com/bstr.h"

namespace quor::transport::com_testing {
namespace {

std::u16string take(BSTR text) {
    std::u16string copy(quor::com::bstr_view(text));
    SysFreeString(text);
    return copy;
}

}  // namespace

Reported read(IErrorInfo* info) {
    Reported reported;
    if (!info) return reported;
    reported.present = true;
    BSTR text = nullptr;
    info->GetGUID(&reported.guid);
    info->GetSource(&text);
    reported.source = take(text);
    text = nullptr;
    info->GetDescription(&text);
    reported.description = take(text);
    // Starts at 7 so that the expected 0 must have been written by the call.
    DWORD context = 7;
    info->GetHelpContext(&context);
    EXPECT_EQ(context, 0u);
    text = nullptr;
    info->GetHelpFile(&text);
    EXPECT_EQ(take(text), u"");
    info->Release();
    return reported;
}

Reported thread_error() {
    IErrorInfo* info = nullptr;
    GetErrorInfo(0, &info);
    return read(info);
}

}  // namespace quor::transport::com_testing
