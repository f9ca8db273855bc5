// One suite over every layer description: a row per description gives the
// keys its COM objects take under the mount path and the state each shows
// once mounted; a row per interface gives its DISPIDs and names as the
// system's clients know them; every put and method of every description
// is called with the module's acknowledgements withheld, and with values
// it refuses. A new layer is covered by adding its rows.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/object_model/tests/client_calls.h"
#include "instruments/transport/object_model/pirrow_type_library.h"
#include "instruments/transport/layers/common/tests/sample_layer.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_fg_lp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_lp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_fg_tu3_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"
#include "instruments/transport/layers/physical/sdt/test_app_sdt_rx_host.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_rx_host.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_tx_host.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_rx_host.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_tx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"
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
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/tests/vcg_fixture.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_flood.h"
#include "platform/win/debug_output.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

using namespace state_codes;

// One expected COM object: the key is relative, since Find and FindDispatch put kConformancePath
// in front of it, and the state is compared with what GetObjectState gives after a cast to the
// same unsigned type.
struct KeyState {
    const char* key;
    std::uint32_t state;
};
// Members of a group host: a member's maker, given the group and its
// number, and the position on the line of each member made.
struct GroupMembers {
    // The group is handed in because a member's constructor takes its parent by pointer; the rows
    // for a member alone pass nullptr there instead.
    std::function<std::unique_ptr<ApfTestApplication>(ApfSubApplication& group, int n)> make;
    // The length of this list decides how many members Mounted makes, and member n takes entry n -
    // 1. With {5, 2}, member 1 sits at position 5 and member 2 at position 2.
    std::vector<int> positions;
};
// One case of the parameterised suite. It holds a factory, not a host, because each check builds
// hosts of its own and the teardown check builds a fresh one in each round.
struct DescriptionRow {
    // This also becomes the suffix of the GoogleTest case name, so it must be unique in the table
    // and use just letters, digits and underscores.
    const char* name;
    // Returns a new host that is neither joined nor mounted; Mounted does those steps, and the
    // caller owns the result.
    std::function<std::unique_ptr<ApfTestApplication>()> make;
    // At Mapping 5 (one timeslot), Standard 3.
    std::vector<KeyState> mounted;
    // Member n (from 1) is mounted at "Vc4[@id='n']/" below the host.
    GroupMembers members{};
};

// Members of the group's direction, numbered from `number`.
template <class Member>
GroupMembers MembersAt(const char* prefix, std::uint32_t number, std::vector<int> positions) {
    // The closure copies the prefix pointer, not its text, so the prefix must outlive the row; the
    // string literals in the table do.
    return {[=](ApfSubApplication& group, int n) -> std::unique_ptr<ApfTestApplication> {
                // Both the name and the number are built from n: prefix "VcgMemberTx_" with number
                // 120 makes member 1 "VcgMemberTx_1" with 121 and member 2 "VcgMemberTx_2" with
                // 122.
                return std::make_unique<Member>(
                    ApfIdentifier(prefix + std::to_string(n), number + static_cast<std::uint32_t>(n)), &group);
            },
            std::move(positions)};
}

// Serves hosts that can be default constructed, so their identity comes from the constructor's own
// default, such as "SdhRsTx" and 28 for TestAppRsTxHost. A host that needs another identity uses
// SecondReceiver or a lambda of its own.
template <class Host>
std::function<std::unique_ptr<ApfTestApplication>()> Maker() {
    // The lambda captures nothing and makes a new host on each call, so hosts of different checks
    // or rounds do not share an object.
    return [] { return std::make_unique<Host>(); };
}

// The regenerator section receiver's parts with one changed.
template <class Change>
constexpr std::array<LayerPart, 4> RsRxPartsWith(Change change) {
    // The parts are copied one by one into an array, so the change touches the copy and leaves
    // rs_rx::kParts as it is. The four entries are listed by hand: the array's size and this list
    // must follow if the receiver's parts change in number.
    std::array<LayerPart, 4> parts{rs_rx::kParts[0], rs_rx::kParts[1], rs_rx::kParts[2], rs_rx::kParts[3]};
    // The change works on the array in place during constant evaluation, so what it does must be
    // allowed in a constexpr function.
    change(parts);
    return parts;
}
// A receiver whose statistics record is named apart from its Part.
constexpr auto kMisnamedParts = RsRxPartsWith([](auto& parts) { parts[1].name = "RsStatistics"; });
// Role order and join orders are taken over from the real receiver, so the changed name is the
// single difference the suite can stumble on.
constexpr LayerDescription kMisnamed{kMisnamedParts, rs_rx::kRoleOrder, nullptr, rs_rx::kLayer.orders};
// The compile-time check accepts the misnamed part. It therefore takes the mounted keys, compared
// at run time, to notice the difference, and this is what the check on broken descriptions relies
// on.
static_assert(CheckLayerParts(kMisnamed));
// Receivers whose expectations, or error performance records, have no
// controller: never reset nor evaluated, so their state is not the Part's.
constexpr auto kUncontrolledParts = RsRxPartsWith([](auto& parts) { parts[0].make_control = nullptr; });
// The part keeps its record and its COM object, so its key is still entered at mount; what differs
// is the state the object shows, because no controller sets it.
constexpr LayerDescription kUncontrolled{kUncontrolledParts, rs_rx::kRoleOrder, nullptr, rs_rx::kLayer.orders};
// Here the part is chosen by its enumerator, so this line keeps its meaning if the parts are
// reordered, while the uses of index 0 and 1 above depend on the order in rs_rx::kParts.
constexpr auto kEpmsUncontrolledParts = RsRxPartsWith([](auto& parts) { parts[rs_rx::Epms].make_control = nullptr; });
// As with the other two, everything but the parts comes from the real receiver, so a failure
// points at the missing controller.
constexpr LayerDescription kEpmsUncontrolled{kEpmsUncontrolledParts, rs_rx::kRoleOrder, nullptr,
                                             rs_rx::kLayer.orders};
// The description is a template argument by reference, so it must be an object with static
// storage, as the constexpr descriptions above are. Each of them then gives a distinct class that
// Maker can default construct.
template <const LayerDescription& Layer>
class BrokenRsRx : public SectionApplication<ApfTestApplicationRx> {
public:
    // The identity is the same for every broken variant, so the variants differ from one another
    // in their description alone.
    BrokenRsRx() : SectionApplication(Layer, ApfIdentifier("SdhRsRx", 26)) {}
};

// Shared by the row of the real receiver and by the three broken ones. The real row proves that
// these expectations hold, so a failure of a broken variant comes from its description and not
// from the list.
const std::vector<KeyState> kRsRxKeys{{"RsInjection", ED},
                                      {"RsStatistic", PE},
                                      {"RsOhStatistic[@timeslot='1']", PE},
                                      {"RsEpmsStatistic[@std='G829Ism'][@end='near']", PE}};

// A PDH receiver: its two records and the error performance of G.826 and M.2100 in service.
const std::vector<KeyState> kPdhRxKeys{{"Configuration", ED},
                                       {"Statistic", PE},
                                       {"EpmsStatistic[@std='G826Ism'][@end='near']", PE},
                                       {"EpmsStatistic[@std='G826Ism'][@end='far']", PE},
                                       {"EpmsStatistic[@std='M2100Ism'][@end='near']", PE},
                                       {"EpmsStatistic[@std='M2100Ism'][@end='far']", PE}};
// A second PDH receiver outside the dual-receive test mode.
const std::vector<KeyState> kPdhSecondRxKeys{{"Configuration", U},
                                             {"Statistic", U},
                                             {"EpmsStatistic[@std='G826Ism'][@end='near']", U},
                                             {"EpmsStatistic[@std='G826Ism'][@end='far']", U},
                                             {"EpmsStatistic[@std='M2100Ism'][@end='near']", U},
                                             {"EpmsStatistic[@std='M2100Ism'][@end='far']", U}};
// For receivers whose identifier must be spelled out: unlike Maker, it passes a name, a number and
// a third argument of 1 instead of using the host's default identity.
template <class Host>
std::function<std::unique_ptr<ApfTestApplication>()> SecondReceiver(const char* name, std::uint32_t number) {
    // The name is captured as a pointer and read at each call, so it must be a literal or live as
    // long as the table.
    return [=] { return std::make_unique<Host>(ApfIdentifier(name, number, 1)); };
}

// A pattern receiver: its two records and the error performance of G.821 and M.2100 out of service.
const std::vector<KeyState> kPatternRxKeys{{"Configuration", ED},
                                           {"Statistic", PE},
                                           {"EpmsStatistic[@std='G821'][@end='near']", PE},
                                           {"EpmsStatistic[@std='M2100Oosm'][@end='near']", PE}};

