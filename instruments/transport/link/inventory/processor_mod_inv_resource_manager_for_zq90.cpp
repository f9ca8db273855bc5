/*
 * Describes one module's hardware as constant tables and turns them into the items the base class
 * manages. Resource rows carry a maximum, product rules and supply currents; relation rows link
 * resources as parent or conflict; functionality rows name the resources they take. The rows refer
 * to each other by id, so resources are created first, and an id that does not resolve throws.
 * After that only the supply currents of the multi-rate SFP receiver change, recomputed on each
 * inventory notification.
 */
#include "instruments/transport/link/inventory/processor_mod_inv_resource_manager_for_zq90.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/link/inventory/functionality_item.h"
#include "instruments/transport/link/inventory/mod_inv_interpretor.h"
#include "instruments/transport/link/inventory/resource_item.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"

namespace {

constexpr const char* kSource = ".\\Src\\ProcessorModInvResourceManagerForZq90";

// Ends the recursion below and stands for "no rule" in a row. It differs from Rules(0), which is 1
// and asks for rule 0.
constexpr std::uint32_t Rules() { return 0; }
// Sets one bit for each rule: Rules(1, 17) is 0x2 | 0x20000 = 0x20002. Rule numbers have to stay
// below 32, the width of the mask.
template <class... More>
constexpr std::uint32_t Rules(std::uint32_t rule, More... more) {
    return (std::uint32_t{1} << rule) | Rules(more...);
}

// The members stand in the order in which NewPower() passes them to Power.
struct Currents {
    DWORD rail3V3, rail5V, railPlus12V, railMinus12V;
};
constexpr Currents kBoardPower{400, 0, 100, 0};
// The same rule number that resources 40 to 45 and 95 carry in their rows.
constexpr std::uint32_t kMemoryRule = 17;
// Has to remain the id of MULTI_RATE_SFP_CONNECTOR_1_RX in kResources, because
// UpdatePowerRequirements() looks the resource up by it.
constexpr std::uint32_t kMultiRateSfpRx = 56;
// With the memory rule met, the 3.3 V figure rises from 550 to 650 and the +12 V figure from 200
// to 650.
constexpr Currents kMultiRateSfpRxWithMemory{650, 0, 650, 0};
constexpr Currents kMultiRateSfpRxWithout{550, 0, 200, 0};

// Ids are map keys, not positions: the table has gaps, for instance 46, 47 and 64 to 79, so a row
// must be found by its id and not by its index.
struct ResourceRow {
    std::uint32_t id;
    const char* name;
    // Above 1 where several users can share the resource. ELECTRICAL_BOARD_POWER has 8, matching
    // the eight functionalities that list resource 98: 2 to 5 and 8 to 11.
    std::uint32_t maximum;
    std::uint32_t rules;  // bit n: product rule n
    // Null leaves the resource without a requirement at creation. Only resource 98 names one here;
    // resource 56 gets its own from UpdatePowerRequirements().
    const Currents* power = nullptr;
};

// clang-format off
constexpr ResourceRow kResources[] = {
    {0, "DS1_ENGINE_1_RX", 1, Rules(1)}, {1, "DS1_ENGINE_1_TX", 1, Rules(1)},
    {2, "DS1_ENGINE_2_RX", 1, Rules(1)}, {3, "DS1_ENGINE_2_TX", 1, Rules(1)},
    {4, "DS2_ENGINE_1_RX", 1, Rules(1)}, {5, "DS2_ENGINE_1_TX", 1, Rules(1)},
    {6, "DS2_ENGINE_2_RX", 1, Rules(1)}, {7, "DS2_ENGINE_2_TX", 1, Rules(1)},
    {8, "DS3_ENGINE_1_RX", 1, Rules(1)}, {9, "DS3_ENGINE_1_TX", 1, Rules(1)},
    {10, "DS3_ENGINE_2_RX", 1, Rules(1)}, {11, "DS3_ENGINE_2_TX", 1, Rules(1)},
    {12, "E1_ENGINE_1_RX", 1, Rules(1)}, {13, "E1_ENGINE_1_TX", 1, Rules(1)},
    {14, "E1_ENGINE_2_RX", 1, Rules(1)}, {15, "E1_ENGINE_2_TX", 1, Rules(1)},
    {16, "E2_ENGINE_1_RX", 1, Rules(1)}, {17, "E2_ENGINE_1_TX", 1, Rules(1)},
    {18, "E2_ENGINE_2_RX", 1, Rules(1)}, {19, "E2_ENGINE_2_TX", 1, Rules(1)},
    {20, "E3_ENGINE_1_RX", 1, Rules(1)}, {21, "E3_ENGINE_1_TX", 1, Rules(1)},
    {22, "E3_ENGINE_2_RX", 1, Rules(1)}, {23, "E3_ENGINE_2_TX", 1, Rules(1)},
    {24, "E4_ENGINE_1_RX", 1, Rules(1)}, {25, "E4_ENGINE_1_TX", 1, Rules(1)},
    {26, "CLOCK_SYNC_ENGINE_1_RX", 1, Rules(1)}, {27, "CLOCK_SYNC_ENGINE_1_TX", 1, Rules(1)},
    {28, "SONET_ENGINE_1_RX", 1, Rules(1)}, {29, "SONET_ENGINE_1_TX", 1, Rules(1)},
    {30, "HOP_SONET_ENGINE_1_RX", 21, Rules(1)}, {31, "HOP_SONET_ENGINE_1_TX", 21, Rules(1)},
    {32, "LOP_SONET_ENGINE_1_RX", 1, Rules(1)}, {33, "LOP_SONET_ENGINE_1_TX", 1, Rules(1)},
    {34, "SDH_ENGINE_1_RX", 1, Rules(1)}, {35, "SDH_ENGINE_1_TX", 1, Rules(1)},
    {36, "HOP_SDH_ENGINE_1_RX", 21, Rules(1)}, {37, "HOP_SDH_ENGINE_1_TX", 21, Rules(1)},
    {38, "LOP_SDH_ENGINE_1_RX", 1, Rules(1)}, {39, "LOP_SDH_ENGINE_1_TX", 1, Rules(1)},
    {40, "MAC_ENGINE_1_RX", 1, Rules(1, 17)}, {41, "MAC_ENGINE_1_TX", 1, Rules(1, 17)},
    {42, "GFP_ENGINE_1_RX", 2, Rules(1, 17)}, {43, "GFP_ENGINE_1_TX", 2, Rules(1, 17)},
    {44, "VCAT_ENGINE_1_RX", 1, Rules(1, 17)}, {45, "VCAT_ENGINE_1_TX", 1, Rules(1, 17)},
    {48, "OC48_HO_PTE_ENGINE_1_RX", 1, Rules(3)}, {49, "OC48_HO_PTE_ENGINE_1_TX", 1, Rules(3)},
    {56, "MULTI_RATE_SFP_CONNECTOR_1_RX", 1, Rules(1)}, {57, "MULTI_RATE_SFP_CONNECTOR_1_TX", 1, Rules(1)},
    {58, "OC48_SFP_CONNECTOR_1_RX", 1, Rules(1)}, {59, "OC48_SFP_CONNECTOR_1_TX", 1, Rules(1)},
    {60, "OC12_SFP_CONNECTOR_1_RX", 1, Rules(1)}, {61, "OC12_SFP_CONNECTOR_1_TX", 1, Rules(1)},
    {62, "OC3_SFP_CONNECTOR_1_RX", 1, Rules(1)}, {63, "OC3_SFP_CONNECTOR_1_TX", 1, Rules(1)},
    {80, "ETHERNET_CONNECTOR_1_RX", 1, Rules(1)}, {81, "ETHERNET_CONNECTOR_1_TX", 1, Rules(1)},
    {82, "BNC_CONNECTOR_2_RX", 1, Rules(2)}, {83, "BNC_CONNECTOR_3_TX", 1, Rules(2)},
    {84, "BNC_CONNECTOR_4_RX", 1, Rules(2)}, {85, "BNC_CONNECTOR_5_TX", 1, Rules(2)},
    {86, "BANTAM_CONNECTOR_1_RX", 1, Rules(0)}, {87, "BANTAM_CONNECTOR_1_TX", 1, Rules(0)},
    {88, "BANTAM_CONNECTOR_2_RX", 1, Rules(2)}, {89, "BANTAM_CONNECTOR_2_TX", 1, Rules(2)},
    {90, "BANTAM_CONNECTOR_3_RX", 1, Rules(2)}, {91, "BANTAM_CONNECTOR_3_TX", 1, Rules(2)},
    {92, "DCC_CONNECTOR_1", 1, Rules(1)},
    {93, "BNC_CONNECTOR_1_TX_RX", 1, Rules(0)},
    {94, "RJ11_CONNECTOR_1", 1, Rules(2)},
    {95, "RJ45_CONNECTOR_1", 1, Rules(1, 17)},
    {96, "G747_OPTION", 1, Rules()},
    {97, "DUALRX_OPTION", 1, Rules()},
    {98, "ELECTRICAL_BOARD_POWER", 8, Rules(2), &kBoardPower},
};

// A parent's owner must be the caller; conflicts exclude each other.
enum class Relation { Parent, Conflict };
// For Parent, `other` is the parent: {Parent, 30, 28} makes 28 the parent of 30. For Conflict the
// two ids have equal standing.
struct RelationRow {
    Relation kind;
    std::uint32_t resource;
    std::uint32_t other;
};
// A conflict pair is listed once, not in both directions. The three SFP speeds need a row for each
// pairing, 58 with 60, 58 with 62 and 60 with 62 on the receive side, so a fourth speed would add
// three more rows per direction.
constexpr RelationRow kRelations[] = {
    {Relation::Parent, 30, 28}, {Relation::Parent, 32, 28}, {Relation::Parent, 31, 29}, {Relation::Parent, 33, 29},
    {Relation::Parent, 36, 34}, {Relation::Parent, 38, 34}, {Relation::Parent, 37, 35}, {Relation::Parent, 39, 35},
    {Relation::Parent, 58, 56}, {Relation::Parent, 60, 56}, {Relation::Parent, 62, 56},
    {Relation::Parent, 59, 57}, {Relation::Parent, 61, 57}, {Relation::Parent, 63, 57},
    {Relation::Conflict, 0, 12}, {Relation::Conflict, 1, 13}, {Relation::Conflict, 2, 14}, {Relation::Conflict, 3, 15},
    {Relation::Conflict, 4, 16}, {Relation::Conflict, 5, 17}, {Relation::Conflict, 6, 18}, {Relation::Conflict, 7, 19},
    {Relation::Conflict, 8, 20}, {Relation::Conflict, 9, 21}, {Relation::Conflict, 10, 22}, {Relation::Conflict, 11, 23},
    {Relation::Conflict, 28, 34}, {Relation::Conflict, 29, 35},
    {Relation::Conflict, 58, 60}, {Relation::Conflict, 58, 62}, {Relation::Conflict, 60, 62},
    {Relation::Conflict, 59, 61}, {Relation::Conflict, 59, 63}, {Relation::Conflict, 61, 63},
};

// Unused places cannot be marked with 0, because 0 is a real resource id.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
struct FunctionalityRow {
    // A row takes at most two resources. A third would write past the array, which the constexpr
    // table below turns into a compile error.
    constexpr FunctionalityRow(std::uint32_t row_id, const char* row_name, std::initializer_list<std::uint32_t> taken = {})
        : id(row_id), name(row_name) {
        // Overwrites only the leading places, the others keeping their default: {86} becomes {86,
        // kNone}, and a row without a list has kNone twice.
        std::copy(taken.begin(), taken.end(), resources);
    }
    std::uint32_t id;
    const char* name;
    std::uint32_t resources[2] = {kNone, kNone};  // unused places kNone
};
// Several functionalities may draw on one resource, as 6 and 7 both do on 93. Parents are not
// listed: 20 takes 34 and 58, but 58 has parent 56, which functionality 12 takes, so the same
// owner has to hold that one too. Rows 100 to 109 take no resource.
constexpr FunctionalityRow kFunctionalities[] = {
    {0, "BANTAM_1_CONNECTOR_RX", {86}}, {1, "BANTAM_1_CONNECTOR_1_TX", {87}},
    {2, "BANTAM_2_CONNECTOR_RX", {88, 98}}, {3, "BANTAM_2_CONNECTOR_TX", {89, 98}},
    {4, "BANTAM_3_CONNECTOR_RX", {90, 98}}, {5, "BANTAM_3_CONNECTOR_TX", {91, 98}},
    {6, "BNC_1_CONNECTOR_RX", {93}}, {7, "BNC_1_CONNECTOR_TX", {93}},
    {8, "BNC_2_CONNECTOR_RX", {82, 98}}, {9, "BNC_2_CONNECTOR_TX", {83, 98}},
    {10, "BNC_3_CONNECTOR_RX", {84, 98}}, {11, "BNC_3_CONNECTOR_TX", {85, 98}},
    {12, "OPTICAL_1_CONNECTOR_RX", {56}}, {13, "OPTICAL_1_CONNECTOR_TX", {57}},
    {20, "STM16_RS_MS_LAYER_RX", {34, 58}}, {21, "STM16_RS_MS_LAYER_TX", {35, 59}},
    {22, "STM4_RS_MS_LAYER_RX", {34, 60}}, {23, "STM4_RS_MS_LAYER_TX", {35, 61}},
    {24, "STM1_RS_MS_LAYER_RX", {34, 62}}, {25, "STM1_RS_MS_LAYER_TX", {35, 63}},
    {26, "STM1E_RS_MS_LAYER_RX", {34}}, {27, "STM1E_RS_MS_LAYER_TX", {35}},
    {28, "STM0E_RS_MS_LAYER_RX", {34}}, {29, "STM0E_RS_MS_LAYER_TX", {35}},
    {30, "AU_4N_C_LAYER_RX", {36}}, {31, "AU_4N_C_LAYER_TX", {37}},
    {32, "AU4_LAYER_RX", {36}}, {33, "AU4_LAYER_TX", {37}},
    {34, "AU3_LAYER_RX", {36}}, {35, "AU3_LAYER_TX", {37}},
    {36, "AU4V_LAYER_RX", {36}}, {37, "AU4V_LAYER_TX", {37}},
    {38, "AU3V_LAYER_RX", {36}}, {39, "AU3V_LAYER_TX", {37}},
    {40, "TU3_LAYER_RX", {38}}, {41, "TU3_LAYER_TX", {39}},
    {42, "TU2_LAYER_RX", {38}}, {43, "TU2_LAYER_TX", {39}},
    {44, "TU12_LAYER_RX", {38}}, {45, "TU12_LAYER_TX", {39}},
    {46, "TU11_LAYER_RX", {38}}, {47, "TU11_LAYER_TX", {39}},
    {48, "E4_LAYER_RX", {24}}, {49, "E4_LAYER_TX", {25}},
    {50, "E3_LAYER_RX", {20}}, {51, "E3_LAYER_TX", {21}},
    {52, "E2_LAYER_RX", {16}}, {53, "E2_LAYER_TX", {17}},
    {54, "E1_LAYER_RX", {12}}, {55, "E1_LAYER_TX", {13}},
    {58, "OC48_RS_MS_LAYER_RX", {28, 58}}, {59, "OC48_RS_MS_LAYER_TX", {29, 59}},
    {60, "OC12_RS_MS_LAYER_RX", {28, 60}}, {61, "OC12_RS_MS_LAYER_TX", {29, 61}},
    {62, "OC3_RS_MS_LAYER_RX", {28, 62}}, {63, "OC3_RS_MS_LAYER_TX", {29, 63}},
    {64, "STS3E_RS_MS_LAYER_RX", {28}}, {65, "STS3E_RS_MS_LAYER_TX", {29}},
    {66, "STS1E_RS_MS_LAYER_RX", {28}}, {67, "STS1E_RS_MS_LAYER_TX", {29}},
    {68, "STS1E_HOP_LAYER_RX", {30}}, {69, "STS1E_HOP_LAYER_TX", {31}},
    {70, "STS_N_C_LAYER_RX", {30}}, {71, "STS_N_C_LAYER_TX", {31}},
    {72, "STS1_LAYER_RX", {30}}, {73, "STS1_LAYER_TX", {31}},
    {74, "STS1V_LAYER_RX", {30}}, {75, "STS1V_LAYER_TX", {31}},
    {76, "STS3V_LAYER_RX", {30}}, {77, "STS3V_LAYER_TX", {31}},
    {78, "VT6_LAYER_RX", {32}}, {79, "VT6_LAYER_TX", {33}},
    {80, "VT2_LAYER_RX", {32}}, {81, "VT2_LAYER_TX", {33}},
    {82, "VT1_5_LAYER_RX", {32}}, {83, "VT1_5_LAYER_TX", {33}},
    {84, "DS3_LAYER_RX", {8}}, {85, "DS3_LAYER_TX", {9}},
    {86, "DS2_LAYER_RX", {4}}, {87, "DS2_LAYER_TX", {5}},
    {88, "DS1_LAYER_RX", {0}}, {89, "DS1_LAYER_TX", {1}},
    {90, "GFP_GLOBAL_LAYER_RX", {42}}, {91, "GFP_GLOBAL_LAYER_TX", {43}},
    {92, "GFP_SIGNAL_LAYER_RX", {42}}, {93, "GFP_SIGNAL_LAYER_TX", {43}},
    {94, "VCG_LAYER_RX", {44}}, {95, "VCG_LAYER_TX", {45}},
    {96, "EXTERNAL_CLOCK_SOURCE_CONNECTOR_RX", {26}}, {97, "EXTERNAL_CLOCK_SOURCE_CONNECTOR_TX", {27}},
    {98, "EXTERNAL_ETHERNET_OVER_SONET_RX", {80}}, {99, "EXTERNAL_ETHERNET_OVER_SONET_TX", {81}},
    {100, "PATTERN_E1_DS1_RX"}, {101, "PATTERN_E1_DS1_TX"},
    {102, "PATTERN_E3_DS3_RX"}, {103, "PATTERN_E3_DS3_TX"},
    {104, "PATTERN_E4_RX"}, {105, "PATTERN_E4_TX"},
    {106, "PATTERN_SDH_RX"}, {107, "PATTERN_SDH_TX"},
    {108, "PATTERN_GFP_RX"}, {109, "PATTERN_GFP_TX"},
    {110, "G747_OPTION", {96}}, {111, "DUALRX_OPTION", {97}},
};
// clang-format on

static_assert(std::size(kResources) == 75);
// The counts reveal a row lost or added by mistake, but not a repeated id; that passes here, and
// the base class then keeps just the first entry.
static_assert(std::size(kFunctionalities) == 104);

// Makes a new object on every call; the callers here hand it straight to SetPowerRequirement() and
// keep no pointer to it.
Power* NewPower(const Currents& currents) {
    return new Power(currents.rail3V3, currents.rail5V, currents.railPlus12V, currents.railMinus12V);
}

// A table naming a resource that is not there is a fault of this file.
ResourceItem& Existing(const ProcessorModInvResourceManager& manager, std::uint32_t id) {
    // Returns a reference so that callers need no null test. It works only once CreateResources()
    // has run, which the call order in the base class's Initialize() ensures.
    ResourceItem* resource = manager.GetResource(id);
    if (!resource) throw ExceptionUnexpectedFailure("Resource table names a missing resource", kSource, __LINE__);
    return *resource;
}

}  // namespace

