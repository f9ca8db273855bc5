// The transport component's callbacks: what the model becomes and what the
// hardware-event channel hears, from the component's own thread; and the
// refusal of every caller outside the service's process.
#include "hardware_access/service/tests/keldrin_fixture.h"

#include <algorithm>

#include "platform/com/remoting_runtime.h"

namespace {

using namespace keldrin_test;
using Pairs = std::vector<std::pair<DISPID, ULONG>>;
namespace remoting = quor::com::remoting;

constexpr Dorvik::ScanAddress Address(BYTE card, BYTE link, BYTE unit, BYTE slot) { return {card, link, unit, slot}; }

class CallbacksTest : public KeldrinTest {
protected:
    void SetUp() override {
        KeldrinTest::SetUp();
        // The extra entry gives unit 1 a third module, 0x103, which the pull of that unit below
        // must announce along with 0x101 and 0x102.
        Start(std::string(kRack) + R"(<entry address="0.0.1.3" id="0x2004" serial="MOD-13"/>)");
        ASSERT_EQ(started_, S_OK);
        hot_plug_ = As<Dorvik::IHotPlugNotify>();
        button_ = As<Dorvik::IButtonPressNotify>();
    }
    // The callback interfaces are let go first because the base TearDown destroys the instance
    // they point into; as members they would otherwise be released only after it.
    void TearDown() override {
        hot_plug_ = nullptr;
        button_ = nullptr;
        KeldrinTest::TearDown();
    }
    // Until the stand-in's callbacks asked for so far have returned.
    void Delivered() { ASSERT_EQ(simulation_->WaitForCallbacks(5000), S_OK); }
    // Handles() takes over the array and destroys it, and turns a null one into an empty list.
    std::vector<ULONG> Units() {
        SAFEARRAY* list = nullptr;
        EXPECT_EQ(As<IKeldrin>()->GetUnitList(&list), S_OK);
        return Handles(list);
    }
    std::vector<ULONG> Modules() {
        SAFEARRAY* list = nullptr;
        EXPECT_EQ(As<IKeldrin>()->GetModuleList(&list), S_OK);
        return Handles(list);
    }
    static bool Has(const std::vector<ULONG>& list, ULONG h) { return std::find(list.begin(), list.end(), h) != list.end(); }