// Each row is run through all four parameterised tests below. A row with no keys, such as SmplTx,
// is still made, joined, mounted and torn down, but the loops over its keys have nothing to
// compare. Listing a key therefore adds it to the state check, the teardown race and both change
// checks at once.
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
    {"SdhTu3Rx",
     Maker<TestAppTu3RxHost>(),
     {{"Injection", ED}, {"Statistic", PE}, {"OhStatistic", PE}, {"EpmsStatistic[@std='G828Ism'][@end='far']", PE}}},
    {"SdhTu3FGTx", Maker<TestAppFgTu3TxHost>(), {{"Injection", ED}, {"OhInjection", ED}}},
    {"SdhHpRx",
     Maker<TestAppHpRxHost>(),
     {{"Injection", ED},
      {"Statistic", PE},
      {"OhStatistic", PE},
      {"PtrAdjStatistic", PE},
      {"EpmsStatistic[@std='G828Ism'][@end='near']", PE},
      {"EpmsStatistic[@std='M2101Ism'][@end='far']", PE}}},
    {"SdhHpFGTx",
     Maker<TestAppFgHpTxHost>(),
     {{"Injection", ED}, {"OhInjection", ED}, {"PtrAdjInjection", ED}, {"PtrAdjStatistic", PE}}},
    {"SdhLpFGTx", Maker<TestAppFgLpTxHost>(), {{"Injection", ED}, {"OhInjection", ED}}},
    {"SdhLpRx",
     Maker<TestAppLpRxHost>(),
     {{"Injection", ED},
      {"Statistic", PE},
      {"OhStatistic", PE},
      {"EpmsStatistic[@std='G828Ism'][@end='near']", PE},
      {"EpmsStatistic[@std='G828Ism'][@end='far']", PE},
      {"EpmsStatistic[@std='M2101Ism'][@end='near']", PE},
      {"EpmsStatistic[@std='M2101Ism'][@end='far']", PE}}},
    {"SdtRx_1", Maker<TestAppSdtRxHost>(), {{"SdtConfiguration", U}, {"SdtStatistic", U}, {"SdtInjection", ED}}},
    {"E3OhTx", Maker<TestAppE3TxHost>(), {{"Configuration", ED}, {"Injection", ED}}},
    {"E3OhRx", Maker<TestAppE3RxHost>(), kPdhRxKeys},
    {"E2OhTx", Maker<TestAppE2TxHost>(), {{"Configuration", ED}, {"Injection", ED}}},
    {"E2OhRx", Maker<TestAppE2RxHost>(), kPdhRxKeys},
    {"Ds3OhTx", Maker<TestAppDs3TxHost>(), {{"Configuration", ED}, {"Injection", ED}}},
    {"Ds3OhRx", Maker<TestAppDs3RxHost>(), kPdhRxKeys},
    {"Ds3OhRx2", SecondReceiver<TestAppDs3RxHost>("Ds3OhRx2", 13), kPdhSecondRxKeys},
    {"E4OhTx", Maker<TestAppE4TxHost>(), {{"Configuration", ED}, {"Injection", ED}}},
    {"E4OhRx", Maker<TestAppE4RxHost>(), kPdhRxKeys},
    {"E1OhTx", Maker<TestAppE1TxHost>(), {{"Configuration", ED}, {"Injection", ED}}},
    {"E1OhRx", Maker<TestAppE1RxHost>(), kPdhRxKeys},
    {"E1OhRx2", SecondReceiver<TestAppE1RxHost>("E1OhRx2", 3), kPdhSecondRxKeys},
    {"Ds1OhTx", Maker<TestAppDs1TxHost>(), {{"Configuration", ED}, {"Injection", ED}}},
    {"Ds1OhRx", Maker<TestAppDs1RxHost>(), kPdhRxKeys},
    {"Ds1OhRx2", SecondReceiver<TestAppDs1RxHost>("Ds1OhRx2", 8), kPdhSecondRxKeys},
    {"ExternalEthernetRx", Maker<TestAppExternalEthernetRxHost>(), {{"Configuration", ED}, {"Statistic", PE}}},
    {"ExternalEthernetTx", Maker<TestAppExternalEthernetTxHost>(), {{"Configuration", ED}, {"Statistic", PE}}},
    {"ElecConTxBantam1",
     Maker<TestAppElecConnTxHost>(),
     {{"Configuration", ED}, {"Injection", ED}, {"Statistic", PE}}},
    {"ElecConRxBantam1", Maker<TestAppElecConnRxHost>(), {{"Configuration", ED}, {"Statistic", PE}}},
    {"OptConTx", Maker<TestAppOpcTxHost>(), {{"Statistic", PE}, {"Configuration", ED}, {"Injection", ED}}},
    {"OptConRx", Maker<TestAppOpcRxHost>(), {{"Statistic", PE}}},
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
    {"VcgTx", Maker<TestAppVcgTxHost>(), {{"Configuration", ED}, {"Injection", ED}}},
    {"VcgRx", Maker<TestAppVcgRxHost>(), {{"Configuration", ED}, {"Statistic", PE}, {"Injection", ED}}},
    // Groups with members at positions 5 and 2, whose calls reach the
    // group's sequence table and each member's record.
    {"VcgTxWithMembers",
     Maker<TestAppVcgTxHost>(),
     {{"Injection", ED}, {"Vc4[@id='1']/VcatInjection", ED}, {"Vc4[@id='2']/VcatInjection", ED}},
     MembersAt<TestAppVcgMemberTxHost>("VcgMemberTx_", 120, {5, 2})},
    {"VcgRxWithMembers",
     Maker<TestAppVcgRxHost>(),
     {{"Injection", ED}, {"Vc4[@id='1']/VcatInjection", ED}, {"Vc4[@id='2']/VcatInjection", ED}},
     MembersAt<TestAppVcgMemberRxHost>("VcgMemberRx_", 121, {5, 2})},
    // A member alone, with no group made.
    {"VcgMemberTx_1",
     [] { return std::make_unique<TestAppVcgMemberTxHost>(ApfIdentifier("VcgMemberTx_1", 119), nullptr); },
     {{"VcatInjection", ED}}},
    {"VcgMemberRx_1",
     [] { return std::make_unique<TestAppVcgMemberRxHost>(ApfIdentifier("VcgMemberRx_1", 120), nullptr); },
     {{"VcatStatistic", PE}, {"VcatInjection", ED}}},
    {"PtrnSdhTx_1", Maker<TestAppPatternTxHost>(), {{"Configuration", ED}, {"Injection", ED}}},
    {"PtrnSdhRx_1", Maker<TestAppPatternRxHost>(), kPatternRxKeys},
    // A second receiver outside the dual-receive mode.
    {"PtrnDs1E1Rx_2",
     [] { return std::make_unique<TestAppPatternRxHost>(ApfIdentifier("PtrnDs1E1Rx_2", 84, 1)); },
     {{"Configuration", U}, {"Statistic", U}}},
    {"GfpFAdapterTx", Maker<TestAppGfpFAdapterTxHost>(), {{"Configuration", U}, {"Statistic", U}}},
};

// The trailing slash is part of the contract: keys and member steps such as "Vc4[@id='1']/" are
// appended directly. Every host uses this same path, which works because a check has its own
// interface manager and takes one host down before it mounts the next.
const std::string kConformancePath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm1/";

