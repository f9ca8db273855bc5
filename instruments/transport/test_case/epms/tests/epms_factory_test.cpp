/*
 * Checks that a factory turns an owner name, a mask and a name prefix into database records with
 * the right identifiers, and that the records stay findable in the manager only while the factory
 * lives. The fixture supplies a manager running on a test platform. The last test builds a record
 * directly and checks its initial state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/framework/application/tests/test_link.h"
#include "instruments/transport/test_case/epms/epms_factory.h"

namespace {

class EpmsFactoryTest : public ::testing::Test {
protected:
    // The manager is stopped here, before the members are destroyed. It is declared after the
    // platform because its initializer uses it.
    ~EpmsFactoryTest() override { manager.Stop(); }
    static std::vector<std::string> Texts(const EpmsFactory& factory) {
        std::vector<std::string> texts;
        for (DbBaseStatistic* record : factory.GetDbObjects()) texts.push_back(record->GetIdentifier().GetText());
        return texts;
    }
    app_testing::TestLink platform;
    DbManager manager{platform.Platform()};
};

struct LayerCase {
    const char* owner;
    std::uint32_t mask;
    const char* prefix;
    std::vector<std::string> records;
};

TEST_F(EpmsFactoryTest, EachLayerGetsItsStandardsAndEndsInOrder) {
    // Bit n of the mask selects standard n: 0x220 has bits 5 and 9 set, giving G829Ism and
    // M2101Ism, while 0x101 has bits 0 and 8, giving G821 and M2100Oosm.
    const LayerCase cases[] = {
        {"SdhMsRx", 0x220, "Ms",
         {"MsEpmsStatistic[@std='G829Ism'][@end='near']", "MsEpmsStatistic[@std='G829Ism'][@end='far']",
          "MsEpmsStatistic[@std='M2101Ism'][@end='near']", "MsEpmsStatistic[@std='M2101Ism'][@end='far']"}},
        {"SdhRsRx", 0x020, "Rs", {"RsEpmsStatistic[@std='G829Ism'][@end='near']"}},
        {"PatternRx", 0x101, "",
         {"EpmsStatistic[@std='G821'][@end='near']", "EpmsStatistic[@std='M2100Oosm'][@end='near']"}},
        {"E1OhRx", 0x082, "",
         {"EpmsStatistic[@std='G826Ism'][@end='near']", "EpmsStatistic[@std='G826Ism'][@end='far']",
          "EpmsStatistic[@std='M2100Ism'][@end='near']", "EpmsStatistic[@std='M2100Ism'][@end='far']"}},
    };
    for (const LayerCase& layer : cases) {
        // The keys are copied out because the records cannot be asked for them once the inner
        // scope has ended the factory.
        std::vector<DbObjectIdentifier> keys;
        {
            EpmsFactory factory(layer.owner, layer.mask, manager, layer.prefix);
            EXPECT_EQ(Texts(factory), layer.records) << layer.owner;
            for (DbBaseStatistic* record : factory.GetDbObjects()) {
                EXPECT_EQ(manager.Find(record->GetIdentifier()), record) << "registered";
                keys.push_back(record->GetIdentifier());
            }
        }
        for (const DbObjectIdentifier& key : keys) EXPECT_EQ(manager.Find(key), nullptr) << "unregistered";
    }
}

TEST_F(EpmsFactoryTest, TheKeyNamesOwnerNameAndAttributeValues) {
    EpmsFactory factory("SdhMsRx", 0x220, manager, "Ms");
    // The full name holds attribute values without their names, 0xA7 after the owner and 0xB6
    // before each value.
    EXPECT_EQ(factory.GetDbObject(5, 0)->GetIdentifier().GetFullName(),
              "SdhMsRx\xA7MsEpmsStatistic\xB6G829Ism\xB6near");
    EXPECT_EQ(factory.GetDbObject(9, 1)->GetIdentifier().GetText(), "MsEpmsStatistic[@std='M2101Ism'][@end='far']");
    EXPECT_EQ(factory.GetDbObject(1, 2), nullptr);
    EXPECT_EQ(factory.GetDbObject(11, 0), nullptr);
    EXPECT_EQ(factory.GetDbObject(1, 0), nullptr) << "not in the mask";
    // Standard 5 is in this mask, so the null comes from the end and not from the mask.
    EXPECT_EQ(EpmsFactory("SdhRsRx", 0x20, manager, "Rs").GetDbObject(5, 1), nullptr) << "no far end for Rs";
}

TEST_F(EpmsFactoryTest, ARecordStartsReadOnlyWithItsThirteenCountersAtZero) {
    DbEpmsStatisticRx record(DbObjectIdentifier("SdhMsRx", "MsEpmsStatistic"));
    EXPECT_EQ(record.GetState(), ObjectStateReadOnly);
    // Thirteen counters plus three inherited members make the 16.
    EXPECT_EQ(record.GetMembers().size(), 16u) << "thirteen counters and the statistic's three";
    for (const auto& [name, member] : record.GetMembers()) EXPECT_EQ(member->GetState(), ObjectStateReadOnly);
    EXPECT_EQ(record.GetEc().GetValue(), 0u);
    EXPECT_EQ(record.GetDm().GetMaximum(), 0u);
}

}  // namespace
