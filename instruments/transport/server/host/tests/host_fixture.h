#pragma once
// What the host's tests share: a fresh machine root, the host with scripted
// makers, and what its subject told.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "instruments/transport/link/tests/link_fixture.h"
#include "instruments/transport/server/host/application_zq90_host.h"
#include "instruments/transport/server/host/fw_upgrade_progress_notification.h"
#include "instruments/transport/server/host/power_up_progress_notification.h"
#include "platform/win/model_clock.h"

namespace host_testing {

// One answer of the scripted update: a state and its progress.
struct Step {
    EOperationState state;
    std::int32_t progress = 0;
};

struct Script {
    bool starts;
    std::vector<Step> steps;
};

// Answers its steps in turn, the last one for ever after.
class ScriptedFirmwareUpdate : public FirmwareUpdate {
public:
    explicit ScriptedFirmwareUpdate(const Script& script)
        : starts_(script.starts), steps_(script.steps.begin(), script.steps.end()) {}
    bool StartAutonomousUpdate() override { return starts_; }
    EOperationState GetOperationState(std::int32_t& progress) override {
        const Step step = steps_.front();
        if (steps_.size() > 1) steps_.pop_front();
        progress = step.progress;
        return step.state;
    }

private:
    bool starts_;
    std::deque<Step> steps_;
};

// Writes every call into the shared log.
class ScriptedConsole : public DebugConsole {
public:
    explicit ScriptedConsole(std::vector<std::string>& log) : log_(log) {}
    void AddDbMenu(const char* word, const char* help, DbManager* manager) override {
        log_.push_back(std::string("AddDbMenu ") + word + " \"" + help + "\"" + (manager ? " with manager" : ""));
    }
    void RemoveDbMenu() override { log_.push_back("RemoveDbMenu"); }
    void StartServer() override { log_.push_back("StartServer"); }
    void StopServer() override { log_.push_back("StopServer"); }

private:
    std::vector<std::string>& log_;
};

// Each sleep moves the clock on at once.
class SteppingClock : public CModelClock {
public:
    void Sleep(DWORD milliseconds) override { now_ += milliseconds; }
    unsigned long long Now() const override { return now_; }

private:
    unsigned long long now_ = 0;
};

// The hardware-access client that refuses what it is told to.
class RefusingClient : public VelmWrapperStub {
public:
    bool refuse_threshold = false;
    bool refuse_power = false;
    bool SetPowerThreshold(std::int32_t watts) override {
        return !refuse_threshold && VelmWrapperStub::SetPowerThreshold(watts);
    }
    bool ReservePower(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) override {
        return !refuse_power && VelmWrapperStub::ReservePower(a, b, c, d);
    }
};

// The host's notifications as "fw <state> <progress>" and "powerup <state>".
class ProgressLog : public Observer {
public:
    void Update(Subject*, Argument* argument) override {
        if (auto* fw = dynamic_cast<FwUpgradeProgressNotification*>(argument))
            lines.push_back("fw " + std::to_string(fw->state) + " " + std::to_string(fw->progress));
        else if (auto* power = dynamic_cast<PowerUpProgressNotification*>(argument))
            lines.push_back("powerup " + std::to_string(power->state));
    }
    std::vector<std::string> lines;
};

class HostTest : public ::testing::Test {
protected:
    HostTest() { quor::win::clear_trace(); }
    ~HostTest() override {
        if (host) host->Unregister(&progress);
    }

    // The host, with a scripted console and, when given, a scripted update.
    ApplicationZq90Host& MakeHost(std::optional<Script> script = std::nullopt) {
        ApplicationZq90HostMakers makers;
        makers.debug_console = [this] { return std::make_unique<ScriptedConsole>(console_log); };
        if (script)
            makers.firmware_update = [this, script = *script](CLinkCallback&) -> std::unique_ptr<FirmwareUpdate> {
                ++updates_made;
                return std::make_unique<ScriptedFirmwareUpdate>(script);
            };
        host = std::make_unique<ApplicationZq90Host>(std::move(makers));
        host->SetClock(&clock);
        host->SetVelmWrapper(&client);
        host->Register(&progress, 4);
        return *host;
    }
    // Points the host's link at the peer, as an "/IP:" option does.
    void PointAtPeer() {
        host->GetConnection()->SetTransport(QoConnection::kUdpTransport, peer.Address().c_str());
        host->GetConnection()->SetEchoNetwork(peer.EchoNetwork());
    }
    // A platform link with a socket layer, so that the firmware check finds one.
    void PlatformLinkWithSocket() {
        PointAtPeer();
        host->GetConnection()->CreateLayers();
        host->GetConnection()->SetTransport(QoConnection::kPlatformTransport, peer.Address().c_str());
    }

    link_testing::TemporaryRoot root;
    ModulePeer peer;
    SteppingClock clock;
    RefusingClient client;
    ProgressLog progress;
    std::vector<std::string> console_log;
    int updates_made = 0;
    std::unique_ptr<ApplicationZq90Host> host;
};

}  // namespace host_testing
