#pragma once
// The server's test case handler in an application of its own, over the
// recording platform or the module peer, built and started as the
// application's phases do.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/runtime/apf_identifier_list.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/application/tests/test_link.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/db_test_statistics.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"
#include "instruments/transport/server/test_case_host/tests/test_node_fixture.h"

namespace host_testing {

inline const std::string kStatisticKey = "TestCaseHandler\xA7Statistic";
inline const std::string kInjectionKey = "TestCaseHandler\xA7Injection";

// What the module reports in its statistics, written by a record of the
// same kind.
inline std::vector<std::uint8_t> StatisticBody(bool mounted, bool running, std::int64_t start = 0,
                                               const AlarmContainer& loc = AlarmContainer()) {
    DbTestStatistics scratch(DbObjectIdentifier("TestCaseHandler", "Statistic"));
    scratch.AlarmLoc().GetModifiableValue() = loc;
    scratch.SetIsMounted(mounted);
    scratch.SetIsRunning(running);
    scratch.SetStartTime(start);
    std::vector<char> buffer(256, 0);
    DbBinaryStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    scratch.Serialize(stream);
    return {buffer.begin(), buffer.begin() + stream.GetSize()};
}

// The LOC alarm as a client reads it, asked by an alarm type of 5: its
// current state and alarmed seconds; zeros when there is none.
inline std::pair<EAlarmState, LONG> ClientLocAlarm(ITestStatistic& statistic) {
    CComPtr<IAlarm> alarm;
    std::pair<EAlarmState, LONG> read{};
    if (statistic.GetAlarm(static_cast<ETestAlarms>(5), &alarm.p) != S_OK || !alarm) return read;
    alarm->get_CurrentState(&read.first);
    alarm->get_AlarmedSeconds(&read.second);
    return read;
}

// Wakes a waiter at each change a record tells its observers of, so that
// a test waits for the change itself; the bound only ends a wait that
// would otherwise never end, and a loaded machine does not reach it.
class RecordWatch : public Observer {
public:
    static constexpr std::chrono::seconds kBound{60};

    RecordWatch(DbManager& manager, DbObject& record) : manager_(manager), record_(record) {
        record_.Register(this, 0xFF);
    }
    ~RecordWatch() override { record_.Unregister(this); }
    void Update(Subject*, Argument*) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++changes_;
        }
        changed_.notify_all();
    }
    // Until `done`, asked under the database key after each change, holds.
    template <class Done>
    bool WaitUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        for (;;) {
            std::uint64_t seen = 0;
            {
                std::lock_guard<std::mutex> hold(lock_);
                seen = changes_;
            }
            {
                DbAccessKey key(&manager_);
                if (done()) return true;
            }
            // A refused message is counted but told to no observer: looked
            // at again every few milliseconds as well.
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait_for(hold, std::chrono::milliseconds(5), [&] { return changes_ != seen; });
        }
    }

private:
    DbManager& manager_;
    DbObject& record_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t changes_ = 0;
};

class HostFactory : public ApfSubAppFactory {
public:
    using ApfSubAppFactory::ApfSubAppFactory;
    void CreateSubApplications() override {}
};

class HostApplication : public ApfApplication {
public:
    // Over the module peer, which answers the statistics as not mounted.
    explicit HostApplication(bool over_peer = true, TestCaseHandlerHost* made = nullptr)
        : platform(over_peer), handler(made ? made : new TestCaseHandlerHost(ApfIdentifier("TestCaseHandler", 103))) {
        if (over_peer) Peer().SetBody(kStatisticKey, StatisticBody(false, false));
        SetDbManager(&manager);
        sub_app_factory_ = &factory;
        identifier_list_ = &identifiers;
        SetInterfaceManager(&interfaces);
        factory.Add(handler);
    }
    // The test node of the fixture, under "TestManager"; before Start.
    FixtureTestNode& AddTestNode() {
        auto* manager = new FixtureTestManager(*handler);
        factory.Add(manager);
        node = &manager->node;
        return *node;
    }
    ~HostApplication() override {
        Stop();
        SetDbManager(nullptr);
        manager.Stop();
    }
    // CreateDbObjects, CreateComObjects, CreateControllers, Activate.
    void Start() {
        handler->CreateDbObjects();
        if (node) node->Attach();
        handler->CreateComObjects();
        handler->CreateControllers();
        handler->Activate();
        started = true;
        // The answers to the requests before it was visible, then the one
        // to the visibility event.
        if (platform.OverPeer()) WaitForStatistic(PeerReceived(ModulePeer::Request, kStatisticKey) + 1);
        DbAccessKey applied(&manager);
    }
    // Until the message task has applied `count` statistics from the peer.
    bool WaitForStatistic(std::uint32_t count) {
        const DbObjectStats& stats = handler->GetStatistic()->GetStats();
        RecordWatch watch(manager, *handler->GetStatistic());
        return watch.WaitUntil([&] { return stats.Get(DbObjectStats::DeserializeAndRefresh) >= count; });
    }
    void Stop() {
        if (!started) return;
        started = false;
        handler->DestroyControllers();
        handler->DestroyComObjects();
        if (node) node->Detach();
        handler->DestroyDbObjects();
    }
    ModulePeer& Peer() { return platform.Peer(); }
    std::uint32_t PeerReceived(std::uint8_t operation, const std::string& key) {
        std::uint32_t count = 0;
        for (const ModulePeer::Message& message : Peer().Messages())
            count += message.operation == operation && message.key == key;
        return count;
    }
    // The module's statistics, once applied.
    bool Report(const std::vector<std::uint8_t>& body) {
        const std::uint32_t applied = handler->GetStatistic()->GetStats().Get(DbObjectStats::DeserializeAndRefresh);
        Peer().Send(ModulePeer::Update, kStatisticKey, body);
        if (!WaitForStatistic(applied + 1)) return false;
        DbAccessKey done(&manager);
        return true;
    }
    // Under the database lock, as the message task writes it.
    unsigned char State() {
        DbAccessKey key(&manager);
        return handler->GetTestState()->GetTestState();
    }

    app_testing::TestLink platform;
    DbManager manager{platform.Platform()};
    ApfIdentifierList identifiers;
    HostFactory factory{this, &identifiers};
    TestCaseHandlerHost* handler;
    quor::transport::ComInterfaceManager interfaces;
    FixtureTestNode* node = nullptr;
    bool started = false;
};

}  // namespace host_testing
