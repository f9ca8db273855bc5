// The transport stand-in, created by activation from the test's machine root
// over small chassis of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "outside/dorvik/dorvik_control.h"
#include "outside/ec_driver/ec_driver_control.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/object.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "platform/win/tests/temp_root.h"

extern "C" HRESULT DllRegisterServer();

using namespace Dorvik;

namespace {

constexpr ULONG Addr(BYTE card, BYTE link, BYTE unit, BYTE slot) { return address_value({card, link, unit, slot}); }

// A callback object of the service: records what it is told, and can hold
// a call until the test lets it go.
class CallRecorder : public quor::com::ComObject<CallRecorder, IHotPlugNotify, IButtonPressNotify, IModuleInterruptNotify> {
public:
    HRESULT OnAdd(ScanAddress a) override { return note("add", a); }
    HRESULT OnRemove(ScanAddress a) override { return note("remove", a); }
    HRESULT OnPress(ScanAddress a) override { return note("press", a); }
    // This interface passes the address as a number; it is turned back into its four parts so that
    // note() writes it like the others.
    HRESULT raw_OnInterrupt(ULONG address, ULONG) override { return note("interrupt", scan_address(address)); }
    HRESULT raw_OnError(HRESULT) override { return S_OK; }

    std::vector<std::string> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // Tells of the latest call, as each one overwrites the flag. The thread compared with is the
    // one that created the recorder.
    bool on_other_thread() {
        std::lock_guard guard(lock_);
        return other_thread_;
    }
    // To be called before the event that causes the callback. Clearing entered_ keeps an earlier
    // call from satisfying wait_entered().
    void hold() {
        std::lock_guard guard(lock_);
        held_ = true;
        entered_ = false;
    }
    void release() {
        std::lock_guard guard(lock_);
        held_ = false;
        changed_.notify_all();
    }
    // True once a call has begun since hold(); false when ten seconds pass without one.
    bool wait_entered() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return entered_; });
    }

private:
    HRESULT note(const char* what, ScanAddress a) {
        std::unique_lock guard(lock_);
        // Announced before the wait below, so that the test can act while the call is under way.
        entered_ = true;
        changed_.notify_all();
        // Gives up the lock while it waits, which lets release() in. The bound lets the callback
        // thread go on when a failed test never releases it.
        changed_.wait_for(guard, std::chrono::seconds(10), [&] { return !held_; });
        other_thread_ = std::this_thread::get_id() != test_thread_;
        // Added after the wait, so a held call is not in the list until it is let go.
        calls_.push_back(std::string(what) + " " + std::to_string(a.card) + "." + std::to_string(a.link) + "." +
                         std::to_string(a.unit) + "." + std::to_string(a.slot));
        return S_OK;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::atomic<bool> held_{false};
    bool entered_ = false;
    bool other_thread_ = false;
    std::thread::id test_thread_ = std::this_thread::get_id();
};

const char kSmallChassis[] = R"(<chassis>
  <hardware>
    <entry address="0.0.0.15" id="0x4001" version="2" serial="CARD-0"/>
    <entry address="0.0.1.15" id="0x4000" serial="UNIT-1" options="1=1 4=5"/>
    <entry address="0.0.1.14" registers="5=0x08 7=0x58"/>
    <entry address="0.0.1.2" id="0x2101" version="7" serial="AB12" kind="5" options="0=0xAA 112=0x55">
      <board group="0" position="1" id="0x2101" options="1=0x40"/>
      <board group="0" position="3" id="0x2102"/>
      <board group="1" position="8" unreadable="true"/>
    </entry>
    <entry address="0.0.1.3" unreadable="true"/>
  </hardware>
</chassis>)";

