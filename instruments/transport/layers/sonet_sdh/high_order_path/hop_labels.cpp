/*
 * Turns the mapping of a path's payload into its signal label through two tables, one for a
 * payload placed directly in the path and one for the payload of a concatenation group.
 */
#include "instruments/transport/layers/sonet_sdh/high_order_path/hop_labels.h"

#include "instruments/transport/test_case/state/path_mapping.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/layers/sonet_sdh/path/path_child_labels.h"

namespace {

constexpr std::uint8_t kE3 = 43;
constexpr std::uint8_t kE3Sonet = 0x01;
constexpr PathChildLabel kChildRows[] = {{16, 19, 0x02}, {35, 37, 0x02}, {40, 40, 0x04}, {kE3, kE3, 0x04},
                                         {44, 44, 0x12}, {45, 45, 0x1B}, {48, 48, 0xFE}};
constexpr PathChildLabels kChildLabels{kChildRows, 0x00};
// A group's payload: GFP or a test signal; no payload is the test signal's.
constexpr PathChildLabel kMemberRows[] = {{45, 45, 0x1B}, {48, 48, 0xFE}};
constexpr PathChildLabels kMemberLabels{kMemberRows, 0x00};
constexpr std::uint8_t kNoPayload = 0xFE;

}  // namespace

std::uint8_t HopChildLabel(std::uint8_t childMapping, std::uint8_t ownStandard) {
    // Tested before the table, whose own row for 43 holds 0x04: E3 gives 0x01 under kStandardPdi
    // and 0x04 under any other standard.
    if (childMapping == kE3 && ownStandard == path_mapping::kStandardPdi) return kE3Sonet;
    return *PathChildLabelOf(kChildLabels, childMapping);
}

std::uint8_t HopMemberLabel(ApfTestApplication* payload) {
    // No payload and a payload without parameters differ: the first gives 0xFE, the second counts
    // as mapping 0, which has no row and gives 0x00.
    DbAppParamBase* parameters = payload ? payload->GetAppParam() : nullptr;
    if (!payload) return kNoPayload;
    return *PathChildLabelOf(kMemberLabels, parameters ? parameters->GetMapping() : 0);
}
