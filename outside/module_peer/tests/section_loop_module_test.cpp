/*
 * Drives a module whose line is looped back and checks that errors and alarms injected by the host
 * show in the section statistics. The tests send injection records and events over the link, then
 * request the statistics. Because the module takes messages in order, the reply reflects what was
 * sent before it, and no sleeps are needed. Test start and stop events go to the test case's key,
 * and the section module follows them too. State builds up within a test, so the order of its
 * steps matters.
 */
#include "outside/module_peer/section_loop_module.h"

#include <gtest/gtest.h>

#include "outside/module_peer/tests/peer_host_end.h"

namespace {

// The host's messages to the looped sections, and the module's statistics
// as a request reads them.
class SectionLoopTest : public PeerTest {
protected:
    // An update of an injection record: every member at its default but `set`.
    bool Inject(const std::string& key, std::span<const RecordBody::Field> fields,
                std::initializer_list<std::pair<const char*, std::int64_t>> set) {
        RecordBody body(fields);
        // Set before the caller's values, so that a value given for the same field wins.
        body.SetNumber("AmountOfManualErrors", 1);
        for (const auto& [field, value] : set) body.SetNumber(field, value);
        return Send(ModulePeer::Update, key, body.Encode());
    }
    bool Event(const std::string& key, std::uint8_t code) { return Send(ModulePeer::Event, key, {code}); }
    // Sends from the host, unlike the peer's own Send, in the layout of operation, key, 00 and
    // body.
    bool Send(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body) {
        std::vector<std::uint8_t> bytes{operation};
        bytes.insert(bytes.end(), key.begin(), key.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return SendBytes(bytes);
    }
    // The next payload of the peer that is `operation` of `key`, its body
    // read with `fields`; an empty record when none comes.
    RecordBody NextOf(std::uint8_t operation, const std::string& key, std::span<const RecordBody::Field> fields) {
        std::vector<std::uint8_t> head{operation};
        head.insert(head.end(), key.begin(), key.end());
        head.push_back(0);
        const std::string prefix = ModulePeer::ToHex(head);
        // Payloads that do not match, such as the acknowledgements of updates, are taken off the
        // queue and lost, so wanted payloads must be read in the order they come. The prefix
        // includes the 00 after the key, so a longer key with the same beginning does not match.
        for (std::string next = Next(); next != "none"; next = Next()) {
            if (next.rfind(prefix, 0) != 0) continue;
            RecordBody body(fields);
            // The extra 1 skips the space after the prefix. A payload without a body ends at the
            // prefix, and the minimum then keeps substr within the string.
            EXPECT_TRUE(body.Decode(ModulePeer::FromHex(next.substr(std::min(next.size(), prefix.size() + 1)))))
                << next;
            return body;
        }
        ADD_FAILURE() << "no " << prefix;
        return RecordBody(fields);
    }
    // The statistics as the module answers a request for them: it takes the
    // host's messages in order, so the answer follows those sent before.
    RecordBody Request(const std::string& key, std::span<const RecordBody::Field> fields) {
        EXPECT_TRUE(Send(ModulePeer::Request, key, {}));
        // Asks for the reply to a request, so updates sent because a statistic is visible are
        // passed over.
        return NextOf(ModulePeer::RequestedUpdate, key, fields);
    }
    RecordBody Rs() { return Request(SectionLoopModule::kRsStatisticKey, SectionLoopModule::RsStatisticFields()); }
    RecordBody Ms() { return Request(SectionLoopModule::kMsStatisticKey, SectionLoopModule::MsStatisticFields()); }

    // Built after the base class has connected the peer, and destroyed before that peer.
    SectionLoopModule module{peer};
};

constexpr std::uint8_t kManualError = 100, kStart = 110, kStop = 111, kVisible = 3;
// A reference, so nothing is copied from another file's string while statics are still being
// initialised.
const std::string& kTest = TestCaseModule::kInjectionKey;

TEST_F(SectionLoopTest, ManualErrorsCountWhileATestRunsAndAStartClearsThem) {
    ASSERT_EQ(opened, 0);
    const std::string& rs = SectionLoopModule::kRsInjectionKey;
    // The record only sets the amount; it takes the event that follows to inject the errors.
    ASSERT_TRUE(Inject(rs, SectionLoopModule::RsInjectionFields(), {{"AmountOfManualErrors", 5}}));
    ASSERT_TRUE(Event(rs, kManualError));
    RecordBody statistic = Rs();
    EXPECT_EQ(statistic.Number("ErrorB1.Count"), 0) << "no test runs";
    EXPECT_EQ(statistic.Number("ValidityFlag"), 1);
    EXPECT_EQ(statistic.Number("ErrorB1.History"), 1);

    ASSERT_TRUE(Event(kTest, kStart));
    ASSERT_TRUE(Event(rs, kManualError));
    ASSERT_TRUE(Event(rs, kManualError));
    statistic = Rs();
    // Two events of 5 errors make 10. Seconds reads 2 although the events follow each other at
    // once: each event adds one. History goes from 1 to 2 once an error has counted.
    EXPECT_EQ(statistic.Number("ErrorB1.Count"), 10);
    EXPECT_EQ(statistic.Number("ErrorB1.Seconds"), 2);
    EXPECT_EQ(statistic.Number("ErrorB1.History"), 2);

    // Seen by the host (visible), a change comes as an update of its own.
    ASSERT_TRUE(Event(SectionLoopModule::kRsStatisticKey, kVisible));
    // The update that answers the visibility still has 10; the one for this change has 10 + 50 =
    // 60. Both use the same operation and key, so they are told apart by their order.
    ASSERT_TRUE(Inject(rs, SectionLoopModule::RsInjectionFields(), {{"AmountOfManualErrors", 50}}));
    ASSERT_TRUE(Event(rs, kManualError));
    statistic = NextOf(ModulePeer::Update, SectionLoopModule::kRsStatisticKey, SectionLoopModule::RsStatisticFields());
    EXPECT_EQ(statistic.Number("ErrorB1.Count"), 10) << "the answer to the visibility first";
    statistic = NextOf(ModulePeer::Update, SectionLoopModule::kRsStatisticKey, SectionLoopModule::RsStatisticFields());
    EXPECT_EQ(statistic.Number("ErrorB1.Count"), 60);

    ASSERT_TRUE(Event(kTest, kStop));
    ASSERT_TRUE(Event(rs, kManualError));
    EXPECT_EQ(Rs().Number("ErrorB1.Count"), 60) << "a stop keeps the count and counts no more";
    ASSERT_TRUE(Event(kTest, kStart));
    statistic = Rs();
    EXPECT_EQ(statistic.Number("ErrorB1.Count"), 0);
    EXPECT_EQ(statistic.Number("ErrorB1.History"), 1);

    // A type the section does not have counts nothing.
    ASSERT_TRUE(Inject(rs, SectionLoopModule::RsInjectionFields(), {{"ManualErrorType", 1}}));
    ASSERT_TRUE(Event(rs, kManualError));
    EXPECT_EQ(Rs().Number("ErrorB1.Count"), 0);
}

TEST_F(SectionLoopTest, TheGeneratedAlarmIsPresentAndAnotherTypeOrAStopMakesItAbsent) {
    ASSERT_EQ(opened, 0);
    const std::string& ms = SectionLoopModule::kMsInjectionKey;
    // The alarm follows the record itself; no event is needed, and none of the steps below starts
    // a test.
    const auto generate = [&](std::int64_t type, bool on) {
        return Inject(ms, SectionLoopModule::MsInjectionFields(), {{"AlarmType", type}, {"AlarmGenerationStatus", on}});
    };
    struct Step {
        std::int64_t type;
        bool on;
        std::int64_t ais_current, ais_history, rdi_current, rdi_history;
    };
    // 1 stands for absent and 2 for present. Type 0 raises AIS and type 1 RDI. The third step
    // swaps them: AIS is back to 1 while its history stays 2. The rows depend on each other,
    // because a history outlasts its alarm.
    const Step steps[] = {
        {0, false, 1, 1, 1, 1},
        {0, true, 2, 2, 1, 1},
        {1, true, 1, 2, 2, 2},
        {1, false, 1, 2, 1, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "type " << step.type << (step.on ? " on" : " off"));
        ASSERT_TRUE(generate(step.type, step.on));
        const RecordBody statistic = Ms();
        EXPECT_EQ(statistic.Number("AlarmAis.Current"), step.ais_current);
        EXPECT_EQ(statistic.Number("AlarmAis.History"), step.ais_history);
        EXPECT_EQ(statistic.Number("AlarmRdi.Current"), step.rdi_current);
        EXPECT_EQ(statistic.Number("AlarmRdi.History"), step.rdi_history);
    }
    // A start clears the history but keeps an alarm that is still generated.
    ASSERT_TRUE(generate(0, true));
    // RDI history was left at 2 by the steps above and returns to 1 here, while AIS, still
    // generated, is present again from the start with one second.
    ASSERT_TRUE(Event(kTest, kStart));
    const RecordBody statistic = Ms();
    EXPECT_EQ(statistic.Number("AlarmAis.Current"), 2);
    EXPECT_EQ(statistic.Number("AlarmAis.Seconds"), 1);
    EXPECT_EQ(statistic.Number("AlarmRdi.History"), 1);
}

TEST_F(SectionLoopTest, AnInjectionBodyOfAnotherLengthIsIgnored) {
    ASSERT_EQ(opened, 0);
    ASSERT_TRUE(Send(ModulePeer::Update, SectionLoopModule::kMsInjectionKey, {0x01, 0x00}));
    // The request must come before the direct read below: its answer shows that the module has
    // already dealt with the short body.
    EXPECT_EQ(Ms().Number("AlarmAis.Current"), 1);
    EXPECT_EQ(module.Statistics(SectionLoopModule::kMsStatisticKey).Number("AlarmAis.Current"), 1);
    // An unknown key gives a record without fields, not an error.
    EXPECT_TRUE(module.Statistics("Nothing\xA7Here").Encode().empty());
}

}  // namespace