// A description's host made, owned as the test tree owns it, joined at
// Mapping 5 and Standard 3 and mounted; and torn down as the server does.
class ConformanceFixture : public ControllerTest {
public:
    // A false `over_peer` is the default; the checks that flood or withhold answers pass true,
    // because they need the module peer.
    explicit ConformanceFixture(bool over_peer = false) : ControllerTest(over_peer) {
        // The mount enters its objects in the application's manager, and the lookups below read
        // `interfaces`; setting one as the other here, before a host is mounted, is what makes the
        // keys visible to the checks.
        application.SetInterfaceManager(&interfaces);
    }

protected:
    // Brings a row's host to the state a client would meet it in. The order matters: the layer is
    // made first, the line's parameters are set next, then the host joins and is mounted, and its
    // members follow once the group is in place. The caller must pass the result to TearDown, or
    // to Unmount and Destroy.
    std::unique_ptr<ApfTestApplication> Mounted(const DescriptionRow& row) {
        std::unique_ptr<ApfTestApplication> host = row.make();
        Made(*host);
        // Mapping and standard are set before the join, so the controllers see them from their
        // first evaluation; the states listed in the table hold for these two values.
        host->GetAppParam()->SetMapping(5);
        host->GetAppParam()->SetStandard(3);
        host->JoinTestStructure(&handler);
        host->Mount(kConformancePath, 0);
        // Under the database's lock, as the test tree adds members: the
        // module's messages are applied under it meanwhile.
        DbAccessKey key(&application.manager);
        // Members count from 1 while the positions count from 0, hence the + 1. A row without
        // members skips the loop and leaves members_ empty.
        for (std::size_t at = 0; at < row.members.positions.size(); ++at)
            AddMember(*host, row.members, static_cast<int>(at) + 1);
        // The lock taken above is released as the function returns, so it covers the adding of
        // members and not the checks that follow.
        return host;
    }
    // The member made, joined, mounted and added to the group as the test
    // tree adds one.
    void AddMember(ApfTestApplication& host, const GroupMembers& members, int n) {
        // The cast to a reference throws std::bad_cast when a row gives members to a host that is
        // no group, so such a row fails at once instead of running without its members.
        auto& group = dynamic_cast<VcgGroupApplication&>(host);
        // The entry is held through a pointer, so `placed` and its path keep their address when
        // the vector grows for the next member. The group is given the path by reference below.
        auto& placed = *members_.emplace_back(std::make_unique<Member>());
        placed.application = members.make(group, n);
        ApfTestApplication& member = *placed.application;
        Made(member);
        // For n = 2 this gives kConformancePath followed by "Vc4[@id='2']/", which is why the
        // table writes a member's keys as "Vc4[@id='2']/VcatInjection".
        const std::string path = kConformancePath + "Vc4[@id='" + std::to_string(n) + "']/";
        // An unchecked cast: the makers used in a row's members must build applications whose
        // parameters are a DbVcgMemberAppParam.
        auto& parameters = static_cast<DbVcgMemberAppParam&>(*member.GetAppParam());
        // The path is kept in the member's own parameters because Remount reads it back from there
        // to mount the member in the same place again.
        parameters.SetDataPath(path);
        // Only the first of the four position values is used. In the rows with {5, 2}, member 1
        // gets {5, 0, 0, 0} and member 2 gets {2, 0, 0, 0}, so the order of numbers differs from
        // the order on the line.
        parameters.SetPosition({members.positions[static_cast<std::size_t>(n) - 1], 0, 0, 0});
        // Mapping and member type carry the same value here, and the group is given that value
        // again below; keep the three in step when changing one.
        parameters.SetMapping(13);
        parameters.SetVcgMemberType(13);
        // The member joins after its parameters are complete, as the host does in Mounted, and is
        // mounted before the group learns of it.
        member.JoinTestStructure(&handler);
        member.Mount(path, 0);
        // From here on the group knows the member through `placed.path`. The same path object is
        // used for the signal label and is attached to the member last, so it must stay alive
        // until the group has been destroyed; Destroy clears members_ after its other steps for
        // that reason.
        group.GetGroup().AddMember(member, placed.path);
        group.GetGroup().SetVcgMemberType(13);
        group.SetMemberSignalLabel(placed.path, &handler);
        placed.path.AttachVcgMember(member);
    }
    // Used for hosts and members alike, before either joins.
    void Made(ApfTestApplication& host) {
        // The layer is made before the lists are walked, so the loop sees what MakeLayer has set
        // up, including owners it may have registered.
        layer_testing::MakeLayer(host, application, owner);
        // Statistics are left out: the loop covers the injection and configuration records and
        // registers the fixture's owner just where a record has none, so an owner that is already
        // there is kept.
        for (const auto* records : {&host.GetInjectionObjects(), &host.GetConfigurationObjects()})
            for (DbObject* record : *records)
                if (!record->GetOwner()) record->RegisterOwner(&owner);
    }
    // The host and its members, as the server ends: controllers, then COM
    // objects, then records.
    void TearDown(ApfTestApplication& host) {
        // The two halves are separate functions because LayerConformance looks at the keys after
        // the unmount and at the held objects after the destruction.
        Unmount(host);
        Destroy(host);
    }
    // Takes the keys out of the interface manager but leaves controllers, COM objects and records
    // in being, so Remount can follow.
    void Unmount(ApfTestApplication& host) {
        for (ApfTestApplication* each : With(host)) each->Unmount();
    }
    // The group is mounted before its members, as in the first mount. A member goes back to the
    // data path stored by AddMember, not to a path worked out again here.
    void Remount(ApfTestApplication& host) {
        host.Mount(kConformancePath, 0);
        for (auto& member : members_)
            member->application->Mount(member->application->GetAppParam()->GetDataPath(), 0);
    }
    // Expects the host to be unmounted. It leaves the host object itself to the caller, who holds
    // the unique_ptr, but destroys the members.
    void Destroy(ApfTestApplication& host) {
        // The pointers are collected once, so the phases below walk the same applications in the
        // same order, host first.
        const std::vector<ApfTestApplication*> all = With(host);
        // Each phase runs over the group and its members before the next begins. Done per
        // application instead, the host's records would go while a member's controllers were still
        // there.
        for (ApfTestApplication* each : all) each->LeaveTestStructure();
        for (ApfTestApplication* each : all) each->DestroyControllers();
        for (ApfTestApplication* each : all) each->DestroyComObjects();
        for (ApfTestApplication* each : all) each->DestroyDbObjects();
        // This comes last because `all` points into these entries. It also empties the list for
        // the next round, whose members are numbered from 1 again.
        members_.clear();
    }
    // The pointers are borrowed: they hold good until members_ is cleared or the caller drops the
    // host.
    std::vector<ApfTestApplication*> With(ApfTestApplication& host) const {
        // The host is placed first and the members follow in the order they were added; a host
        // without members yields a list of one.
        std::vector<ApfTestApplication*> all{&host};
        for (auto& member : members_) all.push_back(member->application.get());
        return all;
    }
    // The host's records with its members' and, for a group, its sequence
    // table, which no record carries.
    std::vector<DbObject*> MembersRecords() const {
        // Gathers just the members' injection records; RecordsOf puts the host's own lists around
        // them.
        std::vector<DbObject*> records;
        for (auto& member : members_)
            records.insert(records.end(), member->application->GetInjectionObjects().begin(),
                           member->application->GetInjectionObjects().end());
        return records;
    }
    // Turns the group's sequence table into text that can be compared before and after a call. An
    // entry named X with indicator 3 reads "X=3," when its status is valid and "X=3!," when it is
    // not, so a change of either the number or the validity shows.
    static std::string TableOf(ApfTestApplication& host) {
        std::string text;
        // A host that is no group gives an empty text both times, so the comparison in
        // CheckWithheld holds for it without a special case.
        const auto* group = dynamic_cast<VcgGroupApplication*>(&host);
        if (!group) return text;
        for (const DbObject* record : host.GetInjectionObjects()) {
            // The table sits in one kind of injection record; the others in the list are passed
            // over.
            const auto* injection = dynamic_cast<const DbVcgGroupInjection*>(record);
            if (!injection) continue;
            // The entries come in the order in which the table itself is walked, so two texts are
            // equal only if the names, numbers and marks all agree.
            for (const auto& [name, entry] : injection->Table().Records())
                text += name + "=" + std::to_string(entry.SequenceIndicator) + (entry.ValidSqStatus ? "," : "!,");
        }
        return text;
    }
    // The answer of GetInterface is not looked at: a key that is missing shows as a null pointer,
    // which callers test. A found object is released when the returned pointer goes, so keeping it
    // is how a check plays a client that holds on.
    CComPtr<IDispatch> FindDispatch(const std::string& key) {
        CComPtr<IDispatch> found;
        interfaces.GetInterface(kConformancePath + key, &found.p);
        return found;
    }
    // Null both when the key is missing and when the object does not answer IBaseObject, the
    // interface that gives the state.
    CComPtr<IBaseObject> Find(const std::string& key) {
        CComPtr<IDispatch> found = FindDispatch(key);
        CComPtr<IBaseObject> object;
        if (found) found->QueryInterface(IBaseObject::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }
    // A member of an interface that an object answers, and that interface.
    struct Answered {
        // This pointer is the result of the QueryInterface for this very interface. Calling
        // through it matters, since DISPIDs repeat between interfaces: 19 is GetOhByte in one and
        // GetAlarm in another.
        CComPtr<IDispatch> object;
        std::string_view interface_name;
        // Borrowed, like the name above, from the type library's description, while the object is
        // held by a counted reference.
        const quor::com::Member* member;
    };
    // The members `chosen` of each interface of the type library that the
    // object answers.
    template <class Chosen>
    static std::vector<Answered> MembersOf(IDispatch& object, Chosen&& chosen) {
        // The members come in the order of the library's interfaces and then of each table. That
        // order is the same for every object of a class, which lets TeardownConformance pair the
        // answers of one host with the gets of another by index.
        std::vector<Answered> members;
        // Asking for each described interface in turn means the checks need no list of what an
        // object implements; a new interface is covered once the library describes it.
        for (const auto& described : quor::transport::PirrowTypeLibrary().interfaces) {
            // Interfaces without a dispatch table cannot be called through Invoke, and IDispatch
            // itself has none of the members under test.
            if (!described.dispatch || described.iid == IDispatch::iid) continue;
            CComPtr<IDispatch> answered;
            if (FAILED(object.QueryInterface(described.iid, reinterpret_cast<void**>(&answered.p))) || !answered)
                continue;
            // The predicate picks by kind and name. A property that can be read and written stands
            // in the table twice, once as a get and once as a put, so each side is chosen on its
            // own.
            for (const quor::com::Member& member : described.dispatch->members())
                if (chosen(member)) members.push_back({answered, described.name, &member});
        }
        return members;
    }
    // Sets an argument of the parameter type `vt` (a VARIANT parameter
    // takes a long) to a value of its own.
    using Fill = std::function<void(VARIANT& argument, VARTYPE vt)>;
    // The member called through IDispatch with its arguments filled by
    // `fill`, the get's or method's result kept in `result` when given.
    static HRESULT CallWith(const Answered& answered, const Fill& fill, VARIANT* result = nullptr) {
        // The one place where the checks call into an object. Arguments are built from the
        // member's description, so no check needs to know a signature, and the answer of Invoke is
        // passed on unjudged.
        const quor::com::Member& member = *answered.member;
        // The vector starts its elements zeroed, so a fill that does nothing leaves 0, false or a
        // null string under the right type.
        std::vector<VARIANT> arguments(member.argument_count());
        // IDispatch takes its arguments in reverse. With three parameters, arguments[0] is
        // described by params()[2], arguments[1] by params()[1] and arguments[2] by params()[0].
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            // Arguments go last first.
            const VARTYPE vt = member.params()[arguments.size() - 1 - i].vt;
            // The type is set before the fill runs, and the fill is told the type actually chosen,
            // so for a VARIANT parameter it sees VT_I4 and writes a long.
            VariantInit(&arguments[i]);
            V_VT(&arguments[i]) = vt == VT_VARIANT ? static_cast<VARTYPE>(VT_I4) : vt;
            fill(arguments[i], V_VT(&arguments[i]));
        }
        // A property put must name its value argument DISPID_PROPERTYPUT in the call; other kinds
        // pass no named arguments. The variable has to live until Invoke returns, because `params`
        // points at it.
        DISPID put = DISPID_PROPERTYPUT;
        const bool putting = member.kind() == quor::com::MemberKind::put;
        DISPPARAMS params{arguments.data(), putting ? &put : nullptr, static_cast<UINT>(arguments.size()),
                          putting ? 1u : 0u};
        // Initialised before the call, so that reading or clearing it is well defined even when
        // Invoke fails without writing to it.
        VARIANT answer_value;
        VariantInit(&answer_value);
        // The kind is passed on as the Invoke flag by a plain cast, so the values of MemberKind
        // have to be those of the DISPATCH_ flags.
        const HRESULT answer = answered.object->Invoke(member.id(), IID_NULL, 0, static_cast<WORD>(member.kind()),
                                                       &params, &answer_value, nullptr, nullptr);
        // Frees the strings the fill allocated. The callee must not have kept them, which is the
        // usual rule for input arguments.
        for (VARIANT& argument : arguments) VariantClear(&argument);
        // With `result` given, the caller takes over the value and has to clear it, as Read does;
        // otherwise it is cleared here so that a returned string does not leak.
        if (result) *result = answer_value;
        else VariantClear(&answer_value);
        return answer;
    }
    // The member called with an argument of each of its types at its empty value.
    static HRESULT Call(const Answered& answered) {
        // The fill leaves the zeroed arguments alone, and the result is dropped: callers of this
        // form look at the HRESULT and nothing else.
        return CallWith(answered, [](VARIANT&, VARTYPE) {});
    }
    // GoogleTest's Test class leaves this function pure. The fixtures here are constructed inside
    // the parameterised tests and driven through their Check functions, so it needs a body but
    // does no work.
    void TestBody() override {}

