/*
 * Tests the injection, overhead and feedback records by themselves, with no host or controller
 * around them. The fixture registers an owner and makes the members editable, which a controller
 * would otherwise govern, so setters can be called at once. The tests cover starting values, what
 * SetDefaults brings back, and the exception text raised for a bad key, a bad trace or a member
 * that is not editable.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection_feedback.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_oh_injection.h"

namespace {

// The exception text a call raises; empty when it raises none.
std::string Refusal(const std::function<void()>& call) { return std::get<1>(db_testing::Refusal(call)); }

class RsTxRecordsTest : public ::testing::Test {
protected:
    RsTxRecordsTest() {
        // Both steps come before any test body, because a setter refuses a member whose state is
        // not editable.
        for (DbObject* record : {static_cast<DbObject*>(&injection), static_cast<DbObject*>(&timeslot)}) {
            record->RegisterOwner(&owner);
            record->SetMembersState(ObjectStateEditable);
        }
    }
    // Declared before the records, so it is destroyed after them and outlives their registration.
    DbOwner owner;
    DbRsInjection injection{DbObjectIdentifier("SdhRsTx", "RsInjection")};
    DbRsOhInjection timeslot{[] {
        DbObjectIdentifier identifier("SdhRsTx", "RsOhInjection");
        identifier.AddAttribute("timeslot", "1");
        return identifier;
    }()};
};

TEST_F(RsTxRecordsTest, AFreshInjectionHoldsTheDefaultTracesAndTypes) {
    // This text has 14 characters and the longer one 53, so they fit the limits of 15 and 62 that
    // the two formats have.
    EXPECT_EQ(injection.GetTrace(0), "QUOR SONET/SDH");
    EXPECT_EQ(injection.GetTrace(1), "QUOR SONET/SDH Analyzer Section/RS trace test message");
    EXPECT_EQ(injection.GetTraceFormat(), 0);
    EXPECT_FALSE(injection.GetTraceStatus());
    EXPECT_EQ(injection.AlarmType().GetValue(), 0);
    EXPECT_EQ(injection.AmountOfManualErrors().GetValue(), 1);
    EXPECT_DOUBLE_EQ(injection.AutomatedErrorRate().GetValue(), 0.01);
    EXPECT_NE(injection.FindMember(DbDataIdentifier("AlarmGenerationStatus")), nullptr) << "both groups";

    // The trace switch is still off here, yet the text is accepted: the record looks at the
    // member's state, and tying that to the switch is left to the controller.
    injection.SetTrace(1, "other");
    injection.TraceStatus().Set(true);
    injection.SetDefaults();
    EXPECT_EQ(injection.GetTrace(1), "QUOR SONET/SDH Analyzer Section/RS trace test message");
    EXPECT_FALSE(injection.GetTraceStatus());
}

TEST_F(RsTxRecordsTest, TracesMustBePrintableT50AndTheirMemberEditable) {
    // An empty trace passes the character check and is stored as it is.
    injection.SetTrace(0, "");
    EXPECT_EQ(injection.GetTrace(0), "");
    // A tab lies below the printable range, 0x7F and 0xE9 above it. One such character refuses the
    // whole text, and the trace held before stays.
    for (const char* bad : {"a\tb", "a\x7F", "caf\xE9"}) {
        EXPECT_EQ(Refusal([&] { injection.SetTrace(1, bad); }), " Trace is not T50 compliant.") << bad;
        EXPECT_EQ(injection.GetTrace(1), "QUOR SONET/SDH Analyzer Section/RS trace test message");
    }
    // Formats are keyed 0 and 1, so 2 is refused as a key, with a different text from that of a
    // bad trace.
    EXPECT_EQ(Refusal([&] { injection.SetTrace(2, "x"); }), "Invalid value");
    injection.TraceOf(0).SetState(ObjectStateReadOnly);
    EXPECT_EQ(Refusal([&] { injection.SetTrace(0, "x"); }), "Cannot edit this attribute");
}

TEST_F(RsTxRecordsTest, OverheadBytesAreKeyedRestoredAndKeptBySetDefaults) {
    // A new record holds zero even in A1; the framing values arrive with RestoreDefaultOhBytes.
    EXPECT_EQ(timeslot.GetOhByte(DbRsOhInjection::kA1), 0) << "at construction";
    timeslot.SetOhByte(DbRsOhInjection::kJ0Z0, 7);
    timeslot.SetOhByte(4, 44);
    // SetDefaults and RestoreDefaultOhBytes are separate on purpose of use: the first leaves 44 in
    // key 4, the second overwrites it.
    timeslot.SetDefaults();
    EXPECT_EQ(timeslot.GetOhByte(4), 44) << "SetDefaults keeps the bytes";
    timeslot.RestoreDefaultOhBytes();
    // Indexed by key: the first two bytes get their fixed values and the other seven go to zero,
    // which also wipes the 7 written to J0.
    const std::uint8_t restored[] = {0xF6, 0x28, 0, 0, 0, 0, 0, 0, 0};
    for (int key = 0; key < 9; ++key) EXPECT_EQ(timeslot.GetOhByte(key), restored[key]) << key;
    EXPECT_EQ(Refusal([&] { timeslot.GetOhByte(9); }), "Invalid value");
    // The state is kept for each byte, so B1 can be closed on its own.
    timeslot.OhByte(DbRsOhInjection::kB1).SetState(ObjectStateReadOnly);
    EXPECT_EQ(Refusal([&] { timeslot.SetOhByte(DbRsOhInjection::kB1, 1); }), "Cannot edit this attribute");
}

TEST(RsInjectionFeedbackTest, TheModuleOwnsItAndItsEventIsCodeTen) {
    DbRsInjectionFeedback feedback(DbObjectIdentifier("SdhRsTx", "RsInjectionFeedback"));
    // The record is neither local nor updated automatically, in keeping with its content coming
    // from the module.
    EXPECT_FALSE(feedback.GetAutoUpdate());
    EXPECT_FALSE(feedback.IsLocal());
    // The cast is not checked at run time, so the member must really hold an EventContainer; the
    // null check below covers the name alone.
    auto* event = static_cast<DbData<EventContainer>*>(feedback.FindMember(DbDataIdentifier("AlarmInjectionDoneEvent")));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetValue().GetCode(), 10);
}

}  // namespace
