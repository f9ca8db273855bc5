// libFuzzer program: arbitrary module messages for the keys of the
// concatenation groups and their members, received on the local platform
// by both groups, each with one member over its high-order path, placed as
// the test tree places them. The first byte picks the record, the second
// is the operation and the rest the body. Every message must be refused (an
// exception of the program's family, which the link's receive thread
// traces) or applied, its stream given back once.
#include <cstdint>
#include <string>

#include "instruments/transport/layers/common/tests/fuzzed_message.h"
#include "instruments/transport/layers/common/tests/layer_start.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"

namespace {

const char* const kKeys[] = {
    "VcgTx\xA7" "Configuration",           "VcgTx\xA7Injection",
    "VcgRx\xA7" "Configuration",           "VcgRx\xA7Injection",              "VcgRx\xA7Statistic",
    "VcgMemberTx_1\xA7VcatInjection",      "VcgMemberRx_1\xA7VcatInjection", "VcgMemberRx_1\xA7VcatStatistic",
};
constexpr std::uint8_t kAu4v = 13;

// The group at `line`, its member and the member's path mounted at the
// member's DataPath, the member added to the group and attached to its path.
void PlaceGroup(layer_testing::LayerTestRig& rig, VcgGroupApplication& group, ApfTestApplication& member,
                ApfTestApplication& path, const std::string& line) {
    layer_testing::StartLayer(group, rig.application, rig.owner, &rig.handler, line + "Vcg[@id='1']/");
    const std::string data_path = line + "Vcg[@id='1']/Au4v[@id='1']/";
    layer_testing::MakeLayer(path, rig.application, rig.owner);
    path.GetAppParam()->SetMapping(kAu4v);
    path.GetAppParam()->SetStandard(3);
    path.JoinTestStructure(&rig.handler);
    path.Mount(data_path, 0);
    layer_testing::MakeLayer(member, rig.application, rig.owner);
    auto& parameters = static_cast<DbVcgMemberAppParam&>(*member.GetAppParam());
    parameters.SetDataPath(data_path);
    parameters.SetHopTestAppId(path.GetIdentifier().GetName());
    parameters.SetVcgMemberType(kAu4v);
    member.JoinTestStructure(&rig.handler);
    member.Mount(data_path, 0);
    group.GetGroup().AddMember(member, path);
    group.GetGroup().SetVcgMemberType(kAu4v);
    group.SetMemberSignalLabel(path, &rig.handler);
    if (auto* host = dynamic_cast<VcgMemberPathHost*>(&path)) host->AttachVcgMember(member);
}

// The test's records and both groups, without the test framework.
struct Groups {
    Groups() {
        rig.application.manager.SetAnswerWait(0);
        const std::string line = "/Pirrow/Test[@id='1']/Optical[@id='1']";
        PlaceGroup(rig, tx, tx_member, tx_path, line + "[@dir='Tx']/Stm16/");
        PlaceGroup(rig, rx, rx_member, rx_path, line + "[@dir='Rx']/Stm16/");
    }
    layer_testing::LayerTestRig rig{false};
    TestAppVcgTxHost tx;
    TestAppVcgRxHost rx;
    TestAppVcgMemberTxHost tx_member{ApfIdentifier("VcgMemberTx_1", 119), &tx};
    TestAppVcgMemberRxHost rx_member{ApfIdentifier("VcgMemberRx_1", 120), &rx};
    TestAppFgHpTxHost tx_path{ApfIdentifier("SdhHpFGTx_1", 32)};
    TestAppHpRxHost rx_path{ApfIdentifier("SdhHpRx_1", 54)};
    std::uint64_t received = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Groups* groups = new Groups;  // lives to the end of the process, tasks included
    layer_fuzzing::ReceiveFuzzedMessage(groups->rig.application.platform, groups->received, kKeys, data, size);
    return 0;
}
