#pragma once
// The rules of this module over the local "ModuleInventory": boards at
// revision "1.0" or later (compared byte-wise, as the host writes versions
// as "%d.%d"), a memory extension fitted, and the rates of the first SFP.
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/link/inventory/mod_inv_interpretor.h"

class ModInvInterpretorForZq90 : public ModInvInterpretor {
public:
    explicit ModInvInterpretorForZq90(DbModInv* inventory) : inventory_(inventory) {}

    bool ValidateProductRule(std::uint32_t rule) override;
    bool IsRateSupported(const std::uint32_t& rate) override;

private:
    bool BoardAtLeast(const char* board, const char* version);

    DbModInv* inventory_;
};