    // Owned by the fixture, so the keys of one check cannot be found by another.
    quor::transport::ComInterfaceManager interfaces;

private:
    // Keeps a member together with the path it has in the group. Members are destroyed in reverse
    // order of declaration, so the path goes before the application attached to it.
    struct Member {
        std::unique_ptr<ApfTestApplication> application;
        vcg_testing::PathHost path;
    };
    // Filled by AddMember and emptied by Destroy; in between, its entries number the members,
    // entry 0 being member 1.
    std::vector<std::unique_ptr<Member>> members_;
};

// Follows one host through its life: mounted twice, looked up by key, unmounted, destroyed, and
// then called through the objects a client still holds. Its failures begin with the row's name and
// the key, which the check on broken descriptions searches for.
class LayerConformance : public ConformanceFixture {
public:
    // Joined and mounted, mounted again after an unmount; then unmounted.
    void Check(const DescriptionRow& row) {
        // With a wait of 0 a request does not hold the test up for an answer; nothing in this
        // check depends on one.
        application.manager.SetAnswerWait(0);
        std::unique_ptr<ApfTestApplication> host = Mounted(row);
        // The states are read after a second mount, not the first, so a key or state that an
        // unmount leaves wrong is found as well.
        Unmount(*host);
        Remount(*host);
        for (const KeyState& expected : row.mounted) {
            // These are expectations, not assertions, so one missing key does not hide the rest of
            // the row.
            CComPtr<IBaseObject> object = Find(expected.key);
            EXPECT_TRUE(object) << row.name << ": " << expected.key;
            // Starts at zero, so a missing object compares a defined value with the expected state
            // instead of an uninitialised one.
            EObjectState state{};
            if (object) object->GetObjectState(&state);
            EXPECT_EQ(static_cast<std::uint32_t>(state), expected.state) << row.name << ": " << expected.key;
        }
        // The references are taken while the keys can still be found. After the unmount below, a
        // lookup would give null and there would be nothing left to call.
        std::vector<std::pair<const char*, CComPtr<IDispatch>>> held;
        for (const KeyState& expected : row.mounted) held.emplace_back(expected.key, FindDispatch(expected.key));
        Unmount(*host);
        // The objects in `held` are still alive at this point, so this shows that the unmount
        // takes out the key itself and does not wait for the last reference to go.
        for (const KeyState& expected : row.mounted)
            EXPECT_FALSE(Find(expected.key)) << row.name << ": " << expected.key << " left after unmount";
        // The records are destroyed before the calls that follow, which is the situation in which
        // E_POINTER is due.
        Destroy(*host);
        // A key that was missing has been reported already, so it is skipped here instead of being
        // dereferenced.
        for (const auto& [key, object] : held)
            if (object) EveryMemberAnswersEPointer(*object, std::string(row.name) + ": " + key);
    }

    // A client still holding an object after its host went: each member of
    // each interface it answers, called with arguments of the right types,
    // finds no record and answers E_POINTER.
    static void EveryMemberAnswersEPointer(IDispatch& object, const std::string& what) {
        // The predicate accepts gets, puts and methods alike, as none of them may reach a record
        // after the host has gone.
        const std::vector<Answered> members = MembersOf(object, [](const quor::com::Member&) { return true; });
        // Call uses arguments of the described types, so the answer comes from the member itself
        // and not from a mismatch of types.
        for (const Answered& answered : members)
            EXPECT_EQ(Call(answered), E_POINTER) << what << ": " << answered.interface_name << "."
                                                 << answered.member->name();
        // An object that answers none of the described interfaces would pass the loop without a
        // single call; this makes that a failure.
        EXPECT_FALSE(members.empty()) << what;
    }
};

// Rounds, bounded in time, of a host torn down while the module floods
// each of its statistics records and a client thread per mounted object
// calls each of its gets in turn: every call answers as that get did
// before the teardown, or E_POINTER.
class TeardownConformance : public ConformanceFixture {
public:
    // The flood sends through the module peer, so this fixture is set up over one.
    TeardownConformance() : ConformanceFixture(true) {}

    // Works in two stages. A first host shows what each get answers while bound and which
    // statistics the module would send; then rounds of new hosts are torn down under that flood
    // with clients calling. Any answer other than the bound one or E_POINTER fails the round.
    void Check(const DescriptionRow& row) {
        std::vector<section_testing::Sent> records;
        std::unique_ptr<ApfTestApplication> first = Mounted(row);
        // Collected while the first host's records exist. The flood that uses them starts after
        // that host has been destroyed and runs on against the hosts of the later rounds.
        for (DbBaseStatistic* record : first->GetStatisticObjects()) records.push_back(section_testing::SentBy(*record));
        // Each get's answer while its object is bound, the same in every
        // round. The module answers none of the gets' requests for their
        // records, so these are asked without a wait.
        application.manager.SetAnswerWait(0);
        std::vector<std::vector<HRESULT>> bound;
        for (const KeyState& key : row.mounted) {
            CComPtr<IDispatch> object = FindDispatch(key.key);
            ASSERT_TRUE(object) << row.name << ": " << key.key;
            // One list per key, in the order of row.mounted, so bound[at] belongs to
            // row.mounted[at] in the rounds below.
            bound.push_back({});
            // The answer is noted whatever it is: a get that fails while bound, say for want of a
            // report, has that failure as its expected answer.
            for (const Answered& get : GetsOf(*object)) bound.back().push_back(Call(get));
        }
        // The first host leaves before the flood starts and before the same path is mounted again.
        TearDown(*first);
        first.reset();
        // Declared outside the loop, so the module keeps sending through mounts, calls and
        // teardowns of all the rounds and stops as Check returns.
        section_testing::Flood flood(application.platform.Peer(), std::move(records));
        // The rounds' gets wait for the module, which teardown must not wait on.
        application.manager.SetAnswerWait(100);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int round = 0;
        // The first condition ignores the clock and the second obeys it. If a round takes 2
        // seconds, round 2 still starts at 4 seconds because 2 is below kFewestRounds, and the
        // loop ends after it; quick rounds go on until 3 seconds or 200 rounds.
        for (; round < kFewestRounds || (round < kRounds && std::chrono::steady_clock::now() < end); ++round) {
            std::unique_ptr<ApfTestApplication> host = Mounted(row);
            std::vector<std::shared_ptr<Gets>> gets;
            std::vector<std::unique_ptr<com_testing::ClientCalls>> clients;
            // Each mounted object gets a client of its own, so calls to different objects of one
            // host overlap with each other and with the teardown.
            for (std::size_t at = 0; at < row.mounted.size(); ++at) {
                CComPtr<IDispatch> object = FindDispatch(row.mounted[at].key);
                ASSERT_TRUE(object) << row.name << ": " << row.mounted[at].key;
                // Pairs this round's gets with the answers noted on the first host. The pairing by
                // index is right because GetsOf walks the same library in the same order for both
                // objects.
                gets.push_back(std::make_shared<Gets>(Gets{GetsOf(*object), bound[at]}));
                // CallingEach takes its index modulo the number of gets, so an empty list must
                // stop the check here.
                ASSERT_FALSE(gets.back()->members.empty()) << row.name << ": " << row.mounted[at].key;
                clients.push_back(CallingEach(gets.back()));
            }
            // Waiting until each client has made a call ensures that the teardown meets running
            // clients and not threads that have yet to start.
            for (auto& client : clients) ASSERT_TRUE(client->WaitForCalls(1)) << row.name;
            // The clients are not stopped first; the overlap with their calls is what this check
            // is about.
            TearDown(*host);
            for (std::size_t at = 0; at < clients.size(); ++at) {
                // Asserts that the client gets to see the host gone. Without this, a get that kept
                // giving its bound answer after the teardown would go unnoticed, since that answer
                // counts as good.
                ASSERT_TRUE(clients[at]->WaitForUnbound()) << row.name << ", round " << round;
                // The client is stopped before its counts are judged, so they no longer change
                // while the message is put together.
                const com_testing::ClientCalls::Answers answers = clients[at]->Stop();
                // The text after the assertion is evaluated on failure alone, so wrong_value is
                // used as an index just when a wrong answer has set it to the place of the get at
                // fault.
                ASSERT_EQ(answers.wrong, 0u)
                    << row.name << ", round " << round << ": " << row.mounted[at].key << "."
                    << gets[at]->members[static_cast<std::size_t>(answers.wrong_value)].member->name() << " answered "
                    << std::hex << answers.wrong_answer;
            }
            quor::win::clear_trace();
        }
    }

private:
    // An object's gets (its properties' and the methods named Get...), each
    // with its answer while the object was bound, and the next to call.
    struct Gets {
        // Fixed once the client runs; the client thread and the failure message both read it.
        std::vector<Answered> members;
        // Runs parallel to `members`: entry i is the HRESULT that member i gave on the first host.
        std::vector<HRESULT> bound;
        // A plain counter without a lock, which is enough because one client thread advances it.
        // Do not share one Gets between two clients.
        std::size_t next = 0;
    };
    // Reads are found by kind or by name: AlarmType's get and the method GetAlarm are taken, while
    // SetTrace or RestoreDefaultOhBytes are not, as calling those would change records during the
    // race.
    static std::vector<Answered> GetsOf(IDispatch& object) {
        return MembersOf(object, [](const quor::com::Member& member) {
            return member.kind() == quor::com::MemberKind::get ||
                   (member.kind() == quor::com::MemberKind::method && member.name().starts_with("Get"));
        });
    }
    // A client thread calling each get in turn: an answer as it was while
    // bound is a value; any other answer but E_POINTER is wrong, its value
    // the get's place.
    static std::unique_ptr<com_testing::ClientCalls> CallingEach(std::shared_ptr<Gets> gets) {
        // The closure holds the Gets by shared pointer, so they live as long as the client may
        // call them.
        return std::make_unique<com_testing::ClientCalls>(
            [gets](LONG& value) {
                // The calls go round the list: with three gets the places are 0, 1, 2, 0, 1 and so
                // on, so a single slow or failing get does not keep the others from being tried.
                const std::size_t at = gets->next++ % gets->members.size();
                const HRESULT answer = Call(gets->members[at]);
                // Reported beside the answer, so that a wrong one can be traced back to its get by
                // name.
                value = static_cast<LONG>(at);
                // Folding an expected answer into S_FALSE lets a get that failed while bound count
                // as good when it fails in the same way again. Other answers go through as they
                // are, E_POINTER among them, which the client takes for the unbound state.
                return answer == gets->bound[at] ? S_FALSE : answer;
            },
            std::vector<LONG>{});
    }

