/*
 * Turns the placed child's mapping and the module inventory into one yes or no, the laser cut-off.
 * An inventory report or a direct call enters through Update, which asks IsCutOff and writes the
 * answer to the cut-off record.
 */
#include "instruments/transport/layers/physical/optical/processor_laser_cutoff.h"

#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/link/inventory/mod_inv_interpretor.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"
#include "instruments/transport/layers/physical/optical/db_op_conn_config_laser_cutoff.h"

namespace {

// The SDH and the SONET code of one rate, and its index.
struct LineRate {
    std::uint8_t sdh;
    std::uint8_t sonet;
    std::uint32_t rate;
};
constexpr LineRate kRates[] = {{2, 21, 2}, {3, 22, 1}, {4, 23, 0}};

}  // namespace

ProcessorLaserCutoff::ProcessorLaserCutoff(DbOpConnConfigLaserCutoff& cutoff, SubAppModInvHost& inventory)
    : cutoff_(cutoff), inventory_(inventory) {
    // GetInventory is used unchecked, so the creator must make sure it is not null, and the
    // inventory must outlive this object, whose destructor unregisters.
    inventory_.GetInventory()->Register(this, 4);
}

ProcessorLaserCutoff::~ProcessorLaserCutoff() { inventory_.GetInventory()->Unregister(this); }

std::optional<std::uint32_t> ProcessorLaserCutoff::RateOf(std::uint8_t mapping) {
    for (const LineRate& known : kRates)
        if (mapping == known.sdh || mapping == known.sonet) return known.rate;
    return std::nullopt;
}

// Whatever is missing counts as cut off: no child, an unlisted mapping or no interpretor. Mapping
// 22 gives rate 1, and only a supported rate 1 then returns false.
bool ProcessorLaserCutoff::IsCutOff() const {
    if (!child_) return true;
    const std::optional<std::uint32_t> rate = RateOf(child_->GetMapping());
    if (!rate) return true;
    ModInvInterpretor* rules = inventory_.GetInterpretor();
    return !rules || !rules->IsRateSupported(*rate);
}

void ProcessorLaserCutoff::Update(Subject*, Argument*) { cutoff_.SetLaserCutoffStatus(IsCutOff()); }
