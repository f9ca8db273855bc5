// The threads of this process that accept and read calls from other
// processes, hit by a signal without SA_RESTART while they wait: the next
// call from the server (an event into this process) and the next answer to
// a call of this process still arrive.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/guid_text.h"
#include "platform/com/tests/interrupting_signal.h"
#include "platform/com/tests/local_server/probe_object.h"
#include "platform/com/tests/registry_root.h"

using namespace quor::com;
using namespace quor::probe;

namespace {

class NumberSink : public ComObject<NumberSink, _IProbeEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id != 1 || params->cArgs != 1 || params->rgvarg[0].vt != VT_I4) return DISP_E_MEMBERNOTFOUND;
        seen.push_back(params->rgvarg[0].lVal);
        return S_OK;
    }
    std::vector<LONG> seen;
};

class InterruptedCall : public quor::com::testing::RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        reg::Batch batch;
        batch.text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kProbeClass) + "\\LocalServer32", "", QUOR_PROBE_SERVER);
        ASSERT_EQ(batch.result, S_OK);
    }
};

}  // namespace

TEST_F(InterruptedCall, CallsAndAnswersStillArriveAfterTheReadingThreadsAreInterrupted) {
    CComPtr<IProbe> probe;
    ASSERT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid,
                               reinterpret_cast<void**>(&probe)),
              S_OK);
    CComPtr<NumberSink> sink;
    ASSERT_EQ(NumberSink::ComObject::CreateInstance(&sink.p), S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(probe->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(_IProbeEvents::iid, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink, &cookie), S_OK);  // the server now calls into this process
    ASSERT_EQ(probe->put_Number(1), S_OK);
    const quor::testing::InterruptingSignal signal;
    for (LONG round = 2; round < 5; ++round) {
        EXPECT_FALSE(signal.HitOtherThreads().empty());
        ASSERT_EQ(probe->put_Number(round), S_OK) << "the answer arrives";
        LONG number = 0;
        ASSERT_EQ(probe->get_Number(&number), S_OK);
        EXPECT_EQ(number, round);
    }
    EXPECT_EQ(sink->seen, (std::vector<LONG>{1, 2, 3, 4})) << "each event arrives, once";
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}