    // Up to 200 rounds; a loaded machine stops them at the time bound,
    // after the fewest.
    static constexpr int kFewestRounds = 3, kRounds = 200;
};

// What a client's change does to a mounted host: each put and method,
// called with values of every kind, either changes what it is for and the
// module takes it, or leaves the records and the module's wire as they were.
class ChangeConformance : public ConformanceFixture {
public:
    // The two checks need different set-ups: CheckWithheld runs over the peer, whose
    // acknowledgements it holds back, and CheckRefusals runs without it.
    explicit ChangeConformance(bool over_peer) : ConformanceFixture(over_peer) {}

    // With the module's acknowledgements withheld, no put changes what its
    // get reads and no method changes a record: one that sent fails with
    // "Operation TimeOut" (0xC004040C).
    void CheckWithheld(const DescriptionRow& row) {
        // The mount itself need not wait; its outstanding answers are dealt with just below,
        // before any put is judged.
        application.manager.SetAnswerWait(0);
        std::unique_ptr<ApfTestApplication> host = Mounted(row);
        // The mount did not wait for the module's answers, which may still
        // be on their way: an answer that came late would be taken for that
        // of a put below. The peer answers in order, so once one waited-for
        // send is answered, every earlier answer has been taken too. (A row
        // with nothing mounted has nothing to check, and its placement is
        // not watched.)
        if (!row.mounted.empty()) {
            // The long wait is for this one update. It returns as soon as the answer is in, so it
            // costs little when the peer is prompt.
            application.manager.SetAnswerWait(10000);
            EXPECT_TRUE(host->GetAppParam()->Update()) << row.name << ": the mount's answers";
        }
        // From here on no completion will come, so each call that sends waits this long in vain.
        // The wait is kept short because that happens for every candidate of every put and method.
        application.manager.SetAnswerWait(5);
        // Must come after the update above has been acknowledged, or that update would itself time
        // out.
        application.platform.Peer().Withhold(ModulePeer::Completed);
        for (const KeyState& key : row.mounted) {
            CComPtr<IDispatch> object = FindDispatch(key.key);
            ASSERT_TRUE(object) << row.name << ": " << key.key;
            for (const Answered& put : PutsOf(*object)) {
                const std::string what = std::string(row.name) + ": " + key.key + "." + std::string(put.member->name());
                // A put can lack a matching get. Then there is no value to compare, but the table
                // and the answer are still checked.
                const std::optional<Answered> get = GetOf(*object, put);
                // Read once before the candidates, not once per candidate: since no put may take
                // effect, the same text has to come back after each of them.
                const std::string before = get ? Read(*get) : "";
                // Kept beside the value because a put on a group's or member's object can reach
                // the sequence table, which the get of that property does not show in full.
                const std::string table = TableOf(*host);
                // Built from the value just read, so some of the candidates are sure to differ
                // from it; writing the same value again might send nothing.
                for (const Fill& fill : Candidates(before)) {
                    // Empties what has been sent so far, so the next Take shows just what this
                    // call put on the wire.
                    application.platform.Take();
                    const HRESULT answer = CallWith(put, fill);
                    const bool sent = !application.platform.Take().empty();
                    // The get itself may send a request, which is why `sent` is settled before
                    // this read.
                    if (get) {
                        EXPECT_EQ(Read(*get), before) << what << " answered " << Hex(answer);
                    }
                    EXPECT_EQ(TableOf(*host), table) << what << " answered " << Hex(answer);
                    // A call that sent nothing may succeed or refuse as it likes, since the module
                    // had no say in it. One that did send must report the time-out; success would
                    // claim a change the module never confirmed.
                    if (sent && answer != kTimedOut)
                        ADD_FAILURE() << what << " sent unacknowledged and answered " << Hex(answer);
                }
            }
            // Methods have no get to read back, so the records as a whole stand in for the value.
            for (const Answered& method : MethodsOf(*object)) {
                const std::string what = std::string(row.name) + ": " + key.key + "." + std::string(method.member->name());
                // An empty text counts as a current value of 0, so the numbers tried are 1, -1, 1,
                // 2, 0, 10 and 0.001.
                for (const Fill& fill : Candidates("")) {
                    // Taken anew for each candidate, because an earlier call that sent nothing may
                    // have changed a record and is not held against this one. Statistics are left
                    // out here.
                    const std::string before = RecordsOf(*host, false);
                    application.platform.Take();
                    const HRESULT answer = CallWith(method, fill);
                    // A method that sent nothing is not judged in this check; CheckRefusals looks
                    // at those that fail.
                    if (application.platform.Take().empty()) continue;
                    EXPECT_EQ(answer, kTimedOut) << what << " sent unacknowledged";
                    EXPECT_EQ(RecordsOf(*host, false), before) << what << " answered " << Hex(answer);
                }
            }
        }
        // With the completions still held back, a teardown that waited for answers would wait for
        // nothing; a wait of 0 avoids that.
        application.manager.SetAnswerWait(0);
        TearDown(*host);
    }

    // Every put and method refused leaves the host's records and the
    // module's wire untouched.
    void CheckRefusals(const DescriptionRow& row) {
        // Nothing here depends on an acknowledgement: a refusal has to come before anything is
        // sent.
        application.manager.SetAnswerWait(0);
        std::unique_ptr<ApfTestApplication> host = Mounted(row);
        for (const KeyState& key : row.mounted) {
            CComPtr<IDispatch> object = FindDispatch(key.key);
            ASSERT_TRUE(object) << row.name << ": " << key.key;
            // Puts and methods share this loop because the rule is the same for both: a failure
            // must leave no trace.
            for (const Answered& call : ChangesOf(*object)) {
                for (const Fill& fill : kOddValues) {
                    // Taken before each call, since a value that was accepted in an earlier pass
                    // may have changed the records rightly.
                    const std::string before = RecordsOf(*host);
                    // Discards what earlier calls or the serialisation left, so that `sent`
                    // belongs to the next call alone.
                    application.platform.Take();
                    const HRESULT answer = CallWith(call, fill);
                    const std::vector<std::string> sent = application.platform.Take();
                    // Accepting an odd value is no failure here; some members have a range that
                    // admits it. The check concerns calls that say no.
                    if (SUCCEEDED(answer)) continue;
                    const std::string what = std::string(row.name) + ": " + key.key + "." +
                                             std::string(call.member->name()) + " refused with " + Hex(answer);
                    // sent.front() is reached just when the expectation fails, and then the list
                    // has at least one entry.
                    EXPECT_TRUE(sent.empty()) << what << " sent " << sent.front();
                    // Compares the serialised bytes of the records, statistics included, so a
                    // half-done change is found even in a field that no get shows.
                    EXPECT_EQ(RecordsOf(*host), before) << what << " changed a record";
                }
            }
        }
        TearDown(*host);
    }

private:
    // The literal is larger than a signed 32-bit HRESULT can hold, hence the cast. Its top bit is
    // set, so FAILED is true for it.
    static constexpr HRESULT kTimedOut = static_cast<HRESULT>(0xC004040C);

