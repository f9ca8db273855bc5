// Value rows, rate caps and the second-receiver rule of the controller
// rows, over the sample layer's records.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/common/tests/sample_layer.h"
#include "instruments/transport/database/db_sdt_triggers.h"

namespace {

using namespace state_codes;

// The alarm types by the configuration's framing, a manual amount by the
// line standard, the automated rate's maximum by the mapping, and a cap
// that knows mapping 2 only (a NaN for 9).
inline constexpr double kNoAlarm[] = {0}, kBothAlarms[] = {0, 1}, kSecondAlarmTwice[] = {1, 1}, kAlarmsDown[] = {1, 0};
// The keys are framing values. 2 is left out on purpose, for the test of a key without a case.
// Keys 3 and 4 each list two entries, as many as key 1, but 3 names a single value and 4 the same
// pair in the other order.
inline constexpr LayerValueCase kAlarmsByFraming[] = {{.key = 0, .set = kNoAlarm},
                                                      {.key = 1, .set = kBothAlarms},
                                                      {.key = 3, .set = kSecondAlarmTwice},
                                                      {.key = 4, .set = kAlarmsDown}};
inline constexpr LayerValueCase kAmountByStandard[] = {{.key = 3, .value = 7}};
inline constexpr LayerValueCase kRateByMapping[] = {{.key = 5, .value = 0.001}};
// A row names the member it acts on, the part and member its key is read from, what it sets, and
// its cases. For example, Standard 3 among the parameters puts 7 into AmountOfManualErrors.
inline constexpr LayerValueRow kValues[] = {
    {"AlarmType", sample::ConfigurationPart, "Framing", LayerValueKind::ValidSet, kAlarmsByFraming},
    {"AmountOfManualErrors", kParametersPart, "Standard", LayerValueKind::Value, kAmountByStandard},
    {"AutomatedErrorRate", kParametersPart, "Mapping", LayerValueKind::Maximum, kRateByMapping},
};
// There are two ways to give no usable cap: nothing at all, and a NaN for mapping 9. The NaN needs
// its own case because every ordered comparison with it is false, so a plain "is it lower" check
// would not sort it out.
std::optional<double> CapOfMapping(DbAppParamBase& parameters, DbObject&) {
    if (parameters.GetMapping() == 9) return std::nan("");
    if (parameters.GetMapping() != 2) return std::nullopt;
    return 0.0005;
}
inline constexpr LayerRateCap kCaps[] = {{"AutomatedErrorRate", CapOfMapping}};
inline constexpr LayerControlRows kInjectionRows{.name = "SmplTxInjection", .values = kValues, .caps = kCaps};

// The sample's configuration part is reused as it is, while the injection part is spelled out to
// attach the rows above. The order matters: tests and the reset list find the parts by the
// sample's indexes.
inline constexpr LayerPart kTxParts[] = {
    sample::kTxParts[sample::ConfigurationPart],
    {"Injection", LayerRole::Injection, MakeLayerRecord<sample::Injection>, {},
     MakeLayerRulesOf<LayerInjectionRules<SCtrlAppInjection>, kInjectionRows>},
};
// The injection resets first: its sets follow the framing a client chose,
// before the configuration takes its defaults.
inline constexpr std::uint8_t kInjectionFirst[] = {sample::TxInjection, sample::ConfigurationPart};
inline constexpr LayerDescription kTx{kTxParts, {}, nullptr, {.reset = kInjectionFirst}};
static_assert(CheckLayerParts(kTx));

// No value rows or caps here; the flag is the only thing under test for the receiver.
inline constexpr LayerControlRows kStatisticRows{.name = "SmplRxStatistic", .second_receiver = true};
inline constexpr LayerPart kRxParts[] = {
    sample::kRxParts[sample::ConfigurationPart],
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<sample::Statistic>, {},
     MakeLayerRulesOf<LayerStatisticRules<SCtrlAppStatistic>, kStatisticRows>},
};
inline constexpr LayerDescription kRx{kRxParts};

