/*
 * Tests the multiplex section transmitter on its database records: what a mount sends, how the
 * line and the standard set limits and defaults, and how the APS and synchronisation fields share
 * bytes with the raw overhead. The first argument of JoinAndMount selects the line and with it the
 * number of timeslots in use. A host must leave the test structure before it joins again with
 * another mapping. Sent messages are recognised by their key in hexadecimal at the start of the
 * recorded text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_host_fixture.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "platform/win/debug_output.h"

namespace {

// Counts the trace lines that contain the fragment, each line once however often it occurs in it.
// The trace keeps growing until it is cleared, so a test clears it before the steps it counts.
int TracedLines(const std::string& fragment) {
    int count = 0;
    for (const std::string& line : quor::win::trace_lines()) count += line.find(fragment) != std::string::npos;
    return count;
}

// A record's key as the messages carry it.
std::string KeyHex(const std::string& key) {
    std::string hex;
    // Holds a space, two hexadecimal digits and the terminating zero.
    char byte[4];
    // The unsigned type matters for the separators: as a signed char, 0xA7 would be widened to a
    // negative int and print as FFFFFFA7. The comma keeps the formatting and the append in one
    // loop body.
    for (unsigned char c : key) std::snprintf(byte, sizeof byte, " %02X", c), hex += byte;
    return "C8" + hex + " ";
}

// The multiplex section transmitter built, owned and joined as the test
// tree does.
class MsTxHostTest : public SectionHostTest<TestAppMsTxHost> {
protected:
    static std::string Thrown(const std::function<void()>& call) { return std::get<1>(db_testing::Refusal(call)); }
    // Takes the timeslot as numbered in the keys, from 1, and turns it into the record's index
    // from 0.
    DbMsOhInjection& Timeslot(std::size_t number) { return ms.GetOhInjection(number - 1); }

    TestAppMsTxHost& ms = host;
};

TEST_F(MsTxHostTest, MountResetsTheInjectionFirstThenTheTimeslotsInUse) {
    const std::pair<std::uint8_t, int> cases[] = {{5, 1}, {4, 3}, {3, 12}, {2, 48}};
    for (const auto& [mapping, timeslots] : cases) {
        JoinAndMount(mapping, 3);
        const std::vector<std::string> sent = application.platform.Take();
        // One message for the injection and one for each timeslot in use: mapping 3 with 12
        // timeslots sends 13. The mapping is printed as int because an 8-bit value would come out
        // as a character.
        ASSERT_EQ(sent.size(), 1u + timeslots) << int(mapping);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the message begins with this key.
        EXPECT_EQ(sent.front().rfind(KeyHex("SdhMsTx\xA7MsInjection"), 0), 0u) << sent.front();
        EXPECT_EQ(sent.back().rfind(KeyHex("SdhMsTx\xA7MsOhInjection\xB6" + std::to_string(timeslots)), 0), 0u);
        ms.LeaveTestStructure();
    }
}

TEST_F(MsTxHostTest, TheLineRateCapsB2AndMsReiRates) {
    JoinAndMount(5, 3);
    EXPECT_DOUBLE_EQ(ms.GetInjection().AutomatedErrorRate().GetMaximum(), 0.0012);
    ms.GetInjection().SetAutomatedErrorType(1);
    EXPECT_DOUBLE_EQ(ms.GetInjection().AutomatedErrorRate().GetMaximum(), 0.0012);
    ms.LeaveTestStructure();
    JoinAndMount(2, 3);
    ms.GetInjection().SetAutomatedErrorType(1);
    EXPECT_DOUBLE_EQ(ms.GetInjection().AutomatedErrorRate().GetMaximum(), 0.00082);
    quor::win::clear_trace();
    // Neither mapping has a frame size to work out a cap from, so the cap of the last line stays,
    // and the two changes together trace one line.
    ms.GetAppParam()->SetMapping(6);
    ms.GetAppParam()->SetMapping(7);
    EXPECT_DOUBLE_EQ(ms.GetInjection().AutomatedErrorRate().GetMaximum(), 0.00082) << "no line: kept";
    EXPECT_EQ(TracedLines("no frame size for the cap of AutomatedErrorRate"), 1) << "traced once";
    // The cap follows a change of mapping at once, without leaving and joining again.
    ms.GetAppParam()->SetMapping(5);
    EXPECT_DOUBLE_EQ(ms.GetInjection().AutomatedErrorRate().GetMaximum(), 0.0012);
}

TEST_F(MsTxHostTest, TheStandardGivesTheSynchronisationListAndSsBits) {
    JoinAndMount(2, 3);
    // Of the two lists only 0, 4 and 15 are common, so a list left over from the other standard
    // cannot pass.
    EXPECT_EQ(Timeslot(1).SynchStatusMessage().GetValidValues(), (std::set<std::uint8_t>{0, 2, 4, 8, 11, 15}));
    EXPECT_EQ(Timeslot(1).SsBits().GetValue(), 2);
    ms.LeaveTestStructure();
    JoinAndMount(21, 4);
    EXPECT_EQ(Timeslot(1).SynchStatusMessage().GetValidValues(),
              (std::set<std::uint8_t>{0, 1, 4, 7, 10, 12, 13, 14, 15}));
    EXPECT_EQ(Timeslot(1).SsBits().GetValue(), 0);
}

TEST_F(MsTxHostTest, ApsFieldsFoldIntoK1AndK2InOneSend) {
    JoinAndMount(2, 3);
    application.platform.Take();
    Timeslot(1).SetLinearAps(10, 3, 5, 1, 4);
    EXPECT_EQ(Timeslot(1).GetOhByte(DbMsOhInjection::kK1), 0xA3);
    EXPECT_EQ(Timeslot(1).GetOhByte(DbMsOhInjection::kK2), 0x5C);
    EXPECT_EQ(application.platform.Take().size(), 1u);
    // Ring fields fold in the same way: 1 and 2 give K1 0x12, and 7, 1 and 6 give 0111 1 110, K2
    // 0x7E. The call also sets the switching mode to 1. Unlike the COM calls, the record takes APS
    // fields on timeslot 2.
    Timeslot(2).SetRingAps(1, 2, 7, 1, 6);
    EXPECT_EQ(Timeslot(2).GetOhByte(DbMsOhInjection::kK1), 0x12);
    EXPECT_EQ(Timeslot(2).GetOhByte(DbMsOhInjection::kK2), 0x7E);
    EXPECT_EQ(Timeslot(2).ApsSwitchingMode().GetValue(), 1);
    // The request has four bits, so 16 is the first value that does not fit.
    EXPECT_EQ(Thrown([&] { Timeslot(3).SetLinearAps(16, 0, 0, 0, 0); }), "Invalid value");
    // Only the last argument, 9, is out of range for its three bits. Had the fields before it been
    // stored first, K1 would read 0x34 and the switching mode would have changed.
    EXPECT_EQ(Thrown([&] { Timeslot(2).SetLinearAps(3, 4, 5, 1, 9); }), "Invalid value");
    EXPECT_EQ(Timeslot(2).ApsSwitchingMode().GetValue(), 1) << "a refused field stores none";
    EXPECT_EQ(Timeslot(2).GetOhByte(DbMsOhInjection::kK1), 0x12);
}

TEST_F(MsTxHostTest, TimeslotOneKeepsItsS1K1K2BytesToTheirFields) {
    JoinAndMount(2, 3);
    Timeslot(2).SetOhByte(DbMsOhInjection::kZ1S1, 0xA0);
    // The status replaces the low nibble only, so 0xA0 with status 11 becomes 0xAB.
    Timeslot(2).SetSynchStatusMessage(11);
    EXPECT_EQ(Timeslot(2).GetOhByte(DbMsOhInjection::kZ1S1), 0xAB);
    application.platform.Take();
    const std::uint8_t status = Timeslot(1).SynchStatusMessage().GetValue();
    // The refused byte 0x2F ends in 15. Were the status 15 already, a nibble stored by mistake
    // would go unnoticed.
    ASSERT_NE(status, 15);
    EXPECT_EQ(Thrown([&] { Timeslot(1).SetOhByte(DbMsOhInjection::kZ1S1, 0x2F); }), "Cannot edit this attribute");
    EXPECT_EQ(Timeslot(1).SynchStatusMessage().GetValue(), status) << "the refusal stores no nibble";
    EXPECT_TRUE(application.platform.Take().empty()) << "and sends nothing";
    EXPECT_EQ(Thrown([&] { Timeslot(1).SetOhByte(DbMsOhInjection::kK1, 0x5A); }), "Cannot edit this attribute");
    Timeslot(2).SetOhByte(DbMsOhInjection::kK1, 0x5A);
    EXPECT_EQ(Thrown([&] { Timeslot(2).SetOhByte(3, 1); }), "Cannot edit this attribute") << "B2 is the module's";
    EXPECT_EQ(Thrown([&] { Timeslot(2).GetOhByte(18); }), "Invalid value");
}

}  // namespace
