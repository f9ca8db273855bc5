// The served chassis' control object, driven from another process by
// quor-chassis: each pull, plug and press reaches the service's callback
// before the program ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <mutex>

#include "outside/dorvik/chassis_control.h"
#include "outside/dorvik/dorvik_control.h"
#include "platform/com/activation.h"
#include "platform/win/tests/root_helpers.h"

// Runs the QUOR_CHASSIS program as a child process against a chassis that this process serves, and
// checks its exit status, its output and the callbacks it causes here. The fixture writes a
// chassis file, creates the platform object over it and registers one recorder for hot-plug and
// button callbacks. Each run goes through Chassis(), after which a test takes the recorded calls
// without waiting, so the tests also prove that the callback came before the program ended. The
// server must be registered and the chassis file named before the object is created.
extern "C" HRESULT DllRegisterServer();

using namespace Dorvik;

namespace {

// Callbacks come on a thread of the component while the test thread reads, so both sides go
// through the lock.
class Recorder : public quor::com::ComObject<Recorder, IHotPlugNotify, IButtonPressNotify> {
public:
    HRESULT OnAdd(ScanAddress a) override { return note("add", a); }
    HRESULT OnRemove(ScanAddress a) override { return note("remove", a); }
    HRESULT OnPress(ScanAddress a) override { return note("press", a); }
    // Empties the list as it hands it over, so that each step compares its own calls and none of
    // an earlier step.
    std::vector<std::string> take() {
        std::lock_guard guard(lock_);
        return std::exchange(calls_, {});
    }

private:
    HRESULT note(const char* what, ScanAddress a) {
        std::lock_guard guard(lock_);
        calls_.push_back(std::string(what) + " " + std::to_string(a.card) + "." + std::to_string(a.link) + "." +
                         std::to_string(a.unit) + "." + std::to_string(a.slot));
        return S_OK;
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

struct Ran {
    // Stays -1 when wait_child gives no status within its bound.
    int status = -1;
    std::string output;
};

class ChassisControlTest : public quor::test::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(DllRegisterServer(), S_OK);
        const auto path = root_ / "chassis.xml";
        std::ofstream(path, std::ios::binary) << R"(<chassis><hardware>
            <entry address="0.0.0.15" id="0x4001" serial="CARD-0"/>
            <entry address="0.0.1.15" id="0x4000" serial="UNIT-1"/>
            <entry address="0.0.1.2" id="0x2101" version="7" serial="AB12"/>
          </hardware></chassis>)";
        ASSERT_EQ(use_chassis_file(path.string()), ERROR_SUCCESS);
        ASSERT_EQ(CoCreateInstance(CLSID_Dorvik, nullptr, CLSCTX_INPROC_SERVER, IDorvikPlatform::iid,
                                   reinterpret_cast<void**>(&platform_)),
                  S_OK);
        ASSERT_EQ(Recorder::CreateInstance(&recorder_), S_OK);
        ASSERT_EQ(platform_->RegisterHotPlugNotify(recorder_), S_OK);
        ASSERT_EQ(platform_->RegisterButtonPressNotify(recorder_), S_OK);
    }
    void TearDown() override {
        // The pointer is null when a test has already withdrawn the callbacks and released the
        // object. Both references go before CoUninitialize, and with the platform object goes the
        // chassis, which the next test must read anew.
        if (platform_) {
            platform_->UnregisterHotPlugNotify();
            platform_->UnregisterButtonPressNotify();
        }
        platform_ = nullptr;
        recorder_ = nullptr;
        CoFreeUnusedLibraries();
        CoUninitialize();
        TempRootTest::TearDown();
    }
    // The child ends with 125 when its output cannot be redirected and 126 when the program cannot
    // be started, apart from the 0, 1 and 2 that the tests expect of the program itself.
    Ran Chassis(const char* command, const char* address) {
        const auto output = root_ / "quor-chassis.out";
        const pid_t pid = quor::test::fork_child([&] {
            if (!std::freopen(output.c_str(), "w", stdout)) return 125;
            const char* const arguments[] = {QUOR_CHASSIS, command, address, nullptr};
            ::execv(QUOR_CHASSIS, const_cast<char* const*>(arguments));
            return 126;
        });
        Ran ran;
        ran.status = quor::test::wait_child(pid, std::chrono::seconds(20)).value_or(-1);
        // Read after the child has ended, when its output is complete.
        ran.output = quor::test::read_bytes(output);
        return ran;
    }
    bool Listed(ULONG address) {
        // In: the room in the array; out: the addresses written. The fixture's chassis has three
        // entries, so 16 is room enough.
        ULONG count = 16;
        ScanAddress addresses[16];
        EXPECT_EQ(platform_->EnumerateAddresses(addresses, &count), S_OK);
        for (ULONG i = 0; i < count; ++i)
            if (address_value(addresses[i]) == address) return true;
        return false;
    }