int TracedLines(const std::string& fragment) {
    int count = 0;
    // The comparison adds 0 or 1, so a line counts once however often it holds the fragment.
    for (const std::string& line : quor::win::trace_lines()) count += line.find(fragment) != std::string::npos;
    return count;
}

class LayerValueRowsTest : public ControllerTest {
protected:
    // Makes and owns a layer but neither joins nor mounts it; each test does that itself, since
    // some must set visibility, framing or the test mode first.
    template <class App>
    void Build(App& layer) {
        layer.SetMainApp(&application);
        layer.CreateDbObjects();
        layer.CreateControllers();
        layer.GetAppParam()->RegisterOwner(&owner);
        layer.GetAppParam()->SetReserved(true);
        // The records of the parts get the owner as well as the parameters do.
        for (std::size_t part = 0; part < layer.Records().Description().parts.size(); ++part)
            layer.Records().At(part).RegisterOwner(&owner);
    }
    template <class App>
    void Destroy(App& layer) {
        layer.DestroyControllers();
        layer.DestroyDbObjects();
    }
    // Mapping and Standard are keys of the rows, so they are set before the mount that applies
    // them. Tests call this repeatedly without unmounting, to apply the rows again with other
    // keys.
    void Mount(std::uint8_t mapping, std::uint8_t standard) {
        tx.GetAppParam()->SetMapping(mapping);
        tx.GetAppParam()->SetStandard(standard);
        tx.Mount("Test/Tx/", 0);
    }
    sample::Configuration& Configuration() { return tx.Get<sample::Configuration>(sample::ConfigurationPart); }
    sample::Injection& Injection() { return tx.Get<sample::Injection>(sample::TxInjection); }
    double Maximum() { return Injection().AutomatedErrorRate().GetMaximum(); }
    // Changes the mapping without a mount, so what follows comes from the controllers' evaluation
    // and not from a reset.
    void Remap(std::uint8_t mapping) { tx.GetAppParam()->SetMapping(mapping); }

    // Named apart from the fixture's own parameters.
    ApfLayerApplication<ApfTestApplication> tx{ApfIdentifier("SmplValueTx", 204), kTx};
};

TEST_F(LayerValueRowsTest, AMountGivesSetsAndValuesByTheirKeysAndLeavesUnnamedKeysAlone) {
    Build(tx);
    tx.JoinTestStructure(&handler);
    Mount(5, 3);
    EXPECT_EQ(Injection().AlarmType().GetValidValues(), (std::set<std::uint8_t>{0, 1})) << "framing 1";
    EXPECT_EQ(Injection().AmountOfManualErrors().GetValue(), 7) << "standard 3, after the defaults";
    // Must come before the mount: the injection resets first and so still sees this 0, before the
    // configuration goes back to its own default.
    Configuration().framing.Set(0);
    Mount(5, 4);
    EXPECT_EQ(Injection().AlarmType().GetValidValues(), (std::set<std::uint8_t>{0}));
    // The 7 of the mount before does not linger, because the defaults are put back before the rows
    // are applied.
    EXPECT_EQ(Injection().AmountOfManualErrors().GetValue(), 1) << "no case for standard 4: the default";
    Configuration().framing.Set(2);
    Mount(5, 4);
    // Unlike a value, a valid set is not put back by the reset: {0} is what framing 0 left at the
    // previous mount.
    EXPECT_EQ(Injection().AlarmType().GetValidValues(), (std::set<std::uint8_t>{0})) << "no case for framing 2";
    tx.LeaveTestStructure();
    Destroy(tx);
}

