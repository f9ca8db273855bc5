/*
 * Tests the ten user patterns through the COM interface a client gets from the interface manager,
 * and checks what a call leaves in the host's record and sends to the platform. The fixture
 * creates database objects, COM objects and controllers in that order, and Stop destroys them in
 * reverse. Tests write through Patterns(), read back with Read or All, and count updates with
 * Sent, which starts afresh at each look. They cover the start values, the index bounds, clearing
 * the tree, saving and restoring, and a client that still holds the object after the stop.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/physical/pattern/com_pattern_classes.h"
#include "instruments/transport/layers/physical/pattern/sub_app_user_pattern_host.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/tests/error_seen.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;

// The user patterns started as the server starts them, after the test node
// gave them the test case handler.
class UserPatternTest : public ControllerTest {
protected:
    UserPatternTest() {
        application.manager.SetAnswerWait(0);
        application.SetInterfaceManager(&interfaces);
        handler.GetStructure()->RegisterOwner(&owner);
        host.SetMainApp(&application);
        host.SetTestCaseHandler(&handler);
        host.CreateDbObjects();
        host.CreateComObjects();
        host.CreateControllers();
        // Takes away what the start-up sent, so that a test's first Sent() counts only its own
        // updates.
        application.platform.Take();
    }
    // Stop runs a second time after the test that calls it itself, so the host's Destroy methods
    // must bear being repeated.
    ~UserPatternTest() override { Stop(); }
    void Stop() {
        host.DestroyControllers();
        host.DestroyComObjects();
        host.DestroyDbObjects();
    }
    CComPtr<IUserPatternConfiguration> Patterns() {
        CComPtr<IDispatch> found;
        interfaces.GetInterface(SubAppUserPatternHost::kKey, &found.p);
        // The query on a null pointer gives null, so Patterns() is null once the key is gone; the
        // last test relies on this.
        CComQIPtr<IUserPatternConfiguration> patterns(found.p);
        return CComPtr<IUserPatternConfiguration>(patterns.p);
    }
    LONG Read(LONG index) {
        // 7 differs from the start value 0, so a get that succeeds without storing anything is not
        // mistaken for a zero pattern.
        LONG pattern = 7;
        EXPECT_EQ(Patterns()->GetUserPattern(index, &pattern), S_OK) << index;
        return pattern;
    }
    std::vector<LONG> All() {
        std::vector<LONG> all;
        for (LONG index = 1; index <= 10; ++index) all.push_back(Read(index));
        return all;
    }
    // Updates of the record sent since the last look.
    int Sent() {
        std::string key;
        // Spells the key as upper-case hex pairs parted by spaces: "Us" becomes "55 73". The cast
        // to unsigned char keeps 0xA7 from being sign-extended to FFFFFFA7, which would not fit
        // the four bytes of hex.
        for (char c : std::string("UserPtrn_1\xA7UserPatternConfiguration")) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%s%02X", key.empty() ? "" : " ", static_cast<unsigned char>(c));
            key += hex;
        }
        return SentTo(application.platform, key);
    }
    static std::string Error() { return quor::com::testing::take_error().description; }

    quor::transport::ComInterfaceManager interfaces;
    SubAppUserPatternHost host;
};

TEST_F(UserPatternTest, EveryPatternStartsAtZeroEditableAndTakesAnyLong) {
    EXPECT_EQ(All(), std::vector<LONG>(10, 0));
    CComQIPtr<IBaseObject> object(Patterns().p);
    for (int n = 1; n <= 10; ++n) {
        EObjectState state{};
        CComBSTR name(quor::com::to_utf16("UserPattern" + std::to_string(n)).c_str());
        ASSERT_EQ(object->GetMemberState(name, &state), S_OK);
        EXPECT_EQ(static_cast<std::uint32_t>(state), ED) << n;
    }
    ASSERT_EQ(Patterns()->SetUserPattern(3, -1), S_OK);
    EXPECT_EQ(Read(3), -1);
    // The record holds the pattern unsigned, so -1 is kept as 0xFFFFFFFF and comes back to the
    // client as -1.
    EXPECT_EQ(host.GetConfiguration()->At(3).GetValue(), 0xFFFFFFFFu);
    EXPECT_EQ(Sent(), 1);
    CComVariant bound;
    ASSERT_EQ(object->GetMemberMaxValue(CComBSTR(u"UserPattern10"), &bound), S_OK);
    EXPECT_EQ(bound.vt, VT_I4);
    // The upper bound 0xFFFFFFFF travels in a signed VT_I4 and therefore reads as -1, below the
    // lower bound of 0.
    EXPECT_EQ(bound.lVal, -1);
    ASSERT_EQ(object->GetMemberMinValue(CComBSTR(u"UserPattern10"), &bound), S_OK);
    EXPECT_EQ(bound.lVal, 0);
    // Member names are matched by case: "userpattern1" is not UserPattern1.
    EXPECT_EQ(object->GetMemberMaxValue(CComBSTR(u"userpattern1"), &bound), static_cast<HRESULT>(0xC0040400));
    EXPECT_EQ(Error(), "Attribute not found");
}

TEST_F(UserPatternTest, AnIndexOutsideOneToTenIsRefusedWhetherReadOrWritten) {
    // 0 and 11 lie just outside either end, and -1 covers a negative index.
    for (LONG index : {0, 11, -1}) {
        LONG pattern = 7;
        EXPECT_EQ(Patterns()->GetUserPattern(index, &pattern), kInvalidArgument) << index;
        EXPECT_EQ(Error(), "Invalid user pattern index");
        EXPECT_EQ(Patterns()->SetUserPattern(index, 5), kInvalidArgument) << index;
        EXPECT_EQ(Error(), "Invalid user pattern index");
    }
    EXPECT_EQ(Patterns()->GetUserPattern(1, nullptr), E_POINTER);
    // The refused writes of 5 must have changed no pattern and sent nothing.
    EXPECT_EQ(All(), std::vector<LONG>(10, 0));
    EXPECT_EQ(Sent(), 0);
}

// Observer type 1, as the patterns' clients are told.
struct Told : Observer {
    void Update(Subject*, Argument*) override { ++count; }
    int count = 0;
};

TEST_F(UserPatternTest, ClearingTheTreeZeroesThePatternsSendsThemOnceAndTellsTheClients) {
    for (LONG index : {2, 10}) ASSERT_EQ(Patterns()->SetUserPattern(index, 0x5A5A), S_OK);
    // Drops the updates of the two writes above, so that the count below belongs to the clear
    // alone.
    Sent();
    Told told;
    host.GetConfiguration()->Register(&told, 0x01);
    handler.GetStructure()->SetMount(TestMountRestoring);
    EXPECT_EQ(Read(2), 0x5A5A) << "only a clear";
    handler.GetStructure()->SetMount(TestMountCleared);
    EXPECT_EQ(All(), std::vector<LONG>(10, 0));
    EXPECT_EQ(Sent(), 1);
    EXPECT_EQ(told.count, 1);
    // told is a local and is destroyed before the fixture stops the host, so the record must let
    // go of it here.
    host.GetConfiguration()->Unregister(&told);
}

TEST_F(UserPatternTest, ASavedTestBringsBackAllTenAndSendsThem) {
    // Each pattern gets a value of its own, 100 to 1000, so that a swapped or skipped one shows
    // after the restore.
    for (LONG index = 1; index <= 10; ++index) ASSERT_EQ(Patterns()->SetUserPattern(index, index * 100), S_OK);
    std::vector<char> buffer(64 * 1024, 0);
    // The stream is told of one byte less than the zeroed buffer has, which leaves a terminating
    // zero behind the text.
    DbTextStream saved(buffer.data(), static_cast<std::uint32_t>(buffer.size() - 1));
    host.SaveDbObjects(saved);
    // Zeroing the patterns between save and restore proves that the values below come from the
    // stream.
    handler.GetStructure()->SetMount(TestMountCleared);
    ASSERT_EQ(All(), std::vector<LONG>(10, 0));
    Sent();
    DbTextStream restored(buffer.data(), saved.GetSize());
    host.RestoreDbObjects(restored);
    EXPECT_EQ(All(), (std::vector<LONG>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    EXPECT_EQ(Sent(), 1);
}

TEST_F(UserPatternTest, AfterTheStopTheKeyIsGoneAndAHeldObjectAnswersEPointer) {
    // This reference keeps the COM object alive past the stop, while the record behind it goes
    // away.
    CComPtr<IUserPatternConfiguration> held = Patterns();
    ASSERT_TRUE(held);
    Stop();
    EXPECT_FALSE(Patterns());
    LONG pattern = 0;
    EXPECT_EQ(held->GetUserPattern(1, &pattern), E_POINTER);
    EXPECT_EQ(held->SetUserPattern(1, 1), E_POINTER);
}

}  // namespace
