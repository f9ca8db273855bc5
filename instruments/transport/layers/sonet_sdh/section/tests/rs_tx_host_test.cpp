/*
 * Runs the transmitter host with its controllers through join, mount and leave, and looks at the
 * records and at the messages sent to the module. Mapping and standard are set before the join,
 * since they decide which timeslots take part, what J0 holds and how high the error rate may go.
 * Controllers then move member states as switches change, and the tests read those states or the
 * refusals that follow from them. Messages are taken from a recording platform that answers
 * nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_host_fixture.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"

namespace {

using namespace state_codes;

// The transmitter built, owned and joined as the test tree does, for a line
// of the given Mapping and Standard.
class RsTxHostTest : public SectionHostTest<TestAppRsTxHost> {
protected:
    // Takes the timeslot number, counted from 1, and turns it into the record index, so 0 must not
    // be passed.
    std::uint8_t J0(std::size_t timeslot) { return rs.GetOhInjection(timeslot - 1).GetOhByte(DbRsOhInjection::kJ0Z0); }
    // The member found is used without a null check, so the name must be one the record has.
    std::uint32_t State(DbObject& record, const char* member) {
        return record.FindMember(DbDataIdentifier(member))->GetState();
    }
    static HRESULT Code(const std::function<void()>& call) { return std::get<0>(db_testing::Refusal(call)); }

    TestAppRsTxHost& rs = host;
};

TEST_F(RsTxHostTest, MountGivesEachTimeslotItsIdentifierInJ0) {
    JoinAndMount(2, 3);
    // With mapping 2 and standard 3 the identifiers fall on every third timeslot, and the two
    // after it get 0xCC. Timeslot 46 therefore holds (46 - 1) / 3 + 1 = 16.
    EXPECT_EQ((std::vector<int>{J0(1), J0(2), J0(3), J0(4), J0(5), J0(6)}),
              (std::vector<int>{1, 0xCC, 0xCC, 2, 0xCC, 0xCC}));
    EXPECT_EQ(J0(46), 16);
    EXPECT_EQ(rs.GetOhInjection(0).GetOhByte(DbRsOhInjection::kA1), 0xF6);
    rs.LeaveTestStructure();
    // With mapping 21 and standard 1 each timeslot checked carries its own number, up to 48. The
    // host has to leave before it can be joined for another line.
    JoinAndMount(21, 1);
    EXPECT_EQ((std::vector<int>{J0(1), J0(2), J0(3), J0(48)}), (std::vector<int>{1, 2, 3, 48}));
}

TEST_F(RsTxHostTest, OnlyTheTimeslotsOfTheLineTakePartAndLeaveUndoesThatSet) {
    JoinAndMount(4, 3);
    // Index 2 is timeslot 3, the last one of mapping 4; index 3 lies outside the line and keeps
    // its state and its zero J0.
    EXPECT_EQ(rs.GetOhInjection(2).GetState(), ED);
    EXPECT_NE(rs.GetOhInjection(3).GetState(), ED) << "not attached";
    EXPECT_EQ(J0(4), 0) << "not reset";
    // Widening the line to 48 timeslots before the leave shows that the records joined earlier are
    // still the ones cleared.
    rs.GetAppParam()->SetMapping(2);
    rs.LeaveTestStructure();
    for (std::size_t index : {0u, 2u}) EXPECT_EQ(rs.GetOhInjection(index).GetState(), 0u) << index;
    // 48 observers remain although 3 timeslots took part and the host has left: this watch does
    // not depend on the join.
    EXPECT_EQ(rs.GetInjection().GetObserverCount(1), 48) << "the overhead controllers watch the trace switch";
}

TEST_F(RsTxHostTest, TheTraceSwitchGovernsTheTracesAndJ0OfTimeslotOne) {
    JoinAndMount(2, 3);
    DbRsInjection& injection = rs.GetInjection();
    DbRsOhInjection& first = rs.GetOhInjection(0);
    for (const char* member : {"Trace16", "Trace64", "TraceFormat"}) EXPECT_EQ(State(injection, member), NA);
    EXPECT_EQ(State(first, "OhByteJ0Z0"), ED);
    EXPECT_EQ(Code([&] { injection.SetTrace(0, "x"); }), db_testing::kReadOnly);
    injection.SetTraceStatus(true);
    for (const char* member : {"Trace16", "Trace64", "TraceFormat"}) EXPECT_EQ(State(injection, member), ED);
    // J0 of timeslot 1 moves opposite to the trace members: while the trace is on, its byte cannot
    // be edited. Timeslot 2 is not affected.
    EXPECT_EQ(State(first, "OhByteJ0Z0"), NA);
    EXPECT_EQ(State(rs.GetOhInjection(1), "OhByteJ0Z0"), ED);
    injection.SetTraceStatus(false);
    EXPECT_EQ(State(first, "OhByteJ0Z0"), ED);
}

TEST_F(RsTxHostTest, A1A2BelongToTimeslotOneAndB1ToTheOthers) {
    JoinAndMount(2, 3);
    DbRsOhInjection& first = rs.GetOhInjection(0);
    DbRsOhInjection& second = rs.GetOhInjection(1);
    first.SetOhByte(DbRsOhInjection::kA1, 1);
    EXPECT_EQ(Code([&] { second.SetOhByte(DbRsOhInjection::kA1, 1); }), db_testing::kReadOnly);
    EXPECT_EQ(Code([&] { first.SetOhByte(DbRsOhInjection::kB1, 1); }), db_testing::kReadOnly);
    second.SetOhByte(DbRsOhInjection::kB1, 1);
    first.SetOhByte(4, 44);
    EXPECT_EQ(first.GetOhByte(4), 44);
}

TEST_F(RsTxHostTest, TheLineRateCapsTheAutomatedErrorRate) {
    // The cap falls roughly with the number of timeslots: 1.2e-3 for one, and 1.2e-3 / 48 = 2.5e-5
    // for the 48 of mapping 2.
    const std::pair<std::uint8_t, double> cases[] = {{5, 1.2e-3}, {4, 4.1e-4}, {3, 1.0e-4}, {2, 2.5e-5}, {1, 6.4e-6}};
    for (const auto& [mapping, cap] : cases) {
        JoinAndMount(mapping, 3);
        EXPECT_DOUBLE_EQ(rs.GetInjection().AutomatedErrorRate().GetMaximum(), cap) << int(mapping);
        rs.LeaveTestStructure();
    }
    JoinAndMount(5, 3);
    // Mapping 6 sets no cap of its own, so the maximum of mapping 5 stays in force.
    rs.GetAppParam()->SetMapping(6);
    EXPECT_DOUBLE_EQ(rs.GetInjection().AutomatedErrorRate().GetMaximum(), 1.2e-3) << "no line: kept";
}

TEST_F(RsTxHostTest, TheModulesEventEndsAnSefInjectionButNotLof) {
    JoinAndMount(2, 3);
    DbRsInjection& injection = rs.GetInjection();
    // Type 1 goes first and its generation is ended by the event; type 0 is then switched on
    // afresh and must still be on after the same event.
    for (std::uint8_t alarm : {1, 0}) {
        injection.SetAlarmType(alarm);
        injection.SetAlarmGenerationStatus(true);
        rs.GetFeedback().triggerEvent(110, false, true);
        EXPECT_EQ(injection.GetAlarmGenerationStatus(), alarm == 0) << int(alarm);
    }
    rs.LeaveTestStructure();
    EXPECT_EQ(rs.GetFeedback().GetObserverCount(1), 0) << "the feedback is let go at leave";
}

TEST_F(RsTxHostTest, TheModuleSeesJoinMountAndLeaveInTheirOrders) {
    rs.GetAppParam()->SetMapping(4);
    // Drops what the mapping change sent. The join is called directly because JoinAndMount would
    // discard the join's own messages.
    application.platform.Take();
    rs.JoinTestStructure(&handler);
    EXPECT_EQ(ModuleKeys(application.platform.Take()),
              (std::vector<std::string>{"CA SdhRsTx/RsInjectionFeedback", "C8 SdhRsTx/RsInjection"}))
        << "the feedback is shown once the injection controller is attached";
    rs.Mount("/Test/", 0);
    // The injection record goes out before the overhead records, and those follow in timeslot
    // order, three for mapping 4.
    EXPECT_EQ(ModuleKeys(application.platform.Take()),
              (std::vector<std::string>{"C8 SdhRsTx/RsInjection", "C8 SdhRsTx/RsOhInjection#1",
                                        "C8 SdhRsTx/RsOhInjection#2", "C8 SdhRsTx/RsOhInjection#3"}));
    rs.Unmount();
    EXPECT_TRUE(application.platform.Take().empty());
    rs.LeaveTestStructure();
    EXPECT_EQ(ModuleKeys(application.platform.Take()), (std::vector<std::string>{"CA SdhRsTx/RsInjectionFeedback"}));
}

}  // namespace
