/*
 * Checks what SubAppFactoryZq90Host builds for an application: the names and their order, the
 * number, instance and description a unit carries, and the class behind a name. The fixture fills
 * a fresh factory for each test; the tests then look units up by name and probe them with
 * dynamic_cast. The two tests that create database objects first attach a DbManager to the
 * application, and at the end detach and stop it, because the manager is a local of the test while
 * the application belongs to the fixture.
 */
#include "instruments/transport/server/host/sub_app_factory_zq90_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "instruments/transport/test_case/state/sub_app_state_controller.h"
#include "instruments/transport/runtime/app_identifier_list_zq90.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/application/tests/sent_messages.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_rx_host.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_tx_host.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_rx_host.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_tx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_rx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_tx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_rx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_tx_host.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_rx_host.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_tx_host.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_rx_host.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_tx_host.h"
#include "instruments/transport/layers/physical/ethernet/test_app_external_ethernet_rx_host.h"
#include "instruments/transport/layers/physical/ethernet/test_app_external_ethernet_tx_host.h"
#include "instruments/transport/layers/physical/optical/test_app_opc_rx_host.h"
#include "instruments/transport/layers/physical/optical/test_app_opc_tx_host.h"
#include "instruments/transport/layers/physical/pattern/sub_app_user_pattern_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_rx_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_tx_host.h"
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_rx_host.h"
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/background/test_app_bg_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_fg_lp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_lp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_fg_tu3_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host_for_zq90.h"
#include "instruments/transport/server/host/apf_layer_group_member.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"

namespace {

// The factory is declared last because it is given the addresses of the other two members: they
// are constructed before it and destroyed after it.
class FactoryTest : public ::testing::Test {
protected:
    // The members are complete before a constructor body runs, so the factory can already be used
    // here.
    FactoryTest() { factory.CreateSubApplications(); }
    // The lookup goes by name: the 0 need not match the unit found. "ElecConRxBantam2", for
    // instance, is found this way although it carries number 21 and instance 1. An unknown name
    // gives null.
    ApfSubApplication* Find(const char* name) const { return factory.Find(ApfIdentifier(name, 0)); }

    ApfApplication application;
    AppIdentifierListZq90 identifiers;
    SubAppFactoryZq90Host factory{&application, &identifiers};
};

}  // namespace

// Pins the creation order at its two ends and at two places in the middle, so that a row inserted,
// dropped or moved across one of these places shows up.
TEST_F(FactoryTest, TheTableMakes162UnitsInItsOrder) {
    const std::vector<std::string> order = SubAppFactoryZq90Host::CreationOrder();
    // Has to stop the test on a wrong size: the slices below reach up to index 117 and back from
    // the end, and would leave a shorter list.
    ASSERT_EQ(order.size(), 162u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
              (std::vector<std::string>{"ModInv", "StateController", "ExtTimingTx", "ExtTimingRx", "OptConRx"}));
    EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()),
              (std::vector<std::string>{"SdtRx_1", "SdtRx_2", "FaultMonitoring"}));
    // Index 61, counted from zero, is the first high-order path transmitter. The first of a group
    // has no suffix, so "_1" marks the second one.
    EXPECT_EQ(std::vector<std::string>(order.begin() + 61, order.begin() + 63),
              (std::vector<std::string>{"SdhHpFGTx", "SdhHpFGTx_1"}));
    // Group members alternate, transmitter then receiver of the same suffix, before the next
    // suffix begins.
    EXPECT_EQ(std::vector<std::string>(order.begin() + 115, order.begin() + 118),
              (std::vector<std::string>{"VcgMemberTx_1", "VcgMemberRx_1", "VcgMemberTx_2"}));
    // Ties the list of names to real units: each listed name must have been built and must belong
    // to the application handed to the factory.
    for (const std::string& name : order) {
        ApfSubApplication* unit = factory.Find(ApfIdentifier(name, 0));
        ASSERT_NE(unit, nullptr) << name;
        EXPECT_EQ(unit->GetMainApp(), &application) << name;
    }
    // Names that must stay without a unit. Find answers null for them and makes nothing on demand.
    for (const char* absent : {"UserPtrn_2", "BackPSyncTx", "DefaultId"}) EXPECT_EQ(Find(absent), nullptr) << absent;
}

