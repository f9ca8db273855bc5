// One suite over every layer description: a row per description gives the
// keys its COM objects take under the mount path and the state each shows
// once mounted; a row per interface gives its DISPIDs and names as the
// system's clients know them. A new layer is covered by adding its rows.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "instruments/transport/database/state/tests/state_codes.h"
#include "instruments/transport/framework/com/pirrow_type_library.h"
#include "instruments/transport/layers/common/tests/sample_layer.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"

namespace {

using namespace state_codes;

struct KeyState {
    const char* key;
    std::uint32_t state;
};
struct DescriptionRow {
    const char* name;
    std::function<std::unique_ptr<ApfTestApplication>()> make;
    // At Mapping 5 (one timeslot), Standard 3.
    std::vector<KeyState> mounted;
};

template <class Host>
std::function<std::unique_ptr<ApfTestApplication>()> Maker() {
    return [] { return std::make_unique<Host>(); };
}

// A receiver whose statistics record is named apart from its Part.
constexpr auto kMisnamedParts = [] {
    std::array<LayerPart, 3> parts{rs_rx::kParts[0], rs_rx::kParts[1], rs_rx::kParts[2]};
    parts[1].name = "RsStatistics";
    return parts;
}();
constexpr LayerDescription kMisnamed{kMisnamedParts, rs_rx::kRoleOrder, rs_rx::kLayer.composite, rs_rx::kLayer.orders};
class MisnamedRsRx : public SectionApplication<ApfTestApplicationRx> {
public:
    MisnamedRsRx() : SectionApplication(kMisnamed, ApfIdentifier("SdhRsRx", 26)) {}
};

const std::vector<KeyState> kRsRxKeys{{"RsInjection", ED},
                                      {"RsStatistic", PE},
                                      {"RsOhStatistic[@timeslot='1']", PE},
                                      {"RsEpmsStatistic[@std='G829Ism'][@end='near']", PE}};

const DescriptionRow kDescriptions[] = {
    {"SmplTx", Maker<sample::SmplTx>(), {}},
    {"SmplRx", Maker<sample::SmplRx>(), {}},
    {"SdhRsTx",
     Maker<TestAppRsTxHost>(),
     {{"RsInjection", ED}, {"RsOhInjection[@timeslot='1']", ED}}},
    {"SdhMsTx",
     Maker<TestAppMsTxHost>(),
     {{"MsInjection", ED}, {"MsOhInjection[@timeslot='1']", ED}}},
    {"SdhMsRx",
     Maker<TestAppMsRxHost>(),
     {{"MsStatistic", PE},
      {"MsOhInjection", ED},
      {"MsOhStatistic[@timeslot='1']", PE},
      {"MsEpmsStatistic[@std='G829Ism'][@end='near']", PE},
      {"MsEpmsStatistic[@std='G829Ism'][@end='far']", PE},
      {"MsEpmsStatistic[@std='M2101Ism'][@end='near']", PE},
      {"MsEpmsStatistic[@std='M2101Ism'][@end='far']", PE}}},
    {"SdhRsRx", Maker<TestAppRsRxHost>(), kRsRxKeys},
    // The GFP configurations wait for the test's state record, which this
    // handler lacks, the channel's for its GFP global parent and the
    // adapter's statistics for a client.
    {"GfpRx",
     Maker<TestAppGfpGlobalRxHost>(),
     {{"Configuration", U},
      {"Statistic", PE},
      {"OhStatistic[@frame='data']", PE},
      {"OhStatistic[@frame='mgt']", PE},
      {"OhStatistic[@frame='reserved']", PE}}},
    {"GfpTx", Maker<TestAppGfpGlobalTxHost>(), {{"Configuration", U}, {"Injection", ED}, {"Statistic", PE}}},
    {"GfpSignalRx", Maker<TestAppGfpSignalRxHost>(), {{"Configuration", U}, {"Statistic", PE}}},
    {"GfpSignalTx",
     Maker<TestAppGfpSignalTxHost>(),
     {{"Configuration", U},
      {"Injection", U},
      {"Statistic", PE},
      {"OhInjection[@frame='data']", U},
      {"OhInjection[@frame='mgt']", U}}},
    {"GfpFAdapterRx", Maker<TestAppGfpFAdapterRxHost>(), {{"Statistic", U}}},
};

class LayerConformance : public ControllerTest {
public:
    static inline const std::string kPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm1/";

