/*
 * Answers product rule and rate questions from the inventory lists. The lists are read through the
 * refreshing accessors, so a question that reaches one first requests an update from the owner.
 */
#include "instruments/transport/link/inventory/mod_inv_interpretor_for_zq90.h"

#include <string>

#include "instruments/transport/runtime/trace.h"

namespace {

// A rule holds for a board at a least version, or for a memory board fitted.
struct ProductRule {
    std::uint32_t rule;
    const char* board;  // null: the memory extension rule
};
constexpr const char* kLeastVersion = "1.0";
constexpr ProductRule kRules[] = {
    {0, "Carrowen"}, {1, "Dunlark"}, {2, "Fenmarl"}, {3, "Grevolt"}, {4, "Harlun"}, {17, nullptr},
};

constexpr const char* kRates[] = {"STM-1", "STM-4", "STM-16"};

}  // namespace

bool ModInvInterpretorForZq90::BoardAtLeast(const char* board, const char* version) {
    // The first entry with the board's name decides, and later duplicates are not looked at.
    // Versions compare as text: "1.2" passes against "1.0" and "0.9" does not.
    for (const SoftwarePackageContainer& entry : inventory_->BoardRevisionList().GetValue().GetList())
        if (entry.Text(SoftwarePackageFields::Name) == board)
            return entry.Text(SoftwarePackageFields::Version) >= std::string(version);
    return false;
}

bool ModInvInterpretorForZq90::ValidateProductRule(std::uint32_t rule) {
    for (const ProductRule& known : kRules) {
        if (known.rule != rule) continue;
        // Rule 17 takes this path: one memory record is enough, whatever it contains.
        if (!known.board) return !inventory_->DdrDeviceList().GetValue().GetList().empty();
        return BoardAtLeast(known.board, kLeastVersion);
    }
    TraceError("ModInvInterpretorForZq90::ValidateProductRule Unknowned Rule");
    return false;
}

bool ModInvInterpretorForZq90::IsRateSupported(const std::uint32_t& rate) {
    const auto& sfps = inventory_->SfpDeviceList().GetValue().GetList();
    // The range test must come before kRates is indexed; a rate of 3 is answered false.
    if (sfps.empty() || rate >= std::size(kRates)) return false;
    // Only the first transceiver in the list is consulted.
    return sfps.front().Text(SfpDeviceFields::Speed).find(kRates[rate]) != std::string::npos;
}