class DorvikStandIn : public quor::win::testing::TempRootTest {
protected:
    // Creates no object yet: each test first chooses its chassis, which is read at the creation.
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(DllRegisterServer(), S_OK);
    }
    void TearDown() override {
        // Both references go before CoUninitialize, and the chassis with them, so that the next
        // test starts from its own file.
        simulation_.Release();
        platform_.Release();
        CoUninitialize();
        TempRootTest::TearDown();
    }

    // Takes effect only when no object of an earlier chassis is alive, since the file is read when
    // none is served. The file is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    HRESULT Create(const std::string& chassis) {
        const auto path = root_ / "chassis.xml";
        std::ofstream(path, std::ios::binary) << chassis;
        EXPECT_EQ(use_chassis_file(path.string()), ERROR_SUCCESS);
        return CreateOnly();
    }
    // Activates over whatever chassis the registry names at the moment. On failure simulation_
    // stays null and the result goes to the test, which may expect it.
    HRESULT CreateOnly() {
        const HRESULT made = CoCreateInstance(CLSID_Dorvik, nullptr, CLSCTX_INPROC_SERVER, IDorvikPlatform::iid,
                                              reinterpret_cast<void**>(&platform_));
        if (SUCCEEDED(made)) simulation_ = CComQIPtr<IDorvikSimulation>(platform_.p);
        return made;
    }
    // Null when the entry's object does not offer the interface, which some tests check for. Each
    // use makes a GetObject call, which shows in the log and in the call count.
    template <class I>
    CComPtr<I> Object(ULONG address) {
        CComPtr<IDorvikModule> object;
        EXPECT_EQ(platform_->GetObject(address, &object), S_OK);
        CComQIPtr<I> asked(object.p);
        return CComPtr<I>(asked.p);
    }
    std::vector<ScanAddress> Listed() {
        ULONG count = 0;
        EXPECT_EQ(platform_->GetCount(&count), S_OK);
        std::vector<ScanAddress> addresses(count);
        // An empty vector may give a null pointer, which EnumerateAddresses refuses, so an empty
        // chassis skips the call.
        if (count) {
            EXPECT_EQ(platform_->EnumerateAddresses(addresses.data(), &count), S_OK);
        }
        addresses.resize(count);
        return addresses;
    }

    // Two interfaces of one object; either reference keeps it alive, so both must be released to
    // let the chassis go.
    CComPtr<IDorvikPlatform> platform_;
    CComPtr<IDorvikSimulation> simulation_;
};

}  // namespace

TEST_F(DorvikStandIn, ServesTheDemonstrationChassisWithoutAChassisFile) {
    ASSERT_EQ(CreateOnly(), S_OK);
    ULONG count = 0;
    ASSERT_EQ(platform_->GetCount(&count), S_OK);
    // Makes sure that there are elements to index below.
    ASSERT_GE(count, 2u);
    std::vector<ScanAddress> addresses(count);
    std::vector<ScanRecord> records(count);
    ASSERT_EQ(platform_->Enumerate(addresses.data(), records.data(), &count), S_OK);
    EXPECT_EQ(addresses[0], (ScanAddress{0, 0, 0, 15}));
    EXPECT_EQ(records[0].id, 0x4001);

    IdentityRecord unit{};
    ASSERT_EQ(Object<IDorvikIdentity>(Addr(0, 0, 1, 15))->GetIdentity(&unit), S_OK);
    EXPECT_EQ(unit.id, 0x4000);
    EXPECT_EQ(unit.options[1], 1);
    EXPECT_EQ(unit.options[4], 10);
    // Compares exactly the nine characters, without relying on a zero after them.
    EXPECT_EQ(std::string(unit.serial, 9), "DEMO-0001");
}