// A set as large as the one held, or the same one listed in another order,
// is the set it names.
TEST_F(LayerValueRowsTest, ASetOfTheHeldSizeIsTheOneItNames) {
    Build(tx);
    tx.JoinTestStructure(&handler);
    Configuration().framing.Set(1);
    Mount(5, 3);
    ASSERT_EQ(Injection().AlarmType().GetValidValues(), (std::set<std::uint8_t>{0, 1}));
    // The held set {0, 1} and the list {1, 1} both have two entries, so comparing sizes alone
    // would wrongly find nothing to change.
    Configuration().framing.Set(3);
    Mount(5, 3);
    EXPECT_EQ(Injection().AlarmType().GetValidValues(), (std::set<std::uint8_t>{1})) << "one value listed twice";
    EXPECT_EQ(Injection().AlarmType().GetValue(), 1) << "the value left outside the set is corrected";
    // From {1} the list 1, 0 must give both values again; the order in which a case lists them
    // does not matter.
    Configuration().framing.Set(4);
    Mount(5, 3);
    EXPECT_EQ(Injection().AlarmType().GetValidValues(), (std::set<std::uint8_t>{0, 1})) << "listed downwards";
    tx.LeaveTestStructure();
    Destroy(tx);
}

TEST_F(LayerValueRowsTest, BoundsFollowTheKeyAndACapWithoutFrameSizeKeepsTheMaximumTracedOnce) {
    Build(tx);
    Injection().SetVisibility(true);
    tx.JoinTestStructure(&handler);
    Mount(5, 3);
    EXPECT_DOUBLE_EQ(Maximum(), 0.001) << "the row; the cap knows no frame of mapping 5";
    // Mapping 5 has a row, giving 0.001, but no cap, so the row's maximum stands and the lack is
    // traced.
    EXPECT_EQ(TracedLines("SmplTxInjection: no frame size for the cap of AutomatedErrorRate"), 1);
    // Mapping 2 has a cap but no row. It also ends the first run of unknown frames, so a later one
    // may be traced anew.
    Remap(2);
    EXPECT_DOUBLE_EQ(Maximum(), 0.0005) << "the cap, at the evaluation";
    // Empties the trace so that the count below covers only the second run, which starts at
    // mapping 9.
    quor::win::clear_trace();
    Remap(9);
    Remap(8);
    EXPECT_DOUBLE_EQ(Maximum(), 0.0005) << "a NaN, then none: kept";
    // Another change while the frame is still unknown: it must neither disturb the maximum nor add
    // a second line.
    Injection().SetVisibility(false);
    EXPECT_FALSE(std::isnan(Maximum()));
    EXPECT_EQ(TracedLines("no frame size for the cap"), 1) << "once for the run of unknown frames";
    tx.LeaveTestStructure();
    Destroy(tx);
}

TEST_F(LayerValueRowsTest, ASecondReceiverIsSupportedOnlyInTheDualReceiveMode) {
    ApfLayerApplication<ApfTestApplicationRx> first(ApfIdentifier("SmplRx", 202), kRx);
    // The third argument of the identifier is what sets this receiver apart from the first; both
    // share one description, so the rule has to tell them apart by it.
    ApfLayerApplication<ApfTestApplicationRx> second(ApfIdentifier("SmplRx2", 203, 1), kRx);
    Build(first);
    Build(second);
    auto& first_statistic = first.Get<sample::Statistic>(sample::RxStatistic);
    auto& second_statistic = second.Get<sample::Statistic>(sample::RxStatistic);
    // Set before joining, so that the first states checked already belong to a known mode.
    TestParameters().SetTestMode(TestModeCoupled);
    first.JoinTestStructure(&handler);
    second.JoinTestStructure(&handler);
    EXPECT_EQ(first_statistic.GetState(), PE);
    EXPECT_EQ(second_statistic.GetState(), U);
    TestParameters().SetTestMode(TestModeDualRx);
    EXPECT_EQ(second_statistic.GetState(), PE);
    // Switching back again shows that the rule follows the mode both ways while joined, and that
    // the first receiver is left as it was.
    TestParameters().SetTestMode(TestModeThroughMode);
    EXPECT_EQ(second_statistic.GetState(), U);
    EXPECT_EQ(first_statistic.GetState(), PE);
    first.LeaveTestStructure();
    second.LeaveTestStructure();
    Destroy(first);
    Destroy(second);
}

}  // namespace