    // Shows the bits as they are usually quoted: E_POINTER comes out as 80004003 and S_OK as 0.
    static std::string Hex(HRESULT value) {
        std::ostringstream text;
        text << std::hex << static_cast<unsigned>(value);
        return text.str();
    }
    // The puts alone, because CheckWithheld treats them differently from methods: a put can be
    // compared through its get.
    static std::vector<Answered> PutsOf(IDispatch& object) {
        return MembersOf(object, [](const quor::com::Member& member) {
            return member.kind() == quor::com::MemberKind::put;
        });
    }
    // The methods that are no reads.
    static std::vector<Answered> MethodsOf(IDispatch& object) {
        return MembersOf(object, [](const quor::com::Member& member) {
            return member.kind() == quor::com::MemberKind::method && !member.name().starts_with("Get");
        });
    }
    // The puts and the methods that are no reads.
    static std::vector<Answered> ChangesOf(IDispatch& object) {
        return MembersOf(object, [](const quor::com::Member& member) {
            return member.kind() == quor::com::MemberKind::put ||
                   (member.kind() == quor::com::MemberKind::method && !member.name().starts_with("Get"));
        });
    }
    // Finds the other half of a property. The DISPID alone would not do, because an object may
    // answer several interfaces that use the same number for different members; hence the
    // comparison of the interface's name as well.
    static std::optional<Answered> GetOf(IDispatch& object, const Answered& put) {
        for (const Answered& get : MembersOf(object, [&](const quor::com::Member& member) {
                 return member.kind() == quor::com::MemberKind::get && member.id() == put.member->id();
             }))
            if (get.interface_name == put.interface_name) return get;
        // Reached for a property that can be written but not read; CheckWithheld then skips the
        // comparison of values.
        return std::nullopt;
    }
    // What a get answers, as text.
    static std::string Read(const Answered& get) {
        // The text starts with the answer's code, so a get that turns from success to failure
        // differs even if its value looks the same. A long of 5 read with S_OK gives "0:5".
        VARIANT value;
        VariantInit(&value);
        const HRESULT answer = CallWith(get, [](VARIANT&, VARTYPE) {}, &value);
        VARIANT text;
        VariantInit(&text);
        // Converting to a string gives one form for numbers, truth values and texts. A type that
        // cannot be converted shows as "?", and then just the code in front can tell two reads
        // apart.
        const bool shown = SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR));
        std::string read = Hex(answer) + ":" + (shown ? quor::transport::WideToAnsi(quor::com::bstr_view(text.bstrVal)) : "?");
        // Both variants own what they hold: the text made by the conversion and the value that
        // CallWith handed over.
        VariantClear(&text);
        VariantClear(&value);
        return read;
    }
    // Values beside the one a get read: the other truth value, numbers near
    // it and small ones, a short text.
    static std::vector<Fill> Candidates(const std::string& read) {
        // Takes the text from Read apart again. "0:5" gives "5" and so the numbers 6, 4, 1, 2, 0,
        // 10 and 0.001; the first colon is the right one, as the code in front has none.
        const std::size_t colon = read.find(':');
        const std::string shown = colon == std::string::npos ? "" : read.substr(colon + 1);
        // strtod gives 0 for text that is no number, so "True" has to be recognised by its letters
        // in the next line.
        const double now = std::strtod(shown.c_str(), nullptr);
        // The opposite of what was read: a truth value shown as "-1" or "True" gives false, and
        // "0" or an empty text gives true.
        const bool other_truth = !(now != 0 || shown == "True" || shown == "true");
        std::vector<Fill> fills;
        // Neighbours of the current value come first, as they are the likeliest to be in range;
        // the fixed numbers help where the current value has no valid neighbour.
        for (const double number : {now + 1, now - 1, 1.0, 2.0, 0.0, 10.0, 0.001})
            fills.push_back([=](VARIANT& argument, VARTYPE vt) { SetTo(argument, vt, number, other_truth); });
        // The closures hold copies of their number and truth value, so they can be used after this
        // function has returned.
        return fills;
    }
    // Writes the field of the VARIANT that belongs to `vt`. CallWith has set that type already, so
    // writing another field would leave the callee with the wrong bytes of the union.
    static void SetTo(VARIANT& argument, VARTYPE vt, double number, bool truth) {
        switch (vt) {
            // The truth value is passed apart from the number, because "the other value" of a
            // boolean does not follow from a neighbouring number.
            case VT_BOOL: argument.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE; break;
            case VT_R8: argument.dblVal = number; break;
            case VT_R4: argument.fltVal = static_cast<float>(number); break;
            // The number plays no part for a text. The string is allocated here and freed by the
            // VariantClear in CallWith.
            case VT_BSTR: argument.bstrVal = SysAllocString(u"abc"); break;
            case VT_I2: argument.iVal = static_cast<SHORT>(number); break;
            case VT_UI1: argument.bVal = static_cast<BYTE>(number); break;
            case VT_I4: argument.lVal = static_cast<LONG>(number); break;
            // Types not listed keep their zeroed value, so such a member is still called, with an
            // empty argument.
            default: break;
        }
    }
    // Values that most members refuse: negative, huge, a text no trace takes.
    static inline const std::vector<Fill> kOddValues{
        [](VARIANT&, VARTYPE) {},
        [](VARIANT& argument, VARTYPE vt) {
            // For a string this puts "abc" in place first, which the line for VT_BSTR then
            // replaces.
            SetTo(argument, vt, -1, false);
            if (vt == VT_BOOL) argument.boolVal = 1;  // no VARIANT_TRUE
            // SysReAllocString frees the "abc" and stores a text with a tab character inside, so
            // there is one string to clear afterwards.
            if (vt == VT_BSTR) SysReAllocString(&argument.bstrVal, u"tab\there");
        },
        [](VARIANT& argument, VARTYPE vt) {
            // The two branches keep a string argument from being allocated twice: SetTo would
            // overwrite the pointer to the long text with "abc".
            if (vt == VT_BSTR) argument.bstrVal = SysAllocString(std::u16string(300, u'x').c_str());
            else SetTo(argument, vt, vt == VT_R8 ? 1e300 : 0x7FFFFFFF, true);
        },
    };
    // The values of every record of the host, as their updates carry them;
    // without `statistics`, of those the host owns (a send may mark the
    // module's copy until the module's next report).
    std::string RecordsOf(ApfTestApplication& host, bool statistics = true) const {
        // Copies the host's list, so the records appended below do not end up in the host.
        std::vector<DbObject*> records(host.GetInjectionObjects());
        const std::vector<DbObject*> members = MembersRecords();
        records.insert(records.end(), members.begin(), members.end());
        records.insert(records.end(), host.GetConfigurationObjects().begin(), host.GetConfigurationObjects().end());
        if (statistics)
            records.insert(records.end(), host.GetStatisticObjects().begin(), host.GetStatisticObjects().end());
        // The parameters are part of the picture too: a refused call must not shift the mapping or
        // standard either.
        records.push_back(host.GetAppParam());
        std::string values;
        // One buffer of 65536 bytes serves for each record in turn, so a record's serialised form
        // has to fit in it.
        std::vector<char> buffer(1 << 16);
        for (DbObject* record : records) {
            // A new stream per record starts at the front of the buffer, and GetSize then covers
            // this record alone.
            DbBinaryStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
            record->Serialize(stream);
            // The name marks where a record begins, so equal bytes moving from one record to the
            // next still change the text. The size is passed along because the bytes may contain
            // zeros.
            values.append(record->GetIdentifier().GetFullName()).append(buffer.data(), stream.GetSize());
        }
        // The sequence table is added at the end, as serialising the records does not include it.
        return values + TableOf(host);
    }
};

// Carries the row and nothing else. Each test builds its own fixture object for its check, so the
// four tests of a row share no application, peer or interface manager.
class DescriptionConformanceTest : public ::testing::TestWithParam<DescriptionRow> {};

TEST_P(DescriptionConformanceTest, MountEntersItsKeysInTheirStatesAndUnmountRemovesThem) {
    // The fixture is a temporary that lives until the end of this statement, so its application
    // and interfaces are gone before the next test starts.
    LayerConformance().Check(GetParam());
}

TEST_P(DescriptionConformanceTest, ATeardownUnderTheModulesFloodAnswersEachGetAsBeforeOrEPointer) {
    // The slowest of the four for most rows, as its rounds may run for about three seconds.
    TeardownConformance().Check(GetParam());
}

TEST_P(DescriptionConformanceTest, WithTheAcknowledgementsWithheldEveryPutFailsAndKeepsItsOldValue) {
    // Passes true so that the peer is there to hold its completions back.
    ChangeConformance(true).CheckWithheld(GetParam());
}

TEST_P(DescriptionConformanceTest, EveryRefusedPutOrMethodLeavesTheRecordsAndTheWireUntouched) {
    // Passes false, as the platform's own record of what was sent is enough to see that a refusal
    // sent nothing.
    ChangeConformance(false).CheckRefusals(GetParam());
}

// The generator turns the row's name into the case name, so a failure reads like ".../SdhRsTx" and
// a single description can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Layers, DescriptionConformanceTest, ::testing::ValuesIn(kDescriptions),
                         [](const auto& info) { return std::string(info.param.name); });

// The first failure the suite reports over a broken description.
std::string FirstFailure(const DescriptionRow& row) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // While the reporter is in scope, failures raised on this thread go to `failures` and do
        // not fail the running test. The inner block ends that before the result is read, so later
        // expectations count as usual.
        LayerConformance().Check(row);
    }
    // An empty text means that the suite found nothing. The searches in the test below then fail,
    // so a broken description that slips through is reported.
    return failures.size() > 0 ? failures.GetTestPartResult(0).message() : "";
}

// Tests the suite itself: each of the three broken receivers must make it fail, and the first
// failure must name the key concerned, not some later effect.
TEST(DescriptionConformanceCheck, ADescriptionWhoseKeyOrResetStateDiffersFromItsLayersFails) {
    // The part is entered as "RsStatistics", so the lookup of "RsStatistic" finds nothing and the
    // message carries the expected key.
    EXPECT_NE(FirstFailure({"SdhRsRx", Maker<BrokenRsRx<kMisnamed>>(), kRsRxKeys}).find("RsStatistic"),
              std::string::npos);
    // The key is found here, but the object does not show ED without its controller, so the
    // failure comes from the comparison of states.
    EXPECT_NE(FirstFailure({"SdhRsRx", Maker<BrokenRsRx<kUncontrolled>>(), kRsRxKeys}).find("RsInjection"),
              std::string::npos);
    // The keys before it in kRsRxKeys match, so the first failure is the one for the error
    // performance key.
    EXPECT_NE(FirstFailure({"SdhRsRx", Maker<BrokenRsRx<kEpmsUncontrolled>>(), kRsRxKeys}).find("RsEpmsStatistic"),
              std::string::npos);
}

// ---- interfaces ----

struct InterfaceRow {
    // Compared with the name in the library, and printed in front of each failure of the row.
    const char* name;
    IID iid;
    // Points at the table the interface is dispatched by. CheckInterface compares this address
    // with the library's, so it must be that table and not a copy.
    const quor::com::DispatchTable* table;
    // "DISPID:name" of each slot, in slot order.
    const char* dispids;
};

template <class I>
InterfaceRow Row(const char* dispids) {
    // The name is kept as a plain C string, so interface_name has to view text that ends in a
    // zero, as a literal does.
    return {I::interface_name.data(), I::iid, &quor::com::dispatch_table<I>(), dispids};
}

// Writes a table in the form the rows use: identifiers in upper-case hexadecimal without a prefix,
// a colon and the name, parted by single spaces. Identifier 59 of TraceFormat's list method
// therefore reads "3B:GetAvailableTraceFormats".
std::string Listed(const quor::com::DispatchTable& table) {
    std::ostringstream text;
    // The members are listed in slot order and not sorted, so "3B" can stand between "37" and
    // "38", and a property with get and put appears twice in a row.
    for (const quor::com::Member& member : table.members())
        text << (text.tellp() ? " " : "") << std::hex << std::uppercase << member.id() << ':' << member.name();
    return text.str();
}

