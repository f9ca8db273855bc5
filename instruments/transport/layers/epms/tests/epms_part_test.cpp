/*
 * Checks which records the family of error performance records gives a layer, for five kinds of
 * layer. Some rules are asserted at compile time; the rest is tested on a host layer that creates
 * its records on construction and destroys them at the end of its scope. The tests compare the
 * records' texts and order, their entry in the database manager, the look-up by standard and end,
 * and the values a record starts with.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/epms/epms_part.h"

namespace {

// Layers that have only their error performance records, one per kind's
// row of the coverage table.
constexpr LayerPart kMsFamily[] = {EpmsPart<1>("MsEpmsStatistic")};
// The number selects the kind's row and so its standards and ends; the text is the name that its
// records carry in front of their attributes.
constexpr LayerPart kRsFamily[] = {EpmsPart<0>("RsEpmsStatistic")};
constexpr LayerPart kPatternFamily[] = {EpmsPart<11>("EpmsStatistic")};
constexpr LayerPart kE1Family[] = {EpmsPart<9>("EpmsStatistic")};
constexpr LayerPart kLpFamily[] = {EpmsPart<4>("EpmsStatistic")};
constexpr LayerDescription kMsOnly{kMsFamily}, kRsOnly{kRsFamily}, kPatternOnly{kPatternFamily},
    kE1Only{kE1Family}, kLpOnly{kLpFamily};
// A family that breaks the rules for layer parts stops the build here, before any test runs.
static_assert(CheckLayerParts(kMsOnly) && CheckLayerParts(kRsOnly) && CheckLayerParts(kPatternOnly));
// A kind whose standards differ in their ends is no family of pairs.
static_assert(epms_detail::EndsAgree(0x220) && !epms_detail::EndsAgree(0x021));

class EpmsPartTest : public ControllerTest {
protected:
    struct Layer {
        explicit Layer(ApfApplication& application, const char* owner, const LayerDescription& layer)
            : host(ApfIdentifier(owner, 27), layer) {
            // The application comes first: the records are found in its manager as soon as they
            // have been created.
            host.SetMainApp(&application);
            host.CreateDbObjects();
        }
        // Runs before the host itself is destroyed and takes the records out of the manager.
        ~Layer() { host.DestroyDbObjects(); }
        ApfLayerApplication<ApfTestApplicationRx> host;
    };
};

struct LayerCase {
    const char* owner;
    const LayerDescription* layer;
    std::vector<std::string> records;
};

TEST_F(EpmsPartTest, EachKindGetsItsStandardsAndEndsInOrderAsTheLayersStatistics) {
    // The order counts: standard by standard, near before far. Kind 1 has two standards with both
    // ends and so four records, kind 0 one standard with the near end alone, and kind 11 two
    // standards, again near only.
    const LayerCase cases[] = {
        {"SdhMsRx", &kMsOnly,
         {"MsEpmsStatistic[@std='G829Ism'][@end='near']", "MsEpmsStatistic[@std='G829Ism'][@end='far']",
          "MsEpmsStatistic[@std='M2101Ism'][@end='near']", "MsEpmsStatistic[@std='M2101Ism'][@end='far']"}},
        {"SdhRsRx", &kRsOnly, {"RsEpmsStatistic[@std='G829Ism'][@end='near']"}},
        {"PtrnSdhRx_1", &kPatternOnly,
         {"EpmsStatistic[@std='G821'][@end='near']", "EpmsStatistic[@std='M2100Oosm'][@end='near']"}},
        {"E1OhRx", &kE1Only,
         {"EpmsStatistic[@std='G826Ism'][@end='near']", "EpmsStatistic[@std='G826Ism'][@end='far']",
          "EpmsStatistic[@std='M2100Ism'][@end='near']", "EpmsStatistic[@std='M2100Ism'][@end='far']"}},
        {"SdhLpRx", &kLpOnly,
         {"EpmsStatistic[@std='G828Ism'][@end='near']", "EpmsStatistic[@std='G828Ism'][@end='far']",
          "EpmsStatistic[@std='M2101Ism'][@end='near']", "EpmsStatistic[@std='M2101Ism'][@end='far']"}},
    };
    for (const LayerCase& c : cases) {
        std::vector<DbObjectIdentifier> keys;
        {
            // The block ends the layer's life, so that the check after it sees the manager without
            // these records.
            Layer layer(application, c.owner, *c.layer);
            std::vector<std::string> texts;
            for (DbBaseStatistic* record : layer.host.GetStatisticObjects()) {
                texts.push_back(record->GetIdentifier().GetText());
                // Compares addresses: the manager must hold the layer's own record, not another
                // one with an equal identifier.
                EXPECT_EQ(application.manager.Find(record->GetIdentifier()), record) << "registered";
                // Copied, because the record that owns the identifier is gone when the keys are
                // looked up again.
                keys.push_back(record->GetIdentifier());
            }
            // Comparing the whole lists catches a missing, extra or misplaced record alike.
            EXPECT_EQ(texts, c.records) << c.owner;
            const std::vector<DbEpmsStatisticRx*> records = EpmsRecordsOf(layer.host.Records());
            EXPECT_EQ(records.size(), c.records.size()) << c.owner;
        }
        for (const DbObjectIdentifier& key : keys) EXPECT_EQ(application.manager.Find(key), nullptr) << "unregistered";
    }
}

TEST_F(EpmsPartTest, ARecordIsFoundByItsStandardAndEnd) {
    Layer ms(application, "SdhMsRx", kMsOnly);
    const LayerRecords& records = ms.host.Records();
    // Asserted before the next line dereferences it; a pair without a record answers null.
    ASSERT_TRUE(FindEpmsRecord(records, 5, 0));
    // The full name puts the owner first and joins the parts with the bytes A7 and B6, while the
    // text form leaves the owner out and spells the attributes.
    EXPECT_EQ(FindEpmsRecord(records, 5, 0)->GetIdentifier().GetFullName(),
              "SdhMsRx\xA7MsEpmsStatistic\xB6G829Ism\xB6near");
    ASSERT_TRUE(FindEpmsRecord(records, 9, 1));
    EXPECT_EQ(FindEpmsRecord(records, 9, 1)->GetIdentifier().GetText(), "MsEpmsStatistic[@std='M2101Ism'][@end='far']");
    EXPECT_EQ(FindEpmsRecord(records, 1, 2), nullptr);
    EXPECT_EQ(FindEpmsRecord(records, 11, 0), nullptr);
    EXPECT_EQ(FindEpmsRecord(records, 1, 0), nullptr) << "not the kind's";
    Layer rs(application, "SdhRsRx", kRsOnly);
    // The same standard does exist for this layer, but at end 0 alone, so the end has to be part
    // of the match.
    EXPECT_EQ(FindEpmsRecord(rs.host.Records(), 5, 1), nullptr) << "no far end for Rs";
    // Built without a description, so it has no parts at all; the look-ups must cope with an empty
    // set of records.
    ApfLayerApplication<ApfTestApplicationRx> bare(ApfIdentifier("SmplRx", 202));
    EXPECT_TRUE(EpmsRecordsOf(bare.Records()).empty()) << "a layer without the family";
    EXPECT_EQ(FindEpmsRecord(bare.Records(), 5, 0), nullptr);
}

TEST_F(EpmsPartTest, ARecordStartsReadOnlyWithItsThirteenCountersAtZero) {
    DbEpmsStatisticRx record(DbObjectIdentifier("SdhMsRx", "MsEpmsStatistic"));
    // No controller is attached here, so this is the state from construction, before an evaluation
    // can make it pending.
    EXPECT_EQ(record.GetState(), ObjectStateReadOnly);
    EXPECT_EQ(record.GetMembers().size(), 16u) << "thirteen counters and the statistic's three";
    for (const DbDataBase* member : record.GetMembers()) EXPECT_EQ(member->GetState(), ObjectStateReadOnly);
    EXPECT_EQ(record.GetEc().GetValue(), 0u);
    // The upper bound starts at zero like the value.
    EXPECT_EQ(record.GetDm().GetMaximum(), 0u);
}

}  // namespace