    CComPtr<Dorvik::IHotPlugNotify> hot_plug_;
    CComPtr<Dorvik::IButtonPressNotify> button_;
};

TEST_F(CallbacksTest, APlugAnnouncesOneUnitOrOneModuleOrNothingFromTheComponentsThread) {
    struct Case {
        const char* entry;
        Pairs events;
    };
    const Case cases[] = {
        {R"(<entry address="0.0.3.15" id="0x4000" serial="UNIT-4"/>)", {{kUnitAddedEvent, 0x0000030F}}},
        // A unit controller is not kept by the model.
        {R"(<entry address="0.0.3.14"/>)", {}},
        {R"(<entry address="0.0.3.1" id="0x2001" serial="MOD-31"/>)", {{kModuleAddedEvent, 0x00000301}}},
        // Its unit is made for it, and only the module is announced.
        {R"(<entry address="0.0.6.2" id="0x2002" serial="MOD-62"/>)", {{kModuleAddedEvent, 0x00000602}}},
        {R"(<entry address="0.0.7.254"/>)", {{kUnitAddedEvent, 0x000007FE}}},
        {R"(<entry address="2.0.0.15" id="0x4001" serial="CARD-2"/>)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        channel_->Clear();
        Plug(c.entry);
        // The events come from another thread, so the channel can be compared only once the
        // callbacks have returned. The whole list is compared, which also catches an event too
        // many.
        Delivered();
        EXPECT_EQ(channel_->Pairs(), c.events);
        for (const Event& e : channel_->Events()) EXPECT_NE(e.thread, GetCurrentThreadId());
    }
    EXPECT_TRUE(Has(Units(), 0x0000060F));
    EXPECT_TRUE(Has(Modules(), 0x00000602));
}

TEST_F(CallbacksTest, AFailedAdditionAnnouncesNothing) {
    Fail(u"GetIdentity", Dorvik::address_value(Address(0, 0, 3, 15)), E_FAIL);
    Plug(R"(<entry address="0.0.3.15" id="0x4000" serial="UNIT-4"/>)");
    Delivered();
    EXPECT_TRUE(channel_->Pairs().empty());
    // Called directly, the callback runs on the test's thread, where its HRESULT and its error
    // object, which COM keeps per thread, can be read.
    EXPECT_EQ(hot_plug_->OnAdd(Address(0, 0, 3, 15)), E_FAIL);
    EXPECT_EQ(TakeError().guid, IKeldrin::iid);
    EXPECT_TRUE(channel_->Pairs().empty());
}

TEST_F(CallbacksTest, PullingAUnitRemovesAndAnnouncesItsModulesThenItselfBeforeTheCallReturns) {
    // There is no wait between this call and the check, so the events must have reached the
    // channel before OnRemove returned.
    ASSERT_EQ(hot_plug_->OnRemove(Address(0, 0, 1, 15)), S_OK);
    EXPECT_EQ(channel_->Pairs(), (Pairs{{kModuleRemovedEvent, 0x101},
                                        {kModuleRemovedEvent, 0x102},
                                        {kModuleRemovedEvent, 0x103},
                                        {kUnitRemovedEvent, kUnit1}}));
    EXPECT_FALSE(Has(Units(), kUnit1));
    EXPECT_TRUE(Has(Units(), kUnit2));

    // Through the component, one module.
    channel_->Clear();
    // The pull is reported from the component's thread, hence the wait. Unit 2 stays, so only the
    // module is announced.
    ASSERT_EQ(simulation_->Pull(Dorvik::address_value(Address(0, 0, 2, 1))), S_OK);
    Delivered();
    EXPECT_EQ(channel_->Pairs(), (Pairs{{kModuleRemovedEvent, kModule21}}));
}

TEST_F(CallbacksTest, AnAddressNamingNothingIsAHandleErrorAndChangesNothing) {
    const auto modules = Modules();
    const auto units = Units();
    // The first address names a unit that is absent, the second an empty slot of a unit that is
    // present.
    EXPECT_EQ(hot_plug_->OnRemove(Address(0, 0, 9, 15)), E_HANDLE);
    EXPECT_EQ(hot_plug_->OnRemove(Address(0, 0, 1, 9)), E_HANDLE);
    EXPECT_EQ(TakeError().guid, IKeldrin::iid);
    EXPECT_EQ(Modules(), modules);
    EXPECT_EQ(Units(), units);
    EXPECT_TRUE(channel_->Pairs().empty());
}

TEST_F(CallbacksTest, AButtonPressIsAnnouncedForAModuleOnlyWhileItExists) {
    ASSERT_EQ(simulation_->Press(Dorvik::address_value(Address(0, 0, 1, 2))), S_OK);
    Delivered();
    EXPECT_EQ(channel_->Pairs(), (Pairs{{kButtonPressedEvent, kModule12}}));

    // This removal announces an event of its own, so the channel is cleared before the press that
    // must stay silent.
    ASSERT_EQ(hot_plug_->OnRemove(Address(0, 0, 1, 2)), S_OK);
    channel_->Clear();
    EXPECT_EQ(button_->OnPress(Address(0, 0, 1, 2)), E_HANDLE);
    const PostedError posted = TakeError();
    EXPECT_EQ(posted.guid, IKeldrin::iid);
    EXPECT_EQ(posted.source, u"Quor.Ostran.Keldrin.1");
    EXPECT_TRUE(channel_->Pairs().empty());
}

TEST_F(CallbacksTest, AVirtualAddressIgnoresItsLinkByte) {
    auto keldrin = As<IKeldrin>();
    ASSERT_EQ(keldrin->AddVirtualUnit(), S_OK);
    ASSERT_EQ(keldrin->AddVirtualModule(0x77, 3), S_OK);
    // Drops whatever the two additions announced, leaving only the presses to count.
    channel_->Clear();
    for (const BYTE link : {BYTE(0), BYTE(0x12), BYTE(0xFF)}) {
        ASSERT_EQ(simulation_->Press(Dorvik::address_value(Address(255, link, 255, 3))), S_OK);
    }
    Delivered();
    // The parentheses choose the vector's count constructor: three equal pairs, one for each link
    // byte.
    EXPECT_EQ(channel_->Pairs(), (Pairs(3, {kButtonPressedEvent, 0xFFFF0003})));
}

TEST_F(CallbacksTest, ACallerOfAnotherProcessOrLinkIsRefusedAndChangesNothing) {
    const auto modules = Modules();
    const auto units = Units();
    for (const DWORD peer : {DWORD(4242), remoting::kFirstNetworkPeer + 3}) {
        // The assumed caller is a local of the loop body, so it lasts for one pass and the lists
        // after the loop are read without it.
        const remoting::ServingCall served(remoting::caller_of(peer));
        EXPECT_EQ(hot_plug_->OnRemove(Address(0, 0, 1, 15)), HRESULT(0x80070005));
        EXPECT_EQ(TakeError().guid, IKeldrin::iid);
        EXPECT_EQ(hot_plug_->OnAdd(Address(0, 0, 3, 15)), E_ACCESSDENIED);
        EXPECT_EQ(button_->OnPress(Address(0, 0, 1, 1)), E_ACCESSDENIED);
    }
    EXPECT_EQ(Modules(), modules);
    EXPECT_EQ(Units(), units);
    EXPECT_TRUE(channel_->Pairs().empty());
}

}  // namespace
