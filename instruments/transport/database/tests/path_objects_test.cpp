/*
 * Checks the path records of the transport database: their defaults, the traces, labels and
 * overhead bytes they accept or refuse, and the members the statistic records start with. Most
 * tests go through a fixture that links one owner to a sending path, its overhead bytes and a
 * receiving path and makes all three editable. The statistic records are built on their own, since
 * their test only reads them. GoogleTest builds a new fixture for each test, so no change carries
 * over to the next one.
 */
#include <gtest/gtest.h>

#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/db_base_path_injection_rx.h"
#include "instruments/transport/database/db_base_path_oh_injection.h"
#include "instruments/transport/database/db_base_path_oh_statistic_rx.h"
#include "instruments/transport/database/db_base_path_statistic_rx.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

// The owner is declared before the records that hold a registration with it, so it is built first
// and destroyed last.
class PathTest : public ::testing::Test {
protected:
    PathTest() {
        // The braces need one common element type, which is why each pointer is cast to the base
        // class.
        for (DbObject* object : {static_cast<DbObject*>(&path), static_cast<DbObject*>(&oh),
                                 static_cast<DbObject*>(&rx)}) {
            object->RegisterOwner(&owner);
            object->SetMembersState(ObjectStateEditable);
        }
        path.TraceFormat().SetValidValues({0, 1});
    }
    DbOwner owner;
    DbBasePathInjection path{DbObjectIdentifier("HopTx", "Injection"), true};
    DbBasePathOhInjection oh{DbObjectIdentifier("HopTx", "OhInjection")};
    DbBasePathInjectionRx rx{DbObjectIdentifier("HopRx", "InjectionRx")};
};

TEST_F(PathTest, DefaultsOfTheTransmittedPath) {
    EXPECT_EQ(std::string(DbBasePathInjection::kDefaultTrace16).size(), 14u);
    EXPECT_EQ(std::string(DbBasePathInjection::kDefaultTrace64).size(), 58u);
    EXPECT_EQ(std::string(DbBasePathInjection::kDefaultLowOrderTrace64).size(), 57u);
    // Moves the trace, the format and the default flag away from their defaults first; otherwise
    // the checks after SetDefaults would also pass if it did nothing.
    path.SetTrace(TraceFormat64Byte, "mine");
    path.SetTraceFormat(TraceFormat64Byte);
    EXPECT_FALSE(path.GetUseDefaultTrace());
    path.SetDefaults();
    EXPECT_EQ(path.GetTraceFormat(), TraceFormat16Byte);
    EXPECT_EQ(path.GetTrace(TraceFormat16Byte), DbBasePathInjection::kDefaultTrace16);
    EXPECT_EQ(path.GetTrace(TraceFormat64Byte), DbBasePathInjection::kDefaultTrace64);
    EXPECT_TRUE(path.GetUseDefaultTrace());
    // One sum covers three types: it is 0 when all of them are 0, provided none is negative.
    EXPECT_EQ(path.GetAlarmType() + path.GetManualErrorType() + path.GetAutomatedErrorType(), 0);
}

TEST_F(PathTest, OnlyPrintableTracesAreSent) {
    // Blank (0x20) and tilde (0x7E) are the two ends of printable ASCII, and an empty trace is
    // accepted as well.
    for (const char* text : {"", " ", "~", "QUOR-VCG3-SQ5"}) EXPECT_NO_THROW(path.SetTrace(TraceFormat16Byte, text));
    // Returns to the default trace, so that the loop below can tell that a refused text changed
    // neither the trace nor the flag.
    path.SetDefaults();
    // One byte below the printable range, one just above the tilde, and one beyond ASCII.
    for (const char* text : {"a\tb", "\x7F", "caf\xE9"}) {
        try {
            path.SetTrace(TraceFormat16Byte, text);
            ADD_FAILURE() << "accepted";
        } catch (const ExceptionInvalidArgumentError& e) {
            EXPECT_STREQ(e.what(), " Trace is not T50 compliant.");
            EXPECT_STREQ(e.GetFile(), ".\\Src\\DbBasePathInjection");
            EXPECT_EQ(e.GetLine(), 170);
            // HRESULT is signed, so it is cast before the comparison with the unsigned literal.
            EXPECT_EQ(static_cast<std::uint32_t>(e.GetHResult()), 0xC0040405u);
        }
        EXPECT_EQ(path.GetTrace(TraceFormat16Byte), DbBasePathInjection::kDefaultTrace16);
        EXPECT_TRUE(path.GetUseDefaultTrace());
    }
    // The text is printable, so it is the format 2 that gets refused, by the sender and the
    // receiver alike.
    EXPECT_THROW(path.SetTrace(2, "x"), ExceptionInvalidArgumentError);
    EXPECT_THROW(rx.SetExpectedTrace(2, "x"), ExceptionInvalidArgumentError);
    // The receiver takes a tab that the sender would refuse, and setting an expected trace also
    // ends the use of the default.
    rx.SetExpectedTrace(TraceFormat64Byte, "\t any text");
    EXPECT_FALSE(rx.UseDefaultTrace().GetValue());
}

