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

// Leaves inside its call when told to.
class LeavingSink : public quor::com::ComObject<LeavingSink, _IPMDKx47InstrumentEvents> {
public:
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        ++calls;
        if (leave_from) leave_from->Unadvise(cookie);
        return S_OK;
    }
    int calls = 0;
    IConnectionPoint* leave_from = nullptr;
    DWORD cookie = 0;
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

// A sink that leaves during an event, first, in the middle or last of
// three: that event reaches all three once, the next one the two that stay.
TEST_F(QuellisTest, ACompletionReachesTheSinksConnectedWhenItBeganEachOnce) {
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(object_->FindConnectionPoint(_IPMDKx47InstrumentEvents::iid, &point), S_OK);
    for (std::size_t leaving = 0; leaving < 3; ++leaving) {
        std::vector<CComPtr<LeavingSink>> sinks(3);
        std::vector<DWORD> cookies(3);
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(LeavingSink::CreateInstance(&sinks[i]), S_OK);
            ASSERT_EQ(point->Advise(sinks[i]->GetUnknown(), &cookies[i]), S_OK);
        }
        sinks[leaving]->leave_from = point;
        sinks[leaving]->cookie = cookies[leaving];
        object_->FireCompletion(DISPID_AnalysisCompleted, 0);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sinks[i]->calls, 1) << "leaving " << leaving << ", sink " << i;
        object_->FireCompletion(DISPID_AnalysisCompleted, 0);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sinks[i]->calls, i == leaving ? 1 : 2) << "leaving " << leaving;
        for (std::size_t i = 0; i < 3; ++i) {
            if (i != leaving) {
                EXPECT_EQ(point->Unadvise(cookies[i]), S_OK);
            }
        }
    }
}

}  // namespace Quellis::testing