// A changed DISPID, name or slot fails its row; the library describes the
// same table under the interface's IID and name (its texts are held by the
// transcription of the registered library).
void CheckInterface(const InterfaceRow& row) {
    // Comparing one text covers identifiers, names, order and number of slots together; a slot
    // added or swapped changes it.
    EXPECT_EQ(Listed(*row.table), row.dispids) << row.name;
    // Stays null when the library lacks the interface, which the assertion below turns into a
    // failure before the pointer is used.
    const quor::com::InterfaceDescription* described = nullptr;
    for (const auto& each : quor::transport::PirrowTypeLibrary().interfaces)
        if (each.iid == row.iid) described = &each;
    ASSERT_TRUE(described) << row.name;
    EXPECT_EQ(described->name, row.name);
    // Compares addresses: the library has to refer to the very table that calls go through, so the
    // two cannot drift apart.
    EXPECT_EQ(described->dispatch, row.table) << row.name;
}

// Shared by the rows of the receiving and the sending interface, so both are held to the same
// slots.
constexpr char kGfpConfigurationDispids[] =
    "32:GetAvailableCdfUpis 33:GetAvailableExtensionModes 34:CdfUpi 34:CdfUpi 35:ExtensionMode 35:ExtensionMode";
// Three properties that can be read and written, hence three pairs; used for both directions of
// the channel's configuration.
constexpr char kGfpChannelConfigurationDispids[] =
    "32:Cid 32:Cid 33:ClientDataPfiGenerationStatus 33:ClientDataPfiGenerationStatus 34:ClientMgtPfiGenerationStatus "
    "34:ClientMgtPfiGenerationStatus";

// LcasStatus is the one property here with a put; the group's type and size appear once each
// because they can just be read.
constexpr char kVcgConfigurationDispids[] =
    "32:LcasStatus 32:LcasStatus 33:GetMembers 34:GroupTypeAndSize 35:GroupType 36:GroupSize";