TEST_F(PathTest, OverheadBytesAndLabels) {
    EXPECT_EQ(oh.GetOhByte(PathOhByteG1), 2);
    oh.PathSignalLabel().SetValidValues({0, 1, 2});
    // 0x99 is not among the valid labels 0, 1 and 2, so the label shows the unknown value while
    // byte C2 keeps the raw 0x99.
    oh.SetPathSignalLabel(0x99);
    EXPECT_EQ(oh.PathSignalLabel().GetValue(), DbBasePathOhInjection::kUnknownLabel);
    EXPECT_EQ(oh.GetOhByte(PathOhByteC2), 0x99);
    // The link works in the other direction too: writing C2 updates the label.
    oh.SetOhByte(PathOhByteC2, 2);
    EXPECT_EQ(oh.PathSignalLabel().GetValue(), 2);
    EXPECT_THROW(oh.ValidateAndSetPathSignalLabel(0x99), ExceptionInvalidArgumentError);
    EXPECT_THROW(oh.SetOhByte(9, 1), ExceptionInvalidArgumentError);
    EXPECT_THROW(oh.GetOhByte(9), ExceptionInvalidArgumentError);
    oh.SetOhByte(PathOhByteJ1, 7);
    // Resetting differs from setting defaults: G1 becomes 1 here and 2 only after SetDefaults,
    // while J1 drops from 7 to 0.
    oh.ResetOhBytes();
    EXPECT_EQ(oh.GetOhByte(PathOhByteG1), 1);
    EXPECT_EQ(oh.GetOhByte(PathOhByteJ1), 0);
    oh.SetDefaults();
    EXPECT_EQ(oh.GetOhByte(PathOhByteG1), 2);

    rx.PathSignalLabel().SetValidValues({1, 2});
    rx.SetPathSignalLabel(0x77);
    EXPECT_EQ(rx.GetPathSignalLabel(), 0x77) << "stored without validation";
    EXPECT_THROW(rx.ValidateAndSetPathSignalLabel(0x77), ExceptionInvalidArgumentError);
}

TEST(DbBasePathStatisticRx, DefaultsAndMaps) {
    DbBasePathStatisticRx statistic(DbObjectIdentifier("HopRx", "Statistic"));
    EXPECT_EQ(statistic.GetTraceFormat(), TraceFormat64Byte);
    EXPECT_FALSE(statistic.IsValid());
    EXPECT_EQ(statistic.GetAlarms().size(), 11u);
    EXPECT_EQ(statistic.GetAlarms().at(PathAlarmTypeUneq)->GetIdentifier().GetName(), "AlarmUneq");
    EXPECT_EQ(statistic.GetErrors().at(PathErrorTypeRei)->GetIdentifier().GetName(), "ErrorRei");
    // The 11 stands for the alarms counted above, so adding an alarm changes both expectations.
    EXPECT_EQ(statistic.GetMembers().size(), 4u + 11 + 2 + 3);
    DbBasePathOhStatisticRx bytes(DbObjectIdentifier("HopRx", "OhStatistic"));
    EXPECT_EQ(bytes.GetMembers().size(), 9u + 3);
    EXPECT_TRUE(bytes.GetAlarms().empty());
}

}  // namespace
