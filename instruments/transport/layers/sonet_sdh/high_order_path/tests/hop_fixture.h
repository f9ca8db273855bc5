#pragma once
// A high-order path host run through the server's hooks (path_fixture.h),
// its payload below it, and the module's updates of its statistics records
// applied as the link hands them over.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/framework/com/tests/watched_interfaces.h"
#include "instruments/transport/layers/sonet_sdh/path/tests/path_fixture.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/pointer_module.h"

namespace hop_testing {

using namespace path_testing;

// A test whose state a test can set, its records apart from the fixture's
// handler's.
class StatedHandler : public TestCaseHandler {
public:
    StatedHandler() : TestCaseHandler(ApfIdentifier("StatedHandler", 104)) {}
    DbTestState* GetTestState() const override { return &state; }
    void LogEvent(LogEventContainer&) override {}
    void AttachToPowerRestoration(Subject*) override {}
    void DetachFromPowerRestoration(Subject*) override {}

    mutable DbTestState state{DbObjectIdentifier("StatedHandler", "TestState")};
};

using com_testing::WatchedInterfaces;

template <class Host>
class HopTest : public PathTest<Host> {
protected:
    HopTest() {
        stated.SetMainApp(&this->application);
        stated.CreateDbObjects();
        stated.GetTchAppParam()->RegisterOwner(&this->owner);
        stated.GetInjection()->RegisterOwner(&this->owner);
    }
    ~HopTest() override {
        this->TearDownHost();
        stated.DestroyDbObjects();
    }
    // Joined to the stated test and mounted; the messages of both taken.
    void JoinAndMount(std::uint8_t mapping, std::uint8_t standard) {
        this->host.GetAppParam()->SetMapping(mapping);
        this->host.GetAppParam()->SetStandard(standard);
        this->host.JoinTestStructure(&stated);
        this->host.Mount(this->kPath, 0);
        this->application.platform.Take();
    }
    void SetTestState(std::uint8_t state) { stated.state.TestState().Set(state); }
    // The interface manager's calls while a second host of the class, made
    // over a watched manager, is joined and mounted, then unmounted and
    // taken out of the test.
    std::vector<std::string> InterfaceCalls(const ApfIdentifier& identifier) {
        WatchedInterfaces watched(this->kPath);
        this->application.SetInterfaceManager(&watched);
        Host other(identifier);
        other.SetMainApp(&this->application);
        other.CreateDbObjects();
        other.CreateComObjects();
        other.CreateControllers();
        other.GetAppParam()->RegisterOwner(&this->owner);
        other.GetAppParam()->SetMapping(12);
        other.JoinTestStructure(&stated);
        other.Mount(this->kPath, 0);
        other.Unmount();
        other.LeaveTestStructure();
        other.DestroyControllers();
        other.DestroyComObjects();
        other.DestroyDbObjects();
        this->application.SetInterfaceManager(&this->interfaces);
        return watched.calls;
    }
    // The module's update of `record` with `body`, applied: true once the
    // link gave the stream back, 5 s at the most.
    bool Deliver(DbObject& record, const std::vector<std::uint8_t>& body) {
        std::vector<std::uint8_t> bytes{ModulePeer::Update};
        const std::string& key = record.GetIdentifier().GetFullName();
        bytes.insert(bytes.end(), key.begin(), key.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), body.begin(), body.end());
        const std::uint64_t before = this->application.platform.Released();
        this->application.platform.Receive(ModulePeer::ToHex(bytes));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (this->application.platform.Released() == before) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool Report(DbObject& record, const PointerReport& report) {
        return Deliver(record, PointerModule::Encode(report).Encode());
    }
    // Each message as the module takes it: its operation byte and key, the
    // owner's separator shown as "/".
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (const std::string& message : this->application.platform.Take()) {
            const std::vector<std::uint8_t> bytes = ModulePeer::FromHex(message);
            std::string key;
            for (std::size_t i = 1; i < bytes.size() && bytes[i] != 0; ++i)
                key += bytes[i] == 0xA7 ? '/' : static_cast<char>(bytes[i]);
            keys.push_back(message.substr(0, 2) + " " + key);
        }
        return keys;
    }
    std::uint32_t ObjectState(IBaseObject* object) {
        EObjectState state{};
        EXPECT_EQ(object->GetObjectState(&state), S_OK);
        return static_cast<std::uint32_t>(state);
    }
    StatedHandler stated;

    std::uint32_t MemberState(IBaseObject* object, const char* member) {
        EObjectState state{};
        EXPECT_EQ(object->GetMemberState(Wide(member), &state), S_OK) << member;
        return static_cast<std::uint32_t>(state);
    }
};

}  // namespace hop_testing