// A unit's number is not its place in the creation order: "ExtTimingTx" is third in the list but
// has number 106, and "FaultMonitoring" is the last of 162 with number 163.
TEST_F(FactoryTest, EachUnitHasItsTablesNumberInstanceAndDescription) {
    const struct {
        const char* name;
        // The instance tells the second receiver of a kind from the first: "Ds3OhRx2" and
        // "PtrnDs3E3Rx_2" have 1. A suffix alone does not raise it, as "SdhHpRx_21" has instance 0
        // and a number of its own, 74.
        std::uint32_t number, instance;
        const char* description;
    } cases[] = {
        {"ModInv", 0, 0, "/Pirrow/"},
        {"ExtTimingTx", 106, 0, "/Pirrow/ExternalTimingTx/"},
        {"ExtTimingRx", 107, 0, "/Pirrow/ExternalTimingRx/"},
        {"FaultMonitoring", 163, 0, "/Pirrow/FaultMonitoring/"},
        {"ElecConRxBantam2", 21, 1, ""},
        {"Ds3OhRx2", 13, 1, ""},
        {"SdhHpFGTx_21", 52, 0, ""},
        {"SdhHpRx", 53, 0, ""},
        {"SdhHpRx_21", 74, 0, ""},
        {"VcgMemberTx_21", 159, 0, ""},
        {"VcgMemberRx_21", 160, 0, ""},
        {"TestCaseHandler", 103, 0, ""},
        {"PtrnDs3E3Rx_2", 92, 1, ""},
        {"PtrnVcatTx_1", 99, 0, ""},
        {"UserPtrn_1", 101, 0, ""},
    };
    for (const auto& c : cases) {
        ApfSubApplication* unit = Find(c.name);
        // Ends the test before a null unit is dereferenced; the streamed name tells which row it
        // was.
        ASSERT_NE(unit, nullptr) << c.name;
        EXPECT_EQ(unit->GetIdentifier().GetNumber(), c.number) << c.name;
        EXPECT_EQ(unit->GetIdentifier().GetInstance(), c.instance) << c.name;
        EXPECT_EQ(unit->GetDescription(), c.description) << c.name;
    }
}

TEST_F(FactoryTest, UnbuiltClassesGetTheGenericUnitOfTheirKind) {
    // A dynamic_cast of a null pointer is null again, so one comparison covers both a missing unit
    // and a unit of another class.
    EXPECT_NE(dynamic_cast<SubAppModInvHostForZq90*>(Find("ModInv")), nullptr);
    EXPECT_NE(dynamic_cast<SubAppStateController*>(Find("StateController")), nullptr);
    EXPECT_NE(dynamic_cast<TestCaseHandlerHost*>(Find("TestCaseHandler")), nullptr);
    // This asks for the layer base and not for the final class: the same "E1OhTx" also passes a
    // cast to TestAppE1TxHost further down. The receiver is asked for the receiving variant of
    // that base.
    EXPECT_NE(dynamic_cast<ApfLayerApplication<ApfTestApplication>*>(Find("E1OhTx")), nullptr);
    EXPECT_NE(dynamic_cast<ApfLayerApplication<ApfTestApplicationRx>*>(Find("E1OhRx")), nullptr);
    // Null is the expected result here, and a missing unit would give it too. That
    // "FaultMonitoring" exists is established by the test of the creation order.
    EXPECT_EQ(dynamic_cast<ApfTestApplication*>(Find("FaultMonitoring")), nullptr) << "a plain sub-application";
}