TEST_F(DorvikStandIn, ListsWithinTheArraysItIsGiven) {
    ASSERT_EQ(Create(kSmallChassis), S_OK);
    ScanAddress addresses[4];
    ScanRecord records[4];
    // A fill that no entry here has, so that anything written past the count shows.
    std::memset(addresses, 0xEE, sizeof addresses);
    std::memset(records, 0xEE, sizeof records);
    // Says there is room for two although the arrays hold four, which leaves elements 2 and 3 to
    // show an overrun.
    ULONG count = 2;
    ASSERT_EQ(platform_->Enumerate(addresses, records, &count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(addresses[1], (ScanAddress{0, 0, 1, 15}));
    // Seven characters: the six of the serial and the zero after them, which must have replaced
    // the 0xEE of the fill.
    EXPECT_EQ(std::string(records[0].serial, 7), std::string("CARD-0\0", 7)) << "the rest of the serial is cleared";
    EXPECT_EQ(records[0].version, 2);
    EXPECT_EQ(addresses[2].card, 0xEE) << "nothing past the count";
    // The id is two bytes wide, so the untouched fill reads 0xEEEE.
    EXPECT_EQ(records[2].id, 0xEEEE);

    // With more room than entries, the count comes back as the five there are.
    count = 100;
    ScanAddress all[100];
    ASSERT_EQ(platform_->EnumerateAddresses(all, &count), S_OK);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(all[4], (ScanAddress{0, 0, 1, 3}));
    EXPECT_EQ(platform_->EnumerateAddresses(nullptr, &count), E_POINTER);

    // A faulty component overstates the count, and still writes within the arrays.
    ASSERT_EQ(simulation_->OverstateCount(3), S_OK);
    std::memset(addresses, 0xEE, sizeof addresses);
    // Room for two goes in and 5 comes out, yet addresses[2] keeps its fill: the count can no
    // longer be taken as the number of elements written.
    count = 2;
    ASSERT_EQ(platform_->EnumerateAddresses(addresses, &count), S_OK);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(addresses[2].card, 0xEE);
}

TEST_F(DorvikStandIn, ObjectsAnswerTheirRecords) {
    ASSERT_EQ(Create(kSmallChassis), S_OK);
    CComPtr<IDorvikModule> absent;
    // An address without an entry is no error: the call succeeds with a null object, so callers
    // must look at the pointer as well as the result.
    EXPECT_EQ(platform_->GetObject(Addr(0, 0, 1, 9), &absent), S_OK);
    EXPECT_EQ(absent.p, nullptr);

    IdentityRecord module{};
    ASSERT_EQ(Object<IDorvikIdentity>(Addr(0, 0, 1, 2))->GetIdentity(&module), S_OK);
    EXPECT_EQ(module.id, 0x2101);
    EXPECT_EQ(module.version, 7);
    EXPECT_EQ(std::string(module.serial, 10), std::string("AB12\0\0\0\0\0\0", 10));
    EXPECT_EQ(module.options[0], 0xAA);
    EXPECT_EQ(module.options[112], 0x55);

    BYTE kind = 0;
    ASSERT_EQ(Object<IDorvikModuleEx>(Addr(0, 0, 1, 2))->GetKind(&kind), S_OK);
    EXPECT_EQ(kind, 5);
    const auto boards = Object<IDorvikBoard>(Addr(0, 0, 1, 2));
    BYTE mask = 0;
    ASSERT_EQ(boards->GetBoardMask(0, &mask), S_OK);
    // Position n is bit n - 1: boards 1 and 3 give 0x01 + 0x04 = 0x05.
    EXPECT_EQ(mask, 0x05);
    ASSERT_EQ(boards->GetBoardMask(1, &mask), S_OK);
    // Position 8 is the top bit. The board counts as present although its identity cannot be read,
    // as the last board check shows.
    EXPECT_EQ(mask, 0x80);
    IdentityRecord board{};
    ASSERT_EQ(boards->GetBoardIdentity(0, 3, &board), S_OK);
    EXPECT_EQ(board.id, 0x2102);
    ASSERT_EQ(boards->GetBoardIdentity(0, 1, &board), S_OK);
    EXPECT_EQ(board.options[1], 0x40);
    EXPECT_EQ(boards->GetBoardIdentity(1, 8, &board), DORVIK_E_UNREADABLE);

    // An unreadable entry still has an object; the failure comes when its identity is asked for.
    EXPECT_EQ(Object<IDorvikIdentity>(Addr(0, 0, 1, 3))->GetIdentity(&module), DORVIK_E_UNREADABLE);
    ASSERT_EQ(simulation_->SetUnreadable(Addr(0, 0, 1, 2), VARIANT_TRUE), S_OK);
    EXPECT_EQ(Object<IDorvikIdentity>(Addr(0, 0, 1, 2))->GetIdentity(&module), DORVIK_E_UNREADABLE);

    // Only a unit controller is an interrupt source.
    EXPECT_EQ(Object<IDorvikInterruptSource>(Addr(0, 0, 1, 2)).p, nullptr);
    EXPECT_NE(Object<IDorvikInterruptSource>(Addr(0, 0, 1, 14)).p, nullptr);
}

TEST_F(DorvikStandIn, RegistersKeepWhatIsWrittenAndTheLogNamesEveryCall) {
    ASSERT_EQ(Create(kSmallChassis), S_OK);
    // The exact log and the count of calls at the end start from here, without the calls of the
    // creation.
    ASSERT_EQ(simulation_->ClearLog(), S_OK);
    const auto controller = Object<IDorvikRegisters>(Addr(0, 0, 1, 14));
    BYTE value = 0;
    ASSERT_EQ(controller->ReadRegister(7, &value, 1), S_OK);
    EXPECT_EQ(value, 0x58) << "the chassis' initial value";
    // Two bytes from register 8 on, so 0xFF goes to register 8 and 0xF8 to register 9.
    const BYTE digits[] = {0xFF, 0xF8};
    ASSERT_EQ(controller->WriteRegister(8, digits, 2), S_OK);
    // Register 5 starts as 0x08 in the chassis, so clearing that bit leaves 0x00; register 6 has
    // no initial value there and ends as 0x08.
    ASSERT_EQ(controller->ClearBits(5, 0x08), S_OK);
    ASSERT_EQ(controller->SetBits(6, 0x08), S_OK);
    ASSERT_EQ(Object<IDorvikModule>(Addr(0, 0, 1, 2))->SetPower(1), S_OK);
    for (auto [reg, expected] : {std::pair{5u, 0x00}, {6u, 0x08}, {8u, 0xFF}, {9u, 0xF8}}) {
        ASSERT_EQ(simulation_->GetRegister(Addr(0, 0, 1, 14), reg, &value), S_OK);
        EXPECT_EQ(value, expected) << "register " << reg;
    }
    // The file has 256 registers, 0 to 255, so two from 255 on would need a register 256.
    EXPECT_EQ(controller->ReadRegister(255, &value, 2), E_INVALIDARG) << "past the register file";
    // A refused call is logged too, while the test controls, such as GetRegister above, are not.
    // Register numbers and lengths appear in decimal, written bytes and masks in hexadecimal.
    EXPECT_EQ(simulation_log(simulation_),
              (std::vector<std::string>{"GetObject 0.0.1.14", "ReadRegister 0.0.1.14 7 1",
                                        "WriteRegister 0.0.1.14 8 FF F8", "ClearBits 0.0.1.14 5 08",
                                        "SetBits 0.0.1.14 6 08", "GetObject 0.0.1.2", "SetPower 0.0.1.2 1",
                                        "ReadRegister 0.0.1.14 255 2"}));
    LONG calls = 0;
    ASSERT_EQ(simulation_->GetCallCount(&calls), S_OK);
    EXPECT_EQ(calls, 8);
}

TEST_F(DorvikStandIn, TheBackplaneServesItsEntriesOnlyWhilePowered) {
    // Three entries stand on their own and two sit behind the backplane, so the list has 3 or 5
    // entries as its power goes off and on.
    ASSERT_EQ(Create(R"(<chassis><hardware>
        <entry address="1.0.0.15" id="0x1335"/>
        <entry address="1.0.1.14"/>
        <entry address="1.0.1.15" id="0x6080"/>
        <backplane><entry address="1.0.2.15" id="0x1337"/><entry address="1.0.2.3" id="0x7001"/></backplane>
      </hardware></chassis>)"),
              S_OK);
    auto listed = Listed();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.back(), (ScanAddress{1, 0, 1, 15})) << "the backplane's entry comes last";
    CComPtr<IDorvikModule> behind;
    EXPECT_EQ(platform_->GetObject(Addr(1, 0, 2, 3), &behind), S_OK);
    EXPECT_EQ(behind.p, nullptr);

    const auto controller = Object<IDorvikRegisters>(Addr(1, 0, 1, 14));
    const BYTE on = 3;
    ASSERT_EQ(controller->WriteRegister(0, &on, 1), S_OK);
    EXPECT_EQ(Listed().size(), 5u);
    ASSERT_EQ(platform_->GetObject(Addr(1, 0, 2, 3), &behind), S_OK);
    ASSERT_NE(behind.p, nullptr);
    EXPECT_EQ(behind->SetPower(1), S_OK);

    const BYTE off = 0;
    ASSERT_EQ(controller->WriteRegister(0, &off, 1), S_OK);
    EXPECT_EQ(Listed().size(), 3u);
    // The object outlives its entry: the reference stays valid, and its calls answer that the
    // device is gone.
    EXPECT_EQ(behind->SetPower(0), HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED)) << "a held object of it fails";
}