// To cover a new interface, add a row with its slots written out by hand. Copying the text from
// Listed would make the row agree with whatever the table holds.
TEST(InterfaceConformanceTest, EveryInterfaceHasItsDispidsAndTheLibraryDescribesIt) {
    // Local to this test because just the two Ethernet configuration rows use it.
    const char* const kEthernetConfiguration =
        "32:GetAvailableSignalInterfaces 33:GetAvailableSignalRates 34:SignalInterface 34:SignalInterface "
        "35:SignalRate 35:SignalRate";
    // The texts state the numbers as clients know them, even where they break the sequence:
    // IE1StatisticRx has SpareBitSa7 at 3C between 1F and 21. Do not tidy such a number, since a
    // client bound to it would call another member. The last row spells out its name itself and
    // does not go through Row.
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
        Row<ISdtConfigurationRx>("38:ActiveDataPath 36:TestPeriod 36:TestPeriod 37:NoDefectTime 37:NoDefectTime "
                                 "32:GetAvailableLayers 33:Layer 33:Layer 34:GetAvailableTriggers 35:Trigger 35:Trigger"),
        Row<ISdtStatisticRx>("19:GetAlarm 1A:ShortestTime 1B:LongestTime 1C:LastTime 1D:AverageTime 1F:TotalCount "
                             "1E:TotalTime"),
        Row<ISdtInjectionRx>("19:MeasurementStatus 19:MeasurementStatus"),
        Row<IE3ConfigurationTx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IE3Injection>("32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType "
                          "36:AlarmType 36:AlarmType 37:SpareBitG751 37:SpareBitG751 38:SpareBitG751Mask"),
        Row<IE3ConfigurationRx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IE3StatisticRx>("19:GetAlarm 1A:GetError 1B:SpareBitG751 1C:SpareBitG751Mask"),
        Row<IE2ConfigurationTx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IE2Injection>("32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType "
                          "36:AlarmType 36:AlarmType 37:SpareBitG742 37:SpareBitG742 38:SpareBitG742Mask"),
        Row<IE2ConfigurationRx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IE2StatisticRx>("19:GetAlarm 1A:GetError 37:SpareBitG742 38:SpareBitG742Mask"),
        Row<IDs3ConfigurationTx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IDs3Injection>("32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType "
                           "36:AlarmType 36:AlarmType"),
        Row<IDs3ConfigurationRx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IDs3StatisticRx>("19:GetAlarm 1A:GetError"),
        Row<IE4ConfigurationTx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IE4Injection>("32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType "
                          "36:AlarmType 36:AlarmType 37:SpareBitG751 37:SpareBitG751 38:SpareBitG751Mask"),
        Row<IE4ConfigurationRx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IE4StatisticRx>("19:GetAlarm 1A:GetError 1B:SpareBitG751 1C:SpareBitG751Mask"),
        Row<IE1ConfigurationTx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IE1Injection>("32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType "
                          "36:AlarmType 36:AlarmType 37:SpareBitSi0 37:SpareBitSi0 38:SpareBitSi1 38:SpareBitSi1 "
                          "39:SpareBitSa4 39:SpareBitSa4 3A:SpareBitSa5 3A:SpareBitSa5 3B:SpareBitSa6 3B:SpareBitSa6 "
                          "3C:SpareBitSa7 3C:SpareBitSa7 3D:SpareBitSa8 3D:SpareBitSa8 3E:SpareBitTs16 3E:SpareBitTs16 "
                          "3F:SpareBitSi0Mask 40:SpareBitSi1Mask 41:SpareBitSa4Mask 42:SpareBitSa5Mask "
                          "43:SpareBitSa6Mask 44:SpareBitSa7Mask 45:SpareBitSa8Mask 46:SpareBitTs16Mask"),
        Row<IE1ConfigurationRx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IE1StatisticRx>("19:GetAlarm 1A:GetError 1B:SpareBitSi0 1C:SpareBitSi1 1D:SpareBitSa4 1E:SpareBitSa5 "
                            "1F:SpareBitSa6 3C:SpareBitSa7 21:SpareBitSa8 22:SpareBitTs16 23:SpareBitSi0Mask "
                            "24:SpareBitSi1Mask 25:SpareBitSa4Mask 26:SpareBitSa5Mask 27:SpareBitSa6Mask "
                            "28:SpareBitSa7Mask 29:SpareBitSa8Mask 2A:SpareBitTs16Mask"),
        Row<IDs1ConfigurationTx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IDs1Injection>("32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType "
                           "36:AlarmType 36:AlarmType"),
        Row<IDs1ConfigurationRx>("32:GetAvailableFramings 33:Framing 33:Framing"),
        Row<IDs1StatisticRx>("19:GetAlarm 1A:GetError"),
        Row<IExternalEthernetConfigurationRx>(kEthernetConfiguration),
        Row<IExternalEthernetConfigurationTx>(kEthernetConfiguration),
        Row<IExternalEthernetStatisticRx>("19:GetAlarm"),
        Row<IExternalEthernetStatisticTx>("19:GetAlarm"),
        Row<IElectricalConnectorConfigurationRx>(
            "32:GetAvailableTerminationModes 33:GetAvailableLineCodings 34:TerminationMode 34:TerminationMode "
            "35:LineCoding 35:LineCoding"),
        Row<IElectricalConnectorConfigurationTx>(
            "32:GetAvailableLbos 33:GetAvailableLineCodings 34:Lbo 34:Lbo 35:LineCoding 35:LineCoding"),
        Row<IElectricalConnectorInjection>(
            "32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType 36:AlarmType "
            "36:AlarmType"),
        Row<IElectricalConnectorStatisticRx>(
            "19:GetAlarm 1A:GetError 1B:InputStatus 1C:Frequency 1D:NominalFrequency 1E:FrequencyOffset "
            "1F:FrequencyPositiveOffset 20:FrequencyNegativeOffset 21:PowerLevel 22:Amplitude"),
        Row<IElectricalConnectorStatisticTx>("19:GetAlarm 1A:OutputStatus"),
        Row<IOpticalConnectorConfigurationTx>(
            "32:GetAvailableLaserWavelengths 33:LaserWavelength 33:LaserWavelength 34:LaserStatus 34:LaserStatus"),
        Row<IOpticalConnectorInjection>(
            "19:GetAvailableAlarmTypes 1A:AlarmType 1A:AlarmType 1B:AlarmGenerationStatus 1B:AlarmGenerationStatus"),
        Row<IOpticalConnectorStatisticTx>("19:OutputStatus 1A:LaserWavelengthDetected"),
        Row<IOpticalConnectorStatisticRx>(
            "19:GetAlarm 1A:InputStatus 1B:Frequency 1C:NominalFrequency 1D:FrequencyPositiveOffset "
            "1E:FrequencyNegativeOffset 1F:PowerLevel 20:FrequencyOffset"),
        Row<IExternalTimingConfigurationRx>(
            "32:GetAvailableFramings 33:GetAvailableInterfaceTypes 34:GetAvailableLineCodings "
            "35:GetAvailableTerminationModes 36:Framing 36:Framing 37:InterfaceType 37:InterfaceType 38:LineCoding "
            "38:LineCoding 39:TerminationMode 39:TerminationMode"),
        Row<IExternalTimingConfigurationTx>(
            "32:GetAvailableClockModes 33:GetAvailableFramings 34:GetAvailableLineCodings "
            "35:GetAvailableInterfaceTypes 36:GetAvailableLbos 37:InterfaceType 37:InterfaceType 38:ClockMode "
            "38:ClockMode 39:Framing 39:Framing 3A:LineCoding 3A:LineCoding 3B:Lbo 3B:Lbo"),
        Row<IExternalTimingStatisticRx>("19:GetAlarm 1A:Frequency 1B:NominalFrequency 1C:FrequencyOffset"),
        Row<IExternalTimingStatisticTx>("19:GetAlarm"),
        Row<IMultiplexSectionOhStatisticRx>(
            "19:GetOhByte 1A:SynchStatusMessage 1B:SsBits 1C:ApsLinearRequest 1D:ApsRingRequest 1E:ApsChannel "
            "1F:ApsDestinationNodeId 20:ApsProtectedChannel 21:ApsSourceNodeId 22:ApsArchitecture "
            "23:ApsBridgeRequest 24:ApsLinearOperationMode 25:ApsRingOperationMode"),
        Row<IBasePathInjectionRx>(
            "19:GetAvailablePathSignalLabels 1A:ExpectedTraceFormat 1A:ExpectedTraceFormat 20:GetAvailableTraceFormats "
            "1B:GetExpectedTrace 1C:SetExpectedTrace 1D:TimMonitoringStatus 1D:TimMonitoringStatus "
            "1E:PathSignalLabel 1E:PathSignalLabel 1F:PlmMonitoringStatus 1F:PlmMonitoringStatus"),
        Row<IBasePathStatisticRx>(
            "19:GetAlarm 1A:GetError 1B:TraceFormat 1C:Trace 1D:TraceValidityStatus 1E:PathSignalLabel"),
        Row<IBasePathOhStatisticRx>("19:GetOhByte"),
        Row<IBasePathInjection>(
            "32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType 36:AlarmType "
            "36:AlarmType 37:TraceFormat 37:TraceFormat 3B:GetAvailableTraceFormats 39:GetTrace 38:SetTrace "
            "3A:TraceStatus 3A:TraceStatus"),
        Row<IBasePathOhInjection>(
            "19:GetOhByte 1A:SetOhByte 1B:RestoreDefaultOhBytes 1C:GetAvailablePathSignalLabels 1D:PathSignalLabel "
            "1D:PathSignalLabel"),
        Row<ILopInjection>(
            "32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType 36:AlarmType "
            "36:AlarmType 37:TraceFormat 37:TraceFormat 3B:GetAvailableTraceFormats 38:GetTrace 39:SetTrace "
            "3A:TraceStatus 3A:TraceStatus"),
        Row<ILowOrderOhInjection>(
            "19:GetOhByte 1A:SetOhByte 1B:RestoreDefaultOhBytes 1C:GetAvailablePathSignalLabels 1D:PathSignalLabel "
            "1D:PathSignalLabel"),
        Row<ILopInjectionRx>(
            "19:GetAvailablePathSignalLabels 1A:ExpectedTraceFormat 1A:ExpectedTraceFormat 20:GetAvailableTraceFormats "
            "1B:GetExpectedTrace 1C:SetExpectedTrace 1D:TimMonitoringStatus 1D:TimMonitoringStatus "
            "1E:PathSignalLabel 1E:PathSignalLabel 1F:PlmMonitoringStatus 1F:PlmMonitoringStatus"),
        Row<ILopStatisticRx>("19:GetAlarm 1A:GetError 1B:TraceFormat 1C:Trace 1D:TraceValidityStatus 1E:PathSignalLabel"),
        Row<ILowOrderOhStatisticRx>("19:GetOhByte"),
        Row<ITu3InjectionRx>(""),
        Row<ITu3StatisticRx>(""),
        Row<ITu3OhStatisticRx>(""),
        Row<ITu3Injection>(""),
        Row<ITu3OhInjection>(""),
        Row<IHopInjectionRx>(""),
        Row<IHopStatisticRx>(""),
        Row<IHighOrderOhStatisticRx>(""),
        Row<IHopInjection>(""),
        Row<IHighOrderOhInjection>(""),
        Row<IPointerAdjustmentStatisticRx>(
            "19:CurrentPointerValue 1A:CumulativePointerOffset 1B:PointerIncrementCount 1C:PointerIncrementSeconds "
            "1D:PointerDecrementCount 1E:PointerDecrementSeconds 1F:PointerWithNDFCount 20:PointerWithNDFSeconds "
            "21:PointerWithNormalNDFCount 22:PointerWithNormalNDFSeconds"),
        Row<IPointerAdjustmentInjection>(
            "19:SendPointerIncrement 1A:SendPointerDecrement 1B:SendNewPointerValue 1C:PointerIncrementCount "
            "1C:PointerIncrementCount 1D:PointerDecrementCount 1D:PointerDecrementCount 1E:NewPointerValue "
            "1E:NewPointerValue 1F:NewDataFlagStatus 1F:NewDataFlagStatus"),
        Row<IPointerAdjustmentStatisticTx>("19:CurrentPointerValue"),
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
        Row<IGfpFAdapterStatisticTx>("19:GetCounter"),
        Row<IGfpFAdapterConfigurationTx>("32:InternalPacketSize 32:InternalPacketSize"),
        Row<IGfpChannelStatisticTx>("19:GetCounter"),
        Row<IGfpOhStatisticRx>("19:Pli 1A:CHec 1B:Pti 1C:Pfi 1D:Exi 1E:Upi 1F:THec 20:Cid 21:Spare 22:EHec"),
        Row<IVcgConfigurationRx>(kVcgConfigurationDispids),
        Row<IVcgConfigurationTx>(kVcgConfigurationDispids),
        Row<IVcgStatisticRx>("19:GetAlarm 1A:MaximumDifferentialDelay 1B:FastestDifferentialDelayMember "
                             "1C:SlowestDifferentialDelayMember 1D:DiffDelayReferenceMember"),
        Row<IVcgInjectionRx>(
            "19:RenumberExpectedSequenceIndicator 1A:ApplyNewExpectedSequenceIndicator "
            "1B:GetMembersWithInvalidExpectedSequenceIndicators 1C:SynchronizeExpectedWithAcceptedSequenceIndicators "
            "1D:LoaThreshold 1D:LoaThreshold 1E:ManualDiffDelayReferenceMember 1E:ManualDiffDelayReferenceMember "
            "1F:AutomaticDiffDelayReferenceMemberStatus 1F:AutomaticDiffDelayReferenceMemberStatus"),
        Row<IVcgInjection>(
            "19:RenumberSequenceIndicator 1A:ApplyNewSequenceIndicator 1B:GetMembersWithInvalidSequenceIndicators"),
        Row<IVcgMemberInjection>("19:GetAvailableAlarmTypes 1A:AlarmType 1A:AlarmType 1B:AlarmGenerationStatus "
                                 "1B:AlarmGenerationStatus 1C:SequenceIndicator 1C:SequenceIndicator 1D:MemberName "
                                 "1E:SequenceIndicatorValidity"),
        Row<IVcgMemberInjectionRx>("19:ExpectedSequenceIndicator 19:ExpectedSequenceIndicator 1A:MemberName "
                                   "1B:ExpectedSequenceIndicatorValidity"),
        Row<IVcgMemberStatisticRx>("19:GetAlarm 1A:DifferentialDelay 1B:AcceptedSequenceIndicator"),
        Row<IPatternConfigurationTx>(
            "32:GetAvailablePatterns 33:Pattern 33:Pattern 34:InvertedPatternStatus 34:InvertedPatternStatus "
            "35:CurrentUserPatternIndex 35:CurrentUserPatternIndex"),
        Row<IPatternConfigurationRx>(
            "32:GetAvailablePatterns 33:Pattern 33:Pattern 34:InvertedPatternStatus 34:InvertedPatternStatus "
            "35:ReceiveLiveStatus 35:ReceiveLiveStatus 36:CurrentUserPatternIndex 36:CurrentUserPatternIndex"),
        Row<IPatternInjection>("32:GetAvailableAlarmTypes 33:GetAvailableErrorTypes 34:GetErrorType 35:SetErrorType "
                               "36:AlarmType 36:AlarmType"),
        Row<IPatternStatisticRx>("19:GetAlarm 1A:GetError"),
        Row<IUserPatternConfiguration>("32:GetUserPattern 33:SetUserPattern"),
        {"IEpmsStatisticRx", IEpmsStatisticRx::iid, &quor::com::dispatch_table<IEpmsStatisticRx>(),
         "19:Ec 1A:Es 1B:Ses 1C:Efs 1D:As 1E:Uas 1F:Esr 20:Sesr 21:Bbe 22:Bber 23:Sep 24:Sepi 25:Dm"},
    };
    // An assertion that fails in CheckInterface leaves that call alone, so the remaining rows are
    // still checked.
    for (const InterfaceRow& row : rows) CheckInterface(row);
}

// The timing directions are sub-applications, not descriptions: their
// identities are checked here, and their classes come with them.
TEST(InterfaceConformanceTest, TheTimingDirectionsAreTheirSubApplications) {
    // Each object is a temporary made with its default identity, so these lines pin the numbers
    // that the constructors supply.
    EXPECT_EQ(SubAppExternalTimingTxHost().GetIdentifier().GetNumber(), 106u);
    EXPECT_EQ(SubAppExternalTimingRxHost().GetIdentifier().GetNumber(), 107u);
    EXPECT_EQ(SubAppUserPatternHost().GetIdentifier().GetNumber(), 101u);
}

// A description's DISPIDs are checked when it is compiled: a get and a put
// of one property share one, nothing else may.
TEST(InterfaceConformanceTest, TwoRowsWithOneDispidAreRefused) {
    // Two entries with the same number and name but different kinds are the two sides of one
    // property, which is allowed.
    constexpr LayerDispid kShared[] = {{0x19, "Trace", LayerInvoke::Get}, {0x19, "Trace", LayerInvoke::Put}};
    // The same number under two names would leave Invoke unable to tell which member is meant.
    constexpr LayerDispid kClash[] = {{0x19, "Trace", LayerInvoke::Get}, {0x19, "GetOhByte", LayerInvoke::Method}};
    // Here name and number agree, but so does the kind, so the second entry adds no other side of
    // the property and is refused.
    constexpr LayerDispid kTwice[] = {{0x19, "Trace", LayerInvoke::Get}, {0x19, "Trace", LayerInvoke::Get}};
    // These are decided when the file is compiled; a change that breaks the rule stops the build,
    // and the test body does nothing at run time.
    static_assert(CheckLayerDispids(kShared));
    static_assert(!CheckLayerDispids(kClash));
    static_assert(!CheckLayerDispids(kTwice));
}

}  // namespace
