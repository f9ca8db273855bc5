/*
 * Checks how the receivers' controllers react when a receiver is placed, given another layer,
 * measured, unmounted or stripped of its controllers. Each test starts from a fresh rig and makes
 * its changes through records; the controllers have reacted by the time the call returns, so the
 * next line can already read the result. Results are read in three places: the receiver's own
 * records, the trigger list of the linked layer, and the observer counts of the objects the
 * controllers watch.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/physical/sdt/tests/sdt_fixture.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"

namespace {

using namespace state_codes;
using db_testing::Refusal;

// The helpers read the first receiver, sdt1, only. Valid values come out in ascending order, so
// expectations must list them that way.
class SdtControllersTest : public sdt_testing::SdtTest {
protected:
    DbSdtConfigurationRx& Configuration() { return sdt1->GetConfiguration(); }
    std::vector<std::uint16_t> Layers() {
        const auto& valid = Configuration().Layer().GetValidValues();
        return {valid.begin(), valid.end()};
    }
    std::vector<unsigned> Triggers() {
        const auto& valid = Configuration().Trigger().GetValidValues();
        return {valid.begin(), valid.end()};
    }
    std::vector<std::string> AppId() { return Configuration().AppId().GetValue().GetList(); }
};

TEST_F(SdtControllersTest, TheDataPathOffersItsLayersAndTheSmallestIsLinkedWithItsSmallestTrigger) {
    Place(*sdt1);
    ASSERT_EQ(Configuration().GetState(), ED);
    // The rig enters the E1 layer into the map before the multiplex section, yet 4 comes before
    // 13: the order is that of the values, not of the entries.
    EXPECT_EQ(Layers(), (std::vector<std::uint16_t>{4, 13}));
    EXPECT_EQ(Configuration().GetLayer(), 4);
    EXPECT_EQ(AppId(), (std::vector<std::string>{"SdhMsRx"}));
    EXPECT_EQ(sdt1->GetConfigurationController()->GetLinkedTriggers(), ms->GetSdtTriggers());
    // The bits above the low 16 give the layer: 0x41000 >> 16 is 4, so these four belong to the
    // layer just linked.
    EXPECT_EQ(Triggers(), (std::vector<unsigned>{0x41000, 0x41001, 0x42000, 0x42001}));
    EXPECT_EQ(Configuration().GetTrigger(), 0x41000u);
    EXPECT_EQ(Selected(*ms), (std::vector<unsigned>{0x41000}));

    Configuration().SetLayer(13);
    EXPECT_TRUE(Selected(*ms).empty()) << "the previous layer's selection is cleared";
    EXPECT_EQ(sdt1->GetConfigurationController()->GetLinkedTriggers(), e1->GetSdtTriggers());
    EXPECT_EQ(AppId(), (std::vector<std::string>{"SmplRx"}));
    const std::set<unsigned>& offered = TriggerList(*e1).GetValidValues();
    // The expected trigger is taken from the sample layer's own set, which must hold something
    // before begin() may be dereferenced.
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(Configuration().GetTrigger(), *offered.begin());
    EXPECT_EQ(Selected(*e1), (std::vector<unsigned>{*offered.begin()}));

    // The linked layer offers another set: the selection follows at once.
    TriggerList(*e1).SetValidValues({0xD1003, 0xD2001});
    // The receiver takes over the new set with this Update, and 0xD1003 is selected as the smaller
    // of the two.
    e1->GetSdtTriggers()->Update();
    EXPECT_EQ(Triggers(), (std::vector<unsigned>{0xD1003, 0xD2001}));
    EXPECT_EQ(Configuration().GetTrigger(), 0xD1003u);
    EXPECT_EQ(Selected(*e1), (std::vector<unsigned>{0xD1003}));
    Configuration().SetTrigger(0xD2001);
    EXPECT_EQ(Selected(*e1), (std::vector<unsigned>{0xD2001}));
}

TEST_F(SdtControllersTest, StatesFollowThePlacementTheHandlerAndTheMeasurement) {
    DbSdtAppParam& parameters = sdt1->GetSdtAppParam();
    // The reservation is changed before Place runs, so the owner is registered here; Place
    // registers one only where none is set.
    parameters.RegisterOwner(&owner);
    parameters.SetReserved(true);
    EXPECT_EQ(sdt1->GetInjection().GetState(), ED);
    parameters.SetReserved(false);
    EXPECT_EQ(sdt1->GetInjection().GetState(), NA);
    EXPECT_EQ(Configuration().GetState(), U) << "no handler yet";
    EXPECT_EQ(sdt1->GetStatistic().GetState(), U);

    Place(*sdt1);
    EXPECT_EQ(Configuration().GetState(), ED);
    EXPECT_EQ(sdt1->GetStatistic().GetState(), PE);
    parameters.SetActiveDataPath("");
    EXPECT_EQ(Configuration().GetState(), NA);
    EXPECT_EQ(sdt1->GetStatistic().GetState(), NA);
    EXPECT_TRUE(Selected(*ms).empty()) << "a data path change drops the link";
    EXPECT_EQ(sdt1->GetConfigurationController()->GetLinkedTriggers(), nullptr);
    // Restoring the path is enough to return to ED; no second mount is needed.
    parameters.SetActiveDataPath(kDataPath);
    EXPECT_EQ(Configuration().GetState(), ED);

    // The module marks the results valid; the measurement starts before the test.
    static_cast<DbData<bool>&>(*sdt1->GetStatistic().FindMember(DbDataIdentifier("ValidityFlag"))).Set(true);
    // The flag was set on the member alone, so the record's observers are told by hand; the
    // statistics then go from PE to RO.
    sdt1->GetStatistic().Notify(nullptr, 0x01);
    EXPECT_EQ(sdt1->GetStatistic().GetState(), RO);
    sdt1->GetInjection().MeasurementStatus().Set(true);
    sdt1->GetInjection().Update();
    EXPECT_EQ(sdt1->GetStatistic().GetState(), RO) << "first seen while the test stands";
    EXPECT_EQ(Configuration().GetState(), ED);
    // The order matters: the measurement was already reported as running, and only the start of
    // the test turns the results invalid and locks the configuration.
    handler->GetInjection()->Start();
    EXPECT_EQ(sdt1->GetStatistic().GetState(), PE) << "the start event invalidates";
    EXPECT_FALSE(sdt1->GetStatistic().IsValid());
    EXPECT_EQ(Configuration().GetState(), RO);
    // 5000 is an acceptable period, as the next test shows, so the refusal comes from the
    // read-only state.
    const auto refused = Refusal([&] { Configuration().SetTestPeriod(5000); });
    EXPECT_EQ(std::get<1>(refused), "Cannot edit this attribute");
    sdt1->GetInjection().MeasurementStatus().Set(false);
    sdt1->GetInjection().Update();
    EXPECT_EQ(Configuration().GetState(), ED);
}

TEST_F(SdtControllersTest, TheNoDefectTimeStaysBelowThePeriodAtTheNextPass) {
    Place(*sdt1);
    Configuration().SetTestPeriod(5000);
    // The limit is one step of 100 below the period: 5000 - 100 = 4900. The default of 10000 lies
    // above it and is brought down to the same value.
    EXPECT_EQ(Configuration().NoDefectTime().GetMaximum(), 4900u);
    EXPECT_EQ(Configuration().GetNoDefectTime(), 4900u);
}

TEST_F(SdtControllersTest, TheSecondReceiverFollowsTheSecondPathOnlyInDualReceive) {
    Place(*sdt2, "/Pirrow/ServiceDisruption[@id='2']/");
    DbTchAppParam& test = *handler->GetTchAppParam();
    test.SetTestMode(1);
    // The new mode is applied when the structure is updated. In mode 1 the configuration shows no
    // path although Place wrote one; in mode 2 the path appears.
    handler->GetStructure()->Update();
    EXPECT_EQ(sdt2->GetConfiguration().GetActiveDataPath(), "");
    test.SetTestMode(2);
    handler->GetStructure()->Update();
    EXPECT_EQ(sdt2->GetConfiguration().GetActiveDataPath(), kDataPath);
    EXPECT_EQ(sdt1->GetConfiguration().GetActiveDataPath(), "") << "the first receiver is untouched";
}

TEST_F(SdtControllersTest, APathWithoutAStoredMapOffersNoLayer) {
    // The rig stored its map under kDataPath only. With another path the receiver still becomes
    // editable, but it has no layer to select, reads layer 0 and links nothing.
    Place(*sdt1, kPath, "/Pirrow/Test[@id='1']/Elsewhere/");
    EXPECT_EQ(Configuration().GetState(), ED);
    EXPECT_TRUE(Layers().empty());
    EXPECT_EQ(Configuration().GetLayer(), 0);
    EXPECT_EQ(sdt1->GetConfigurationController()->GetLinkedTriggers(), nullptr);
}

TEST_F(SdtControllersTest, UnmountDropsTheLinkAndTheHandlerAndTheControllersLeaveWhatTheyWatchWhenDestroyed) {
    // The rig's own objects may already be watching, so the counts are compared with these
    // starting values rather than with fixed numbers.
    const WORD watching_injection = handler->GetInjection()->GetObserverCount(1);
    const WORD watching_structure = handler->GetStructure()->GetObserverCount(1);
    const WORD watching_triggers = ms->GetSdtTriggers()->GetObserverCount(1);
    Place(*sdt1);
    EXPECT_EQ(handler->GetInjection()->GetObserverCount(1), watching_injection + 2);
    EXPECT_EQ(ms->GetSdtTriggers()->GetObserverCount(1), watching_triggers + 1);
    sdt1->Unmount();
    EXPECT_TRUE(Selected(*ms).empty());
    EXPECT_EQ(sdt1->GetConfigurationController()->GetLinkedTriggers(), nullptr);
    EXPECT_EQ(sdt1->GetConfigurationController()->GetHandler(), nullptr);
    EXPECT_EQ(ms->GetSdtTriggers()->GetObserverCount(1), watching_triggers);
    EXPECT_EQ(handler->GetStructure()->GetObserverCount(1), watching_structure);
    EXPECT_EQ(handler->GetInjection()->GetObserverCount(1), watching_injection + 1) << "the statistics' stays";
    // The rig's destructor tests for this same text to decide whether a receiver still has to be
    // unmounted.
    EXPECT_EQ(sdt1->GetDescription(), "INVALID");

    Place(*sdt1);
    Configuration().SetTestPeriod(5000);
    Configuration().SetLayer(13);
    // Mounting again without an unmount must also start afresh: the period returns from 5000 to
    // 100000, and the selection left in the E1 layer is cleared.
    sdt1->Mount(kPath, 0);
    EXPECT_EQ(Configuration().GetTestPeriod(), 100000u);
    EXPECT_EQ(Configuration().GetNoDefectTime(), 10000u);
    EXPECT_EQ(Configuration().GetLayer(), 4) << "the selections start anew";
    EXPECT_TRUE(Selected(*e1).empty());

    // The receiver is still mounted here, so the controllers must detach from the handler's
    // records and the linked triggers as they are destroyed.
    sdt1->DestroyControllers();
    EXPECT_EQ(handler->GetInjection()->GetObserverCount(1), watching_injection);
    EXPECT_EQ(handler->GetStructure()->GetObserverCount(1), watching_structure);
    EXPECT_EQ(ms->GetSdtTriggers()->GetObserverCount(1), watching_triggers);
    // The rig's teardown unmounts this receiver and destroys the controllers once more, so they
    // are created again first.
    sdt1->CreateControllers();
}

}  // namespace