TEST_F(DorvikStandIn, FaultsAndLatencyAsAsked) {
    ASSERT_EQ(Create(kSmallChassis), S_OK);
    // Filed by operation name and address, for one call. The GetObject that follows is another
    // operation and succeeds.
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"GetIdentity"), Addr(0, 0, 1, 2), E_ACCESSDENIED,
                                         CComBSTR(u"no access"), 1),
              S_OK);
    const auto module = Object<IDorvikIdentity>(Addr(0, 0, 1, 2));
    IdentityRecord record{};
    EXPECT_EQ(module->GetIdentity(&record), E_ACCESSDENIED);
    CComPtr<IErrorInfo> error;
    // The error information belongs to the calling thread and GetErrorInfo takes it away, so it is
    // read right after the failed call.
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    CComBSTR description, source;
    GUID guid{};
    error->GetDescription(&description);
    error->GetSource(&source);
    error->GetGUID(&guid);
    EXPECT_EQ(std::u16string(description), u"no access");
    EXPECT_EQ(std::u16string(source), kDorvikSource);
    // The error names the interface whose method failed.
    EXPECT_EQ(guid, IDorvikIdentity::iid);
    EXPECT_EQ(module->GetIdentity(&record), S_OK) << "once only";

    // The hardware object's own operations fail whatever address is given.
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"GetCount"), 0, E_FAIL, nullptr, -1), S_OK);
    ULONG count = 0;
    EXPECT_EQ(platform_->GetCount(&count), E_FAIL);
    EXPECT_EQ(platform_->GetCount(&count), E_FAIL);
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"GetCount"), 0, E_FAIL, nullptr, 0), S_OK);
    EXPECT_EQ(platform_->GetCount(&count), S_OK);

    // In microseconds: 20000 is 20 ms. The check below sets a lower bound alone, since a wait may
    // last longer on a busy machine.
    ASSERT_EQ(simulation_->SetLatency(20000), S_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform_->Initialize(), S_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(DorvikStandIn, CallbacksArriveOnTheirOwnThreadAndNotAfterTheirWithdrawal) {
    ASSERT_EQ(Create(kSmallChassis), S_OK);
    CComPtr<CallRecorder> recorder;
    ASSERT_EQ(CallRecorder::CreateInstance(&recorder), S_OK);
    ASSERT_EQ(platform_->RegisterHotPlugNotify(recorder), S_OK);
    ASSERT_EQ(platform_->RegisterButtonPressNotify(recorder), S_OK);

    ASSERT_EQ(simulation_->Plug(CComBSTR(u"<entry address='0.0.1.5' id='0x3001' serial='M5'/>")), S_OK);
    ASSERT_EQ(simulation_->Press(Addr(0, 0, 1, 5)), S_OK);
    ASSERT_EQ(simulation_->Pull(Addr(0, 0, 1, 2)), S_OK);
    // The callbacks are posted to another thread; without this wait the list could be compared
    // before they have arrived.
    ASSERT_EQ(simulation_->WaitForCallbacks(10000), S_OK);
    EXPECT_EQ(recorder->calls(), (std::vector<std::string>{"add 0.0.1.5", "press 0.0.1.5", "remove 0.0.1.2"}));
    EXPECT_TRUE(recorder->on_other_thread());
    EXPECT_EQ(Listed().size(), 5u) << "one plugged, one pulled";
    IdentityRecord plugged{};
    ASSERT_EQ(Object<IDorvikIdentity>(Addr(0, 0, 1, 5))->GetIdentity(&plugged), S_OK);
    EXPECT_EQ(plugged.id, 0x3001);
    // The address has three parts where four are needed.
    EXPECT_NE(simulation_->Plug(CComBSTR(u"<entry address='0.0.1'/>")), S_OK) << "a bad entry";

    // A withdrawal waits for the callback under way; none comes after it.
    recorder->hold();
    // Starts the callback that note() now holds; the wait that follows makes sure it is under way
    // before the withdrawal begins.
    ASSERT_EQ(simulation_->Pull(Addr(0, 0, 1, 5)), S_OK);
    ASSERT_TRUE(recorder->wait_entered());
    std::atomic<bool> withdrawn{false};
    // On a thread of its own, because the withdrawal blocks until the callback returns, and this
    // thread is the one that must release it.
    std::thread withdrawal([&] {
        platform_->UnregisterHotPlugNotify();
        withdrawn = true;
    });
    // Gives the withdrawal time to return too early, if it would.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(withdrawn) << "returned while its callback ran";
    recorder->release();
    // The next pull must come after the withdrawal is complete, or its callback could still be
    // delivered.
    withdrawal.join();
    ASSERT_EQ(simulation_->Pull(Addr(0, 0, 1, 3)), S_OK);
    ASSERT_EQ(simulation_->WaitForCallbacks(10000), S_OK);
    EXPECT_EQ(recorder->calls().size(), 4u) << "nothing after the withdrawal";
}

// A service registers its callbacks under its own lock, which a callback of
// the other interface under way may be waiting for: a first registration
// does not wait for it.
TEST_F(DorvikStandIn, AFirstRegistrationDoesNotWaitForACallbackUnderWay) {
    ASSERT_EQ(Create(kSmallChassis), S_OK);
    CComPtr<CallRecorder> recorder;
    ASSERT_EQ(CallRecorder::CreateInstance(&recorder), S_OK);
    ASSERT_EQ(platform_->RegisterHotPlugNotify(recorder), S_OK);
    recorder->hold();
    ASSERT_EQ(simulation_->Pull(Addr(0, 0, 1, 3)), S_OK);
    ASSERT_TRUE(recorder->wait_entered());
    auto registered = std::async(std::launch::async, [&] { return platform_->RegisterButtonPressNotify(recorder); });
    // Five seconds is less than the ten after which note() goes on by itself, so a registration
    // that waits for the callback cannot be ready in time.
    const bool returned = registered.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Comes before the checks and get(), so that a registration that did wait can finish and the
    // test fails instead of hanging.
    recorder->release();
    EXPECT_TRUE(returned) << "the registration waited for the hot-plug callback";
    EXPECT_EQ(registered.get(), S_OK);
    ASSERT_EQ(simulation_->WaitForCallbacks(10000), S_OK);
    EXPECT_EQ(recorder->calls(), (std::vector<std::string>{"remove 0.0.1.3"}));
}

TEST_F(DorvikStandIn, AUnitControllerInterruptReachesItsSink) {
    ASSERT_EQ(Create(kSmallChassis), S_OK);
    CComPtr<CallRecorder> recorder;
    ASSERT_EQ(CallRecorder::CreateInstance(&recorder), S_OK);
    const auto source = Object<IDorvikInterruptSource>(Addr(0, 0, 1, 14));
    ASSERT_EQ(source->RegisterSink(recorder), S_OK);
    // The interrupt goes to the sink registered for this same address.
    ASSERT_EQ(simulation_->RaiseInterrupt(Addr(0, 0, 1, 14)), S_OK);
    ASSERT_EQ(simulation_->WaitForCallbacks(10000), S_OK);
    EXPECT_EQ(recorder->calls(), (std::vector<std::string>{"interrupt 0.0.1.14"}));
    ASSERT_EQ(source->UnregisterSink(), S_OK);
    // Without a sink the control still succeeds and nothing is delivered; an address that has no
    // entry, as at the end, is refused.
    ASSERT_EQ(simulation_->RaiseInterrupt(Addr(0, 0, 1, 14)), S_OK);
    ASSERT_EQ(simulation_->WaitForCallbacks(10000), S_OK);
    EXPECT_EQ(recorder->calls().size(), 1u);
    EXPECT_EQ(simulation_->RaiseInterrupt(Addr(0, 0, 7, 14)), E_INVALIDARG);
}

TEST_F(DorvikStandIn, ABadChassisFileFailsTheCreationWithWhereAndWhy) {
    EXPECT_EQ(Create("<chassis><hardware>\n<entry address=\"0.0.1.2\" id=\"0x10000\"/>\n</hardware></chassis>"),
              E_FAIL);
    CComPtr<IErrorInfo> error;
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    CComBSTR description;
    error->GetDescription(&description);
    const std::string text = quor::com::to_utf8(std::u16string(description));
    EXPECT_EQ(text, (root_ / "chassis.xml").string() + ":2: attribute \"id\" 0x10000 is outside 0..65535");
}

TEST_F(DorvikStandIn, TheEmbeddedControllerIsServedWithItsChassis) {
    ASSERT_EQ(Create(kSmallChassis), S_OK);
    // The controller's interface is offered only when the chassis has a controller, so the query
    // gives null here.
    EXPECT_EQ(CComQIPtr<IEcDriverSimulation>(platform_.p).p, nullptr);
    HANDLE device = CreateFileA("\\\\.\\VKT70ECDevice0", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(device, INVALID_HANDLE_VALUE) << "no controller in this chassis";
    // Both references must go, or the next creation would still be served the chassis without a
    // controller.
    simulation_.Release();
    platform_.Release();

    ASSERT_EQ(Create(R"(<chassis><hardware><entry address="0.0.0.15" id="0x1335"/>
        <embedded-controller version="1.2" LAZG="0"/></hardware></chassis>)"),
              S_OK);
    CComQIPtr<IEcDriverSimulation> ec(platform_.p);
    ASSERT_NE(ec.p, nullptr);
    device = CreateFileA("\\\\.\\VKT70ECDevice0", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    BYTE version[2] = {};
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(device, IOCTL_EC_VERSION, nullptr, 0, version, 2, &returned, nullptr));
    // The file says version 1.2; the second byte is the part after the point.
    EXPECT_EQ(version[1], 2);
    // A request that changes a value of the controller: LAZG is 0 in the chassis file and reads 2
    // afterwards.
    const BYTE set_led[] = {0x41, 0x65, 0x69, 0x49, 0x4C, 0x41, 0x5A, 0x53, 0x02, 0, 0, 0};
    BYTE out[20] = {};
    EXPECT_TRUE(DeviceIoControl(device, IOCTL_EC_EVALUATE, const_cast<BYTE*>(set_led), 12, out, 20, &returned,
                                nullptr));
    LONG led = -1;
    ASSERT_EQ(ec->GetValue(CComBSTR(u"LAZG"), &led), S_OK);
    EXPECT_EQ(led, 2);
    // The removal reaches handles already open: their requests fail from then on, and no new one
    // can be opened. The old handle must still be closed.
    ASSERT_EQ(ec->Remove(), S_OK);
    EXPECT_FALSE(DeviceIoControl(device, IOCTL_EC_VERSION, nullptr, 0, version, 2, &returned, nullptr));
    CloseHandle(device);
    EXPECT_EQ(CreateFileA("\\\\.\\VKT70ECDevice0", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(DorvikStandIn, TheRegistryMayNameTheFileByItsWindowsPath) {
    std::filesystem::create_directories(root_ / "C" / "Sim");
    std::ofstream(root_ / "C" / "Sim" / "rack.xml") << R"(<chassis><hardware><entry address="2.0.0.15"/></hardware></chassis>)";
    ASSERT_EQ(use_chassis_file("C:\\Sim\\rack.xml"), ERROR_SUCCESS);
    ASSERT_EQ(CreateOnly(), S_OK);
    EXPECT_EQ(Listed(), (std::vector<ScanAddress>{{2, 0, 0, 15}}));
    // Ends the first chassis, so that the next creation has to read the file newly named.
    simulation_.Release();
    platform_.Release();

    // A network path has no drive and so no place below the machine root; the creation fails and
    // does not fall back to the demonstration chassis.
    ASSERT_EQ(use_chassis_file("\\\\server\\share\\rack.xml"), ERROR_SUCCESS);
    EXPECT_EQ(CreateOnly(), E_FAIL) << "no file of this machine";
}