    // Joined and mounted, mounted again after an unmount; then unmounted.
    void Check(const DescriptionRow& row) {
        application.manager.SetAnswerWait(0);
        application.SetInterfaceManager(&interfaces);
        std::unique_ptr<ApfTestApplication> host = row.make();
        host->SetMainApp(&application);
        host->CreateDbObjects();
        host->CreateComObjects();
        host->CreateControllers();
        host->GetAppParam()->RegisterOwner(&owner);
        host->GetAppParam()->SetReserved(true);
        for (const auto* records : {&host->GetInjectionObjects(), &host->GetConfigurationObjects()})
            for (DbObject* record : *records)
                if (!record->GetOwner()) record->RegisterOwner(&owner);
        host->GetAppParam()->SetMapping(5);
        host->GetAppParam()->SetStandard(3);
        host->JoinTestStructure(&handler);
        host->Mount(kPath, 0);
        host->Unmount();
        host->Mount(kPath, 0);
        for (const KeyState& expected : row.mounted) {
            CComPtr<IBaseObject> object = Find(expected.key);
            EXPECT_TRUE(object) << row.name << ": " << expected.key;
            EObjectState state{};
            if (object) object->GetObjectState(&state);
            EXPECT_EQ(static_cast<std::uint32_t>(state), expected.state) << row.name << ": " << expected.key;
        }
        host->Unmount();
        for (const KeyState& expected : row.mounted)
            EXPECT_FALSE(Find(expected.key)) << row.name << ": " << expected.key << " left after unmount";
        host->LeaveTestStructure();
        host->DestroyControllers();
        host->DestroyComObjects();
        host->DestroyDbObjects();
    }

private:
    CComPtr<IBaseObject> Find(const std::string& key) {
        CComPtr<IDispatch> found;
        interfaces.GetInterface(kPath + key, &found.p);
        CComPtr<IBaseObject> object;
        if (found) found->QueryInterface(IBaseObject::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }
    void TestBody() override {}

    quor::transport::ComInterfaceManager interfaces;
};

class DescriptionConformanceTest : public ::testing::TestWithParam<DescriptionRow> {};

TEST_P(DescriptionConformanceTest, MountEntersItsKeysInTheirStatesAndUnmountRemovesThem) {
    LayerConformance().Check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Layers, DescriptionConformanceTest, ::testing::ValuesIn(kDescriptions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DescriptionConformanceCheck, ADescriptionWhoseKeyDiffersFromItsLayersFails) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        LayerConformance().Check({"SdhRsRx", Maker<MisnamedRsRx>(), kRsRxKeys});
    }
    ASSERT_GT(failures.size(), 0);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("RsStatistic"), std::string::npos);
}

// ---- interfaces ----

struct InterfaceRow {
    const char* name;
    IID iid;
    const quor::com::DispatchTable* table;
    // "DISPID:name" of each slot, in slot order.
    const char* dispids;
};

template <class I>
InterfaceRow Row(const char* dispids) {
    return {I::interface_name.data(), I::iid, &quor::com::dispatch_table<I>(), dispids};
}

std::string Listed(const quor::com::DispatchTable& table) {
    std::ostringstream text;
    for (const quor::com::Member& member : table.members())
        text << (text.tellp() ? " " : "") << std::hex << std::uppercase << member.id() << ':' << member.name();
    return text.str();
}

