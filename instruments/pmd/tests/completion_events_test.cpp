// The completion events reach the clients of _IPMDKx47InstrumentEvents by
// DISPID, with the result as their one VT_I4 argument (none for an abort).
#include "instruments/pmd/tests/quellis_fixture.h"

namespace Quellis::testing {
namespace {

class CompletionSink : public quor::com::ComObject<CompletionSink, _IPMDKx47InstrumentEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        calls.push_back({id, params->cArgs == 1 && params->rgvarg[0].vt == VT_I4 ? params->rgvarg[0].lVal : -1,
                         params->cArgs});
        return S_OK;
    }
    struct Call {
        DISPID id;
        LONG result;
        UINT args;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

}  // namespace

TEST_F(QuellisTest, CompletionEventsCarryTheirResult) {
    object_->FireCompletion(DISPID_InitCompleted, 0);  // nobody connected: nothing to call
    CComPtr<CompletionSink> sink;
    ASSERT_EQ(CompletionSink::CreateInstance(&sink), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(object_->FindConnectionPoint(_IPMDKx47InstrumentEvents::iid, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    object_->FireCompletion(DISPID_InitCompleted, static_cast<LONG>(0x85200009));
    object_->FireCompletion(DISPID_SettingCompleted, 0);
    object_->FireCompletion(DISPID_AbortCompleted, 0);
    EXPECT_EQ(sink->calls, (std::vector<CompletionSink::Call>{{1, static_cast<LONG>(0x85200009), 1}, {5, 0, 1}, {4, -1, 0}}));
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

}  // namespace Quellis::testing
