#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/object_model/tests/client_calls.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_flood.h"
#include "platform/win/debug_output.h"
#include "outside/module_peer/module_peer.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

using com_testing::ClientCalls;
using section_testing::Flood;
using section_testing::Sent;
using section_testing::SentBy;

constexpr int kRounds = 200;
constexpr int kFewestRounds = 5;
const std::string kPath = "/Pirrow/Test[@id='1']/Stm1/";

// A section host built, joined and mounted at Mapping 5 over the module
// peer, and torn down as the server does while a client thread keeps
// calling one of its objects: each call answers its value or E_POINTER,
// and none reads a record that is gone.
class SectionTeardownTest : public ControllerTest {
protected:
    SectionTeardownTest() : ControllerTest(true) { application.SetInterfaceManager(&interfaces); }

    template <class Host>
    std::unique_ptr<Host> Build() {
        auto host = std::make_unique<Host>();
        layer_testing::MakeLayer(*host, application, owner);
        host->GetAppParam()->SetMapping(5);
        host->GetAppParam()->SetStandard(3);
        host->JoinTestStructure(&handler);
        host->Mount(kPath, 0);
        return host;
    }
    template <class Host>
    static void TearDown(std::unique_ptr<Host>& host) {
        host->Unmount();
        host->LeaveTestStructure();
        host->DestroyControllers();
        host->DestroyComObjects();
        host->DestroyDbObjects();
        host.reset();
    }
    template <class Itf>
    CComPtr<Itf> Find(const std::string& text) {
        CComPtr<IDispatch> found;
        interfaces.GetInterface(kPath + text, &found.p);
        CComPtr<Itf> object;
        if (found) found->QueryInterface(Itf::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }
    // One getter a client thread calls, and the values the module may give
    // it besides the one it has when mounted.
    template <class Itf>
    struct Probe {
        HRESULT (*get)(Itf&, LONG&);
        std::vector<LONG> sent;
    };
    // Rounds of build, calls, teardown while the calls go on: every call
    // answers a value the object has or E_POINTER, and the calls after
    // the teardown answer E_POINTER.
    // A loaded machine may slow a round to seconds: the rounds also stop at
    // `bound`, having run at least a few.
    template <class Host, class Itf>
    void Rounds(const std::string& object, const std::vector<Probe<Itf>>& probes,
                std::chrono::seconds bound = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        int round = 0;
        for (; round < kRounds && (round < kFewestRounds || std::chrono::steady_clock::now() < end); ++round) {
            std::unique_ptr<Host> host = Build<Host>();
            CComPtr<Itf> found = Find<Itf>(object);
            ASSERT_TRUE(found) << object;
            std::vector<std::unique_ptr<ClientCalls>> clients;
            for (const Probe<Itf>& probe : probes) {
                LONG mounted = -1;
                ASSERT_EQ(probe.get(*found, mounted), S_OK);
                std::vector<LONG> values = probe.sent;
                values.push_back(mounted);
                clients.push_back(std::make_unique<ClientCalls>(
                    [found, get = probe.get](LONG& value) { return get(*found, value); }, values));
            }
            for (auto& client : clients) ASSERT_TRUE(client->WaitForCalls(1));
            TearDown(host);
            for (auto& client : clients) {
                ASSERT_TRUE(client->WaitForUnbound()) << "round " << round;
                const ClientCalls::Answers answers = client->Stop();
                ASSERT_EQ(answers.wrong, 0u) << "round " << round << ": " << std::hex << answers.wrong_answer
                                             << ", value " << answers.wrong_value;
            }
            quor::win::clear_trace();
        }
        EXPECT_GE(round, kFewestRounds);
    }

    quor::transport::ComInterfaceManager interfaces;
};

template <class Itf>
HRESULT SynchStatusMessage(Itf& object, LONG& value) {
    ESynchStatusMessage message{};
    const HRESULT answer = object.get_SynchStatusMessage(&message);
    value = message;
    return answer;
}
template <class Itf>
HRESULT ByteK1(Itf& object, LONG& value) {
    return object.GetOhByte(MultSectionOhByteK1, &value);
}

TEST_F(SectionTeardownTest, MsTransmitOverheadAnswersItsValueOrEPointerWhileTheHostGoes) {
    using Itf = IMultiplexSectionOhInjection;
    Rounds<TestAppMsTxHost, Itf>("MsOhInjection[@timeslot='1']",
                                 {{SynchStatusMessage<Itf>, {}}, {ByteK1<Itf>, {}}});
}

// The peer floods the timeslot's received overhead: K1 0xB5 and S1 0xF4
// (SSM 4).
TEST_F(SectionTeardownTest, MsReceiveOverheadAnswersItsValueOrEPointerWhileThePeerFloodsAndTheHostGoes) {
    using Itf = IMultiplexSectionOhStatisticRx;
    std::unique_ptr<TestAppMsRxHost> host = Build<TestAppMsRxHost>();
    DbMsOhStatisticRx& first = host->GetOhStatistic(0);
    static_cast<DbData<std::uint8_t>*>(first.FindMember(DbDataIdentifier("OhByteK1")))->Set(0xB5);
    static_cast<DbData<std::uint8_t>*>(first.FindMember(DbDataIdentifier("OhByteZ1S1")))->Set(0xF4);
    const Sent sent = SentBy(first);
    TearDown(host);
    application.platform.Peer().SetBody(sent.key, sent.body);  // answers a client's request too
    // A client's read asks the module first (nobody watches the record); its
    // answer comes behind the flood, so the read waits for it briefly only.
    application.manager.SetAnswerWait(100);
    Flood flood(application.platform.Peer(), {sent});
    Rounds<TestAppMsRxHost, Itf>("MsOhStatistic[@timeslot='1']",
                                 {{SynchStatusMessage<Itf>, {4}}, {ByteK1<Itf>, {0xB5}}}, std::chrono::seconds(30));
}

// The receiver's whole life, again and again, while the module floods each
// of its statistics records: join, mount, unmount and leave take the
// database key themselves, so the message task never meets a record or a
// controller half made or half gone, and no send fails for want of a buffer.
TEST_F(SectionTeardownTest, MsReceiveLivesAndGoesOverAPeerFloodingEachStatisticsRecord) {
    std::vector<Sent> records;
    {
        std::unique_ptr<TestAppMsRxHost> host = Build<TestAppMsRxHost>();
        records.push_back(SentBy(host->GetStatistic()));
        for (std::size_t timeslot = 0; timeslot < 48; ++timeslot) records.push_back(SentBy(host->GetOhStatistic(timeslot)));
        TearDown(host);
    }
    Flood flood(application.platform.Peer(), std::move(records));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int rounds = 0;
    // At least 21 rounds however slow the machine; then until the time is up.
    for (; rounds < 1000 && (rounds <= 20 || std::chrono::steady_clock::now() < end); ++rounds) {
        std::unique_ptr<TestAppMsRxHost> host = Build<TestAppMsRxHost>();
        std::this_thread::yield();
        TearDown(host);
        ASSERT_FALSE(quor::win::wait_for_trace("no packet buffer came free", 0)) << "round " << rounds;
        quor::win::clear_trace();
    }
    EXPECT_GT(rounds, 20);
}

}  // namespace