void ProcessorModInvResourceManagerForZq90::CreateResources() {
    for (const ResourceRow& row : kResources) {
        auto* resource = new ResourceItem(row.name, row.maximum, sub_application_);
        // Visits the set bits from the lowest up, clearing one each round: 0x20002 adds rule 1,
        // becomes 0x20000, adds rule 17 and becomes 0. A mask of 0 adds no rule.
        for (std::uint32_t rules = row.rules; rules != 0; rules &= rules - 1)
            resource->AddRule(static_cast<std::uint32_t>(std::countr_zero(rules)));
        if (row.power) resource->SetPowerRequirement(NewPower(*row.power));
        // Has to be the last use of `resource`, since the base class takes it over and deletes it
        // if the id is already present.
        AddResource(row.id, resource);
    }
}

// Both ends of a row are resolved before either is changed, so a wrong id throws without leaving
// that row half applied.
void ProcessorModInvResourceManagerForZq90::CreateResourceRelations() {
    for (const RelationRow& row : kRelations) {
        ResourceItem& resource = Existing(*this, row.resource);
        ResourceItem& other = Existing(*this, row.other);
        if (row.kind == Relation::Parent)
            resource.SetParent(&other);
        else
            resource.AddConflict(&other, true);
    }
}

void ProcessorModInvResourceManagerForZq90::CreateFunctionalities() {
    for (const FunctionalityRow& row : kFunctionalities) {
        auto* functionality = new FunctionalityItem(row.name);
        // Skips the unused places, so the pattern rows give functionalities without resources.
        for (std::uint32_t id : row.resources)
            if (id != kNone) functionality->AddResource(&Existing(*this, id));
        // As with resources, ownership passes to the base class here, so the item is filled
        // beforehand.
        AddFunctionality(row.id, functionality);
    }
}

// The base class calls this on every inventory notification before it evaluates the resources, so
// the evaluation works with currents that fit the present memory state.
void ProcessorModInvResourceManagerForZq90::UpdatePowerRequirements() {
    ModInvInterpretor* rules = sub_application_->GetInterpretor();
    // Without an interpretor the memory counts as absent and the lower currents, 550 and 200,
    // apply.
    const bool memory = rules && rules->ValidateProductRule(kMemoryRule);
    // Sets a requirement each time, even if the memory state is unchanged. Only the receive side,
    // 56, is given one; its transmit counterpart 57 has none in the table and gets none here.
    Existing(*this, kMultiRateSfpRx)
        .SetPowerRequirement(NewPower(memory ? kMultiRateSfpRxWithMemory : kMultiRateSfpRxWithout));
}
