/*
 * Runs the background transmitter hosts over a recording link and checks their starting values,
 * what their writes and defaults send, and their way through joining, mounting and teardown.
 * Create brings a host as far as owned parameters; the tests then write through GetParameters and
 * read back either the value or the recorded messages. Taking the messages empties the recording,
 * so each check sees just what was sent since the one before.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/sonet_sdh/background/test_app_bg_tx_host.h"
#include "outside/module_peer/module_peer.h"

namespace {

// The background transmitters as the factory makes them, their parameters
// owned by the test tree, over the recording link.
class BackgroundTest : public ControllerTest {
protected:
    template <class Host>
    void Create(Host& host) {
        // The parameters exist only after CreateDbObjects, so the owner is registered last.
        host.SetMainApp(&application);
        host.CreateDbObjects();
        host.GetAppParam()->RegisterOwner(&owner);
    }
    // The messages sent to `object` since the last call.
    std::vector<std::string> SentToObject(const DbObject& object) {
        const std::string& name = object.GetIdentifier().GetFullName();
        // A message is the operation byte, the object's full name, a zero byte and the body, all
        // in spaced hex. The closing 00 in the key keeps a name from matching a longer one that
        // starts with it.
        const std::string key = ModulePeer::ToHex(std::vector<std::uint8_t>(name.begin(), name.end())) + " 00";
        std::vector<std::string> sent;
        // The key must stand at position 3, just after the two digits of the operation and a
        // space. The name is then cut out: for an object named "A", "02 41 00 05" becomes "02 05".
        // Messages to other objects are taken here too and dropped.
        for (const std::string& message : application.platform.Take())
            if (message.find(key) == 3) sent.push_back(message.substr(0, 2) + message.substr(3 + key.size()));
        return sent;
    }
    static void ExpectAllEditable(const DbObject& object) {
        for (const DbDataBase* member : object.GetMembers())
            EXPECT_EQ(member->GetState(), ObjectStateEditable) << member->GetIdentifier().GetName();
    }
};

TEST_F(BackgroundTest, AFreshHighOrderBackgroundIsEmptyAndItsDefaultsKeepTheLineSize) {
    TestAppBgHpTxHost host(ApfIdentifier("SdhHpBGTx", 30));
    Create(host);
    DbBgHpAppParamTx& background = host.GetParameters();
    // The literal is split because the A of "AppParam" is a hex digit and would otherwise be read
    // as part of the \xA7 escape.
    EXPECT_EQ(background.GetIdentifier().GetFullName(), "SdhHpBGTx\xA7" "AppParam");
    EXPECT_TRUE(SentToObject(background).empty()) << "made without a send";
    EXPECT_EQ(background.GetMaximumTimeslot(), 0u);
    EXPECT_TRUE(background.GetForegroundTimeslotsNumber().GetValue().GetList().empty());
    EXPECT_FALSE(background.GetNextGenStatus());
    ExpectAllEditable(background);

    // As a high-order path node writes it: each write is sent, the list as
    // its count and 32-bit items.
    background.SetForegroundTimeslotsNumber({27, 30});
    background.SetMaximumTimeslot(48);
    background.SetNextGenStatus(true);
    const std::vector<std::string> sent = SentToObject(background);
    ASSERT_EQ(sent.size(), 3u);
    // The count 2, then 27 as 1B and 30 as 1E, each in four bytes with the highest first.
    EXPECT_NE(sent[0].find("00 00 00 02 00 00 00 1B 00 00 00 1E"), std::string::npos) << sent[0];

    background.SetDefaults();
    // 48 differs from the starting 0, so this tells a size that was kept from one that was reset.
    EXPECT_EQ(background.GetMaximumTimeslot(), 48u);
    EXPECT_TRUE(background.GetForegroundTimeslotsNumber().GetValue().GetList().empty());
    EXPECT_FALSE(background.GetNextGenStatus());
    EXPECT_EQ(SentToObject(background).size(), 1u) << "the defaults are sent once";
    host.DestroyDbObjects();
}

TEST_F(BackgroundTest, TheTu3AndLowOrderNumbersStartAtOneAndReturnToItOnDefaults) {
    TestAppBgTu3TxHost tu3_host(ApfIdentifier("SdhTu3BGTx", 76));
    TestAppBgLpTxHost lp_host(ApfIdentifier("SdhLpBGTx", 79));
    Create(tu3_host);
    Create(lp_host);
    DbBgTu3AppParamTx& tu3 = tu3_host.GetParameters();
    DbBgLpAppParamTx& lp = lp_host.GetParameters();
    ExpectAllEditable(tu3);
    ExpectAllEditable(lp);
    // The lambdas hold tu3 and lp by reference, so the table may be used only while both hosts
    // still have their parameters.
    const struct {
        const char* name;
        std::function<std::uint8_t()> get;
        std::function<void(std::uint8_t)> set;
    } numbers[] = {
        {"TU-3 TUG-3", [&] { return tu3.GetForegroundTug3TimeslotNumber(); },
         [&](std::uint8_t n) { tu3.SetForegroundTug3TimeslotNumber(n); }},
        {"LP TUG-3", [&] { return lp.GetForegroundTug3TimeslotNumber(); },
         [&](std::uint8_t n) { lp.SetForegroundTug3TimeslotNumber(n); }},
        {"LP TUG-2", [&] { return lp.GetForegroundTug2TimeslotNumber(); },
         [&](std::uint8_t n) { lp.SetForegroundTug2TimeslotNumber(n); }},
        {"LP TU", [&] { return lp.GetForegroundTuTimeslotNumber(); },
         [&](std::uint8_t n) { lp.SetForegroundTuTimeslotNumber(n); }},
    };
    // The three LP numbers live in one object. Each is expected to be 1 after the ones before it
    // were set to 3, so a setter that also changed a later number would fail here.
    for (const auto& number : numbers) {
        EXPECT_EQ(number.get(), 1) << number.name;
        number.set(3);
        EXPECT_EQ(number.get(), 3) << number.name;
    }
    tu3.SetDefaults();
    lp.SetDefaults();
    // Every number was left at 3 by the loop above, so reading 1 shows that the defaults were
    // really written.
    for (const auto& number : numbers) EXPECT_EQ(number.get(), 1) << number.name;
    tu3_host.DestroyDbObjects();
    lp_host.DestroyDbObjects();
}

// No interface manager is there to ask: a host that published anything
// would have to.
TEST_F(BackgroundTest, AHostHasNoObjectButItsParametersAndPublishesNothing) {
    TestAppBgHpTxHost host(ApfIdentifier("SdhHpBGTx", 30));
    Create(host);
    host.CreateComObjects();
    host.CreateControllers();
    // Asked after the COM objects and controllers are made, so none of the creation steps has
    // added a record.
    EXPECT_FALSE(host.Records().Exists());
    EXPECT_TRUE(host.GetSaveObjects().empty());
    host.JoinTestStructure(&handler);
    host.Mount("/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/", 0);
    EXPECT_EQ(host.GetDescription(), "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/");
    // A write while mounted, with no interface manager present, must go through as well.
    host.GetParameters().SetNextGenStatus(true);
    host.Unmount();
    host.LeaveTestStructure();
    EXPECT_EQ(host.GetDescription(), "INVALID");
    // Teardown runs in the reverse order of creation: controllers, COM objects, then the database
    // objects.
    host.DestroyControllers();
    host.DestroyComObjects();
    host.DestroyDbObjects();
    // GetParameters dereferences this pointer, so it must not be called from here on.
    EXPECT_EQ(host.GetAppParam(), nullptr);
}

}  // namespace