    CComPtr<IDorvikPlatform> platform_;
    CComPtr<Recorder> recorder_;
};

TEST_F(ChassisControlTest, AnotherProcessPullsPlugsBackAndPressesAModule) {
    const ULONG module = address_value({0, 0, 1, 2});
    struct Step {
        const char* command;
        int status;
        const char* output;
        std::vector<std::string> calls;
        bool listed;
    };
    // The order matters: the plug puts back what the pull took, and the press needs the module in
    // place again.
    const Step steps[] = {
        {"pull", 0, "Pulled 0.0.1.2\n", {"remove 0.0.1.2"}, false},
        {"plug", 0, "Plugged 0.0.1.2\n", {"add 0.0.1.2"}, true},
        {"press", 0, "Pressed 0.0.1.2\n", {"press 0.0.1.2"}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const Ran ran = Chassis(step.command, "0.0.1.2");
        EXPECT_EQ(ran.status, step.status);
        EXPECT_EQ(ran.output, step.output);
        EXPECT_EQ(recorder_->take(), step.calls);
        EXPECT_EQ(Listed(module), step.listed);
    }
    // What was plugged back is what was pulled.
    CComPtr<IDorvikModule> object;
    ASSERT_EQ(platform_->GetObject(module, &object), S_OK);
    IdentityRecord identity{};
    ASSERT_EQ(CComQIPtr<IDorvikIdentity>(object)->GetIdentity(&identity), S_OK);
    EXPECT_EQ(identity.id, 0x2101);
    EXPECT_EQ(identity.version, 7);
}

TEST_F(ChassisControlTest, BadArgumentsAndAddressesWithNothingToPlugAreRefused) {
    struct Case {
        const char* command;
        const char* address;
        int status;
    };
    // Status 1 is a well-formed request that finds nothing at 0.0.1.9. Status 2 is a request that
    // cannot be read: an unknown command, three parts instead of four, 256 where a byte ends at
    // 255, or a letter for a number.
    const Case cases[] = {{"plug", "0.0.1.9", 1}, {"pull", "0.0.1.9", 1}, {"shake", "0.0.1.2", 2},
                          {"pull", "0.0.1", 2},   {"pull", "0.0.1.256", 2}, {"pull", "0.0.1.x", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.address);
        EXPECT_EQ(Chassis(c.command, c.address).status, c.status);
    }
    EXPECT_TRUE(recorder_->take().empty());
    // 0x80070490 is the HRESULT of ERROR_NOT_FOUND (1168, 0x490).
    EXPECT_EQ(Chassis("plug", "0.0.1.9").output, "0.0.1.9: 0x80070490 (nothing there)\n");
}

TEST_F(ChassisControlTest, WithoutAServedChassisNothingIsFound) {
    platform_->UnregisterHotPlugNotify();
    platform_->UnregisterButtonPressNotify();
    // Releases the fixture's hold on the chassis, so the child has none to find. TearDown then
    // skips the withdrawals, which are made above.
    platform_ = nullptr;
    const Ran ran = Chassis("pull", "0.0.1.2");
    EXPECT_EQ(ran.status, 1);
    // A position of 0 means that the output begins with this text; what follows it is left open.
    EXPECT_EQ(ran.output.rfind("No chassis is served", 0), 0u) << ran.output;
}

}  // namespace
