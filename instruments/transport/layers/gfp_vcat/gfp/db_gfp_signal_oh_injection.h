#pragma once
// The header fields one GFP channel transmits in its client data frames
// ("frame" = "data") or its client management frames ("mgt"): PTI, PFI,
// EXI, UPI and, with a linear extension header, CID and the spare byte.
// Each follows its configured value until the user writes it; the event
// "OhResetToConfigured" restores them all.
#include <array>
#include <cstdint>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_data_gfp_oh_tx.h"

inline constexpr LayerMember kGfpSignalOhInjectionMembers[] = {Event("OhResetToConfigured", 0)};
static_assert(CheckLayerMembers(kGfpSignalOhInjectionMembers));

class DbGfpSignalOhInjection : public LayerRecord<DbBaseInjection> {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpSignalOhInjectionMembers;
    enum Field : std::uint8_t { Pti, Pfi, Exi, Upi, Cid, Spare };
    static constexpr std::size_t kFields = 6;

    explicit DbGfpSignalOhInjection(const DbObjectIdentifier& identifier);

    // Every field at its configured value; the base's defaults are not
    // this record's.
    void SetDefaults() override;
    bool IsManagement() const { return management_; }
    DbDataGfpOhTx& At(Field field) { return fields_[field]; }
    bool IsUserModified() const;
    bool ResetToConfigured(DbSendFailure* why = nullptr);

private:
    bool management_;
    std::array<DbDataGfpOhTx, kFields> fields_;
};