// A changed DISPID, name or slot fails its row; the library describes the
// same table under the interface's IID and name.
void CheckInterface(const InterfaceRow& row) {
    EXPECT_EQ(Listed(*row.table), row.dispids) << row.name;
    const quor::com::InterfaceDescription* described = nullptr;
    for (const auto& each : quor::transport::PirrowTypeLibrary().interfaces)
        if (each.iid == row.iid) described = &each;
    ASSERT_TRUE(described) << row.name;
    EXPECT_EQ(described->name, row.name);
    EXPECT_EQ(described->dispatch, row.table) << row.name;
    EXPECT_FALSE(described->help_string.empty()) << row.name;
}

constexpr char kGfpConfigurationDispids[] =
    "32:GetAvailableCdfUpis 33:GetAvailableExtensionModes 34:CdfUpi 34:CdfUpi 35:ExtensionMode 35:ExtensionMode";
constexpr char kGfpChannelConfigurationDispids[] =
    "32:Cid 32:Cid 33:ClientDataPfiGenerationStatus 33:ClientDataPfiGenerationStatus 34:ClientMgtPfiGenerationStatus "
    "34:ClientMgtPfiGenerationStatus";

TEST(InterfaceConformanceTest, EveryInterfaceHasItsDispidsAndTheLibraryDescribesIt) {
    const InterfaceRow rows[] = {
        Row<IRegeneratorSectionInjection>(
            "32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType 36:AlarmType "
            "36:AlarmType 37:TraceFormat 37:TraceFormat 3B:GetAvailableTraceFormats 38:GetTrace 39:SetTrace "
            "3A:TraceStatus 3A:TraceStatus"),
        Row<IRegeneratorSectionOhInjection>("19:GetOhByte 1A:SetOhByte 1B:RestoreDefaultOhBytes"),
        Row<IRegeneratorSectionInjectionRx>(
            "19:ExpectedTraceFormat 19:ExpectedTraceFormat 1D:GetAvailableTraceFormats 1A:GetExpectedTrace "
            "1B:SetExpectedTrace 1C:TimMonitoringStatus 1C:TimMonitoringStatus"),
        Row<IRegeneratorSectionStatisticRx>("19:GetAlarm 1A:GetError 1B:TraceFormat 1C:Trace 1D:TraceValidityStatus"),
        Row<IRegeneratorSectionOhStatisticRx>("19:GetOhByte"),
        Row<IMultiplexSectionInjection>(
            "32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType 36:AlarmType "
            "36:AlarmType"),
        Row<IMultiplexSectionOhInjection>(
            "2B:SynchStatusMessage 2B:SynchStatusMessage 2C:SsBits 2C:SsBits 2D:ApsSwitchingMode "
            "2E:ApsLinearRequest 2F:ApsRingRequest 30:ApsChannel 31:ApsDestinationNodeId 32:ApsProtectedChannel "
            "33:ApsSourceNodeId 34:ApsArchitecture 35:ApsBridgeRequest 36:ApsLinearOperationMode "
            "37:ApsRingOperationMode 19:GetOhByte 1A:SetOhByte 1B:GetAvailableSynchStatusMessages "
            "1C:GetAvailableSsBits 1D:GetAvailableApsSwitchingModes 1E:GetAvailableApsLinearRequests "
            "1F:GetAvailableApsRingRequests 20:GetAvailableApsChannels 21:GetAvailableApsDestinationNodeIds "
            "22:GetAvailableApsProtectedChannels 23:GetAvailableApsSourceNodeIds 24:GetAvailableApsArchitectures "
            "25:GetAvailableApsBridgeRequests 26:GetAvailableApsLinearOperationModes "
            "27:GetAvailableApsRingOperationModes 28:SetLinearAps 29:SetRingAps 2A:RestoreDefaultOhBytes"),
        Row<IMultiplexSectionStatisticRx>("19:GetAlarm 1A:GetError"),
        Row<IMultiplexSectionOhInjectionRx>("19:GetAvailableApsSwitchingModes 1A:ApsSwitchingMode 1A:ApsSwitchingMode"),
        Row<IMultiplexSectionOhStatisticRx>(
            "19:GetOhByte 1A:SynchStatusMessage 1B:SsBits 1C:ApsLinearRequest 1D:ApsRingRequest 1E:ApsChannel "
            "1F:ApsDestinationNodeId 20:ApsProtectedChannel 21:ApsSourceNodeId 22:ApsArchitecture "
            "23:ApsBridgeRequest 24:ApsLinearOperationMode 25:ApsRingOperationMode"),
        Row<IGfpConfigurationRx>(kGfpConfigurationDispids),
        Row<IGfpConfigurationTx>(kGfpConfigurationDispids),
        Row<IGfpInjection>(
            "32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType 36:AlarmType "
            "36:AlarmType 37:ReservedPliType 37:ReservedPliType 38:SendReservedPli"),
        Row<IGfpStatisticRx>("19:GetAlarm 1A:GetError 1B:GetCounter 1C:BandwidthUsage 1D:MappingEfficiency"),
        Row<IGfpStatisticTx>("19:GetCounter 1A:BandwidthUsage 1B:MappingEfficiency"),
        Row<IGfpChannelConfigurationRx>(kGfpChannelConfigurationDispids),
        Row<IGfpChannelConfigurationTx>(kGfpChannelConfigurationDispids),
        Row<IGfpChannelInjection>(
            "19:ManualErrorGenerationStatus 19:ManualErrorGenerationStatus 1A:AutomatedErrorGenerationStatus "
            "1A:AutomatedErrorGenerationStatus 1B:AutomatedErrorContinuousModeStatus "
            "1B:AutomatedErrorContinuousModeStatus 1C:AmountOfManualErrors 1C:AmountOfManualErrors "
            "1D:AutomatedErrorRate 1D:AutomatedErrorRate 1E:GetAvailableErrorTypes 1F:GetErrorType 20:SetErrorType "
            "21:GetAvailableChannelCmfUpis 22:ManagementFrameStatus 22:ManagementFrameStatus "
            "23:ManagementFrameUpiValue 23:ManagementFrameUpiValue 24:ManagementFrameUserDefinedUpiValue "
            "24:ManagementFrameUserDefinedUpiValue 25:ManagementFrameInterval 25:ManagementFrameInterval"),
        Row<IGfpChannelOhInjection>("19:Pti 19:Pti 1A:Pfi 1A:Pfi 1B:Exi 1B:Exi 1C:Upi 1C:Upi 1D:Cid 1D:Cid 1E:Spare "
                                    "1E:Spare 1F:RestoreToConfiguredOh"),
        Row<IGfpChannelStatisticRx>("19:GetAlarm 1A:GetError 1B:GetCounter"),
        Row<IGfpFAdapterStatisticRx>("19:GetCounter"),
        Row<IGfpChannelStatisticTx>("19:GetCounter"),
        Row<IGfpOhStatisticRx>("19:Pli 1A:CHec 1B:Pti 1C:Pfi 1D:Exi 1E:Upi 1F:THec 20:Cid 21:Spare 22:EHec"),
    };
    for (const InterfaceRow& row : rows) CheckInterface(row);
}

// A description's DISPIDs are checked when it is compiled: a get and a put
// of one property share one, nothing else may.
TEST(InterfaceConformanceTest, TwoRowsWithOneDispidAreRefused) {
    constexpr LayerDispid kShared[] = {{0x19, "Trace", LayerInvoke::Get}, {0x19, "Trace", LayerInvoke::Put}};
    constexpr LayerDispid kClash[] = {{0x19, "Trace", LayerInvoke::Get}, {0x19, "GetOhByte", LayerInvoke::Method}};
    constexpr LayerDispid kTwice[] = {{0x19, "Trace", LayerInvoke::Get}, {0x19, "Trace", LayerInvoke::Get}};
    static_assert(CheckLayerDispids(kShared));
    static_assert(!CheckLayerDispids(kClash));
    static_assert(!CheckLayerDispids(kTwice));
}

}  // namespace