// A member must be linked to the group object of its own direction, receivers to "VcgRx" and
// transmitters to "VcgTx".
TEST_F(FactoryTest, TheConcatenationGroupsAndTheirMembersGetTheirOwnHosts) {
    EXPECT_NE(dynamic_cast<TestAppVcgTxHost*>(Find("VcgTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppVcgRxHost*>(Find("VcgRx")), nullptr);
    const auto* member = dynamic_cast<TestAppVcgMemberRxHost*>(Find("VcgMemberRx_21"));
    ASSERT_NE(member, nullptr);
    // Compares addresses, so the member has to refer to the very unit the factory holds. "VcgRx"
    // was found above, so a member without a group would not match.
    EXPECT_EQ(member->GetGroup(), Find("VcgRx"));
    const auto* sender = dynamic_cast<TestAppVcgMemberTxHost*>(Find("VcgMemberTx_1"));
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->GetGroup(), Find("VcgTx"));
}

TEST_F(FactoryTest, ThePhysicalInterfacesGetTheirOwnHosts) {
    EXPECT_NE(dynamic_cast<TestAppExternalEthernetTxHost*>(Find("ExternalEthernetTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppExternalEthernetRxHost*>(Find("ExternalEthernetRx")), nullptr);
    // The four electrical connectors of a direction are separate units of one class; the receivers
    // below follow the same pattern.
    for (const char* name : {"ElecConTxBantam1", "ElecConTxBantam2", "ElecConTxBNC1", "ElecConTxBNC2"})
        EXPECT_NE(dynamic_cast<TestAppElecConnTxHost*>(Find(name)), nullptr) << name;
    EXPECT_NE(dynamic_cast<SubAppExternalTimingTxHost*>(Find("ExtTimingTx")), nullptr);
    EXPECT_NE(dynamic_cast<SubAppExternalTimingRxHost*>(Find("ExtTimingRx")), nullptr);
    for (const char* name : {"ElecConRxBantam1", "ElecConRxBantam2", "ElecConRxBNC1", "ElecConRxBNC2"})
        EXPECT_NE(dynamic_cast<TestAppElecConnRxHost*>(Find(name)), nullptr) << name;
    EXPECT_NE(dynamic_cast<TestAppOpcTxHost*>(Find("OptConTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppOpcRxHost*>(Find("OptConRx")), nullptr);
}

// The rows whose placement says more get it as their "AppParam" when they
// make their objects; the members stay with their group.
TEST_F(FactoryTest, ThePathRowsMakeTheirHosts) {
    EXPECT_NE(dynamic_cast<TestAppTu3RxHost*>(Find("SdhTu3Rx")), nullptr);
    // Only the foreground transmitters are cast here. Their background counterparts, "SdhTu3BGTx"
    // and "SdhLpBGTx", are told apart further down by the parameter object they create.
    EXPECT_NE(dynamic_cast<TestAppFgTu3TxHost*>(Find("SdhTu3FGTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppFgLpTxHost*>(Find("SdhLpFGTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppLpRxHost*>(Find("SdhLpRx")), nullptr);
}

// Each of the 22 positions has its own receiver and transmitter, each
// owning its records under its own name.
TEST_F(FactoryTest, TheHighOrderPathRowsMakeTheirHosts) {
    // The manager is given the address of the platform, so the platform is declared first and is
    // destroyed after it.
    app_testing::SentMessages platform;
    DbManager manager(&platform);
    // Comes before the first CreateDbObjects, so that the units create their records with a
    // manager in place.
    application.SetDbManager(&manager);
    // Collects the full names of all records from all 44 units. Inserting a name already present
    // returns false in "second", which is how a shared name is caught.
    std::set<std::string> keys;
    for (int index = 0; index <= 21; ++index) {
        // Position 0 has no suffix: index 0 gives "SdhHpRx", index 7 gives "SdhHpRx_7".
        const std::string suffix = index ? "_" + std::to_string(index) : "";
        auto* rx = dynamic_cast<TestAppHpRxHost*>(Find(("SdhHpRx" + suffix).c_str()));
        auto* tx = dynamic_cast<TestAppFgHpTxHost*>(Find(("SdhHpFGTx" + suffix).c_str()));
        ASSERT_NE(rx, nullptr) << index;
        ASSERT_NE(tx, nullptr) << index;
        // The two number ranges adjoin without overlapping: transmitters run from 31 to 31 + 21 =
        // 52, receivers from 53 to 53 + 21 = 74.
        EXPECT_EQ(rx->GetIdentifier().GetNumber(), 53u + index);
        EXPECT_EQ(tx->GetIdentifier().GetNumber(), 31u + index);
        // Both are cast to their common base because the elements of a braced list in a range-for
        // must have one type.
        for (ApfTestApplication* host : {static_cast<ApfTestApplication*>(rx), static_cast<ApfTestApplication*>(tx)}) {
            // Fills the record lists read below, so it has to come first.
            host->CreateDbObjects();
            for (const auto* records : {&host->GetInjectionObjects(), &host->GetConfigurationObjects()})
                for (const DbObject* record : *records) EXPECT_TRUE(keys.insert(record->GetIdentifier().GetFullName()).second);
            for (const DbObject* record : host->GetStatisticObjects())
                EXPECT_TRUE(keys.insert(record->GetIdentifier().GetFullName()).second);
        }
    }
    // A full name is the unit's name, the byte A7 and the record's name. These two samples make
    // sure the set really holds such names, since the loop alone would also pass with empty lists.
    EXPECT_TRUE(keys.contains("SdhHpRx_7\xA7" "Injection"));
    EXPECT_TRUE(keys.contains("SdhHpFGTx_21\xA7" "PtrAdjStatistic"));
    // The records go while the manager is still attached. The casts need no check here because the
    // first loop asserted the same 44 units, under their more specific classes.
    for (int index = 0; index <= 21; ++index) {
        const std::string suffix = index ? "_" + std::to_string(index) : "";
        dynamic_cast<ApfTestApplication*>(Find(("SdhHpRx" + suffix).c_str()))->DestroyDbObjects();
        dynamic_cast<ApfTestApplication*>(Find(("SdhHpFGTx" + suffix).c_str()))->DestroyDbObjects();
    }
    // The application outlives this test's locals, so it must let go of the manager before the
    // manager is destroyed.
    application.SetDbManager(nullptr);
    manager.Stop();
}

TEST_F(FactoryTest, ThePdhRowsMakeTheirHosts) {
    EXPECT_NE(dynamic_cast<TestAppE3TxHost*>(Find("E3OhTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppE3RxHost*>(Find("E3OhRx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppE2TxHost*>(Find("E2OhTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppE2RxHost*>(Find("E2OhRx")), nullptr);
}

// Together with the E1 and DS1 test below, this fixes six neighbours in a row: the three DS1
// units, then "Ds3OhRx", "Ds3OhTx" and "Ds3OhRx2".
TEST_F(FactoryTest, TheDs3AndE4RowsMakeTheirHostsReceiverFirst) {
    const std::vector<std::string> order = SubAppFactoryZq90Host::CreationOrder();
    // Searches for the preceding row by name instead of using an index, so rows added elsewhere in
    // the table do not disturb this check.
    const auto ds1 = std::find(order.begin(), order.end(), "Ds1OhRx2");
    // The iterator is advanced and dereferenced next, which is not allowed on end().
    ASSERT_NE(ds1, order.end());
    EXPECT_EQ(std::vector<std::string>(ds1 + 1, ds1 + 4), (std::vector<std::string>{"Ds3OhRx", "Ds3OhTx", "Ds3OhRx2"}));
    const auto e4 = std::find(order.begin(), order.end(), "E4OhRx");
    ASSERT_NE(e4, order.end());
    EXPECT_EQ(*(e4 + 1), "E4OhTx");
    for (const char* name : {"Ds3OhRx", "Ds3OhRx2"})
        EXPECT_NE(dynamic_cast<TestAppDs3RxHost*>(Find(name)), nullptr) << name;
    EXPECT_NE(dynamic_cast<TestAppDs3TxHost*>(Find("Ds3OhTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppE4TxHost*>(Find("E4OhTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppE4RxHost*>(Find("E4OhRx")), nullptr);
}

// Each receiver first, then the transmitter, then the second receiver.
TEST_F(FactoryTest, TheE1AndDs1RowsMakeTheirHostsReceiverFirst) {
    EXPECT_NE(dynamic_cast<TestAppE1TxHost*>(Find("E1OhTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppDs1TxHost*>(Find("Ds1OhTx")), nullptr);
    for (const char* name : {"E1OhRx", "E1OhRx2"}) EXPECT_NE(dynamic_cast<TestAppE1RxHost*>(Find(name)), nullptr) << name;
    for (const char* name : {"Ds1OhRx", "Ds1OhRx2"})
        EXPECT_NE(dynamic_cast<TestAppDs1RxHost*>(Find(name)), nullptr) << name;
    const std::vector<std::string> order = SubAppFactoryZq90Host::CreationOrder();
    // Each list is both the search key, through its first name, and the run of three names
    // expected from there on. A unit placed between them breaks the match.
    for (const auto& layer : {std::vector<std::string>{"E1OhRx", "E1OhTx", "E1OhRx2"},
                                                 std::vector<std::string>{"Ds1OhRx", "Ds1OhTx", "Ds1OhRx2"}}) {
        const auto first = std::find(order.begin(), order.end(), layer.front());
        ASSERT_LE(first + 3, order.end()) << layer.front();
        EXPECT_EQ(std::vector<std::string>(first, first + 3), layer);
    }
}

TEST_F(FactoryTest, ThePatternRowsMakeTheirHosts) {
    // Three levels, two positions and two directions give 12 units. "Ds3E3" with "_2", for
    // example, leads to "PtrnDs3E3Tx_2" and "PtrnDs3E3Rx_2".
    for (const char* level : {"Ds1E1", "Ds2E2", "Ds3E3"})
        for (const char* second : {"_1", "_2"}) {
            const std::string name = std::string("Ptrn") + level;
            EXPECT_NE(dynamic_cast<TestAppPatternTxHost*>(Find((name + "Tx" + second).c_str())), nullptr) << name;
            EXPECT_NE(dynamic_cast<TestAppPatternRxHost*>(Find((name + "Rx" + second).c_str())), nullptr) << name;
        }
    // These four levels are checked at position "_1", which adds 8 units to the 12 above.
    for (const char* level : {"E4", "Sdh", "Gfp", "Vcat"}) {
        const std::string name = std::string("Ptrn") + level;
        EXPECT_NE(dynamic_cast<TestAppPatternTxHost*>(Find((name + "Tx_1").c_str())), nullptr) << name;
        EXPECT_NE(dynamic_cast<TestAppPatternRxHost*>(Find((name + "Rx_1").c_str())), nullptr) << name;
    }
    EXPECT_NE(dynamic_cast<SubAppUserPatternHost*>(Find("UserPtrn_1")), nullptr);
}

// Three pairs, one each for the global, signal and adapter part of GFP, and each direction has a
// class of its own.
TEST_F(FactoryTest, TheGfpRowsMakeTheirHosts) {
    EXPECT_NE(dynamic_cast<TestAppGfpGlobalTxHost*>(Find("GfpTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppGfpGlobalRxHost*>(Find("GfpRx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppGfpSignalTxHost*>(Find("GfpSignalTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppGfpSignalRxHost*>(Find("GfpSignalRx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppGfpFAdapterTxHost*>(Find("GfpFAdapterTx")), nullptr);
    EXPECT_NE(dynamic_cast<TestAppGfpFAdapterRxHost*>(Find("GfpFAdapterRx")), nullptr);
}

TEST_F(FactoryTest, BackgroundAndConcatenationRowsMakeTheirOwnParameters) {
    app_testing::SentMessages platform;
    DbManager manager(&platform);
    application.SetDbManager(&manager);
    // Each background transmitter has its own parameter class. The concatenation units share one
    // between "VcgTx" and "VcgRx", and the members share another across directions.
    const struct {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers, and each row
        // can carry the cast to its own class.
        bool (*made)(DbAppParamBase*);
    } cases[] = {
        {"SdhHpBGTx", [](DbAppParamBase* p) { return dynamic_cast<DbBgHpAppParamTx*>(p) != nullptr; }},
        {"SdhTu3BGTx", [](DbAppParamBase* p) { return dynamic_cast<DbBgTu3AppParamTx*>(p) != nullptr; }},
        {"SdhLpBGTx", [](DbAppParamBase* p) { return dynamic_cast<DbBgLpAppParamTx*>(p) != nullptr; }},
        {"VcgTx", [](DbAppParamBase* p) { return dynamic_cast<DbVcgAppParam*>(p) != nullptr; }},
        {"VcgRx", [](DbAppParamBase* p) { return dynamic_cast<DbVcgAppParam*>(p) != nullptr; }},
        {"VcgMemberTx_1", [](DbAppParamBase* p) { return dynamic_cast<DbVcgMemberAppParam*>(p) != nullptr; }},
        {"VcgMemberRx_21", [](DbAppParamBase* p) { return dynamic_cast<DbVcgMemberAppParam*>(p) != nullptr; }},
    };
    for (const auto& c : cases) {
        auto* unit = dynamic_cast<ApfTestApplication*>(Find(c.name));
        ASSERT_NE(unit, nullptr) << c.name;
        // GetAppParam is read after this call because the parameter is among the objects it
        // creates.
        unit->CreateDbObjects();
        EXPECT_TRUE(c.made(unit->GetAppParam())) << c.name;
        // The literal is split after the byte A7 because a hex escape takes in as many hex digits
        // as follow; the "A" of "AppParam" would otherwise become part of it.
        EXPECT_EQ(unit->GetAppParam()->GetIdentifier().GetFullName(), std::string(c.name) + "\xA7" "AppParam");
        unit->DestroyDbObjects();
    }
    // Read after the last row, so it covers creating and destroying the objects of all seven
    // units: none of that may put a message on the platform.
    EXPECT_TRUE(platform.Take().empty()) << "made without a send";
    application.SetDbManager(nullptr);
    manager.Stop();
}
