#pragma once
// One GFP channel's transmitted header and payload FCS errors (no alarms)
// and its client management frames. A manual injection runs from its start
// event until its stop event (10) or the module's done event; the stop
// event is no member, so it never travels.
#include <cstdint>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kGfpSignalInjectionMembers[] = {
    Range<std::uint16_t>("ClientManagementFrameInterval", 10, 1200, 100),
    Plain<bool>("ClientManagementFrameStatus"),
    // The controller gives the UPI kinds.
    Set<std::uint8_t>("ClientManagementFrameUpiValue", {}, 0),
    Plain<std::uint8_t>("ClientManagementFrameUserDefinedUpiValue"),
    Kept(Plain<bool>("ManualErrorGenerationStatus")),
};
static_assert(CheckLayerMembers(kGfpSignalInjectionMembers));

class DbGfpSignalInjection : public LayerRecord<DbBaseInjection> {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpSignalInjectionMembers;
    static constexpr auto kInterval = LayerMemberOf<DbDataValidRange<std::uint16_t>>(kMembers, "ClientManagementFrameInterval");
    static constexpr auto kCmfStatus = LayerMemberOf<DbData<bool>>(kMembers, "ClientManagementFrameStatus");
    static constexpr auto kCmfUpi = LayerMemberOf<DbDataValidList<std::uint8_t>>(kMembers, "ClientManagementFrameUpiValue");
    static constexpr auto kUserUpi = LayerMemberOf<DbData<std::uint8_t>>(kMembers, "ClientManagementFrameUserDefinedUpiValue");
    static constexpr auto kManualStatus = LayerMemberOf<DbData<bool>>(kMembers, "ManualErrorGenerationStatus");
    static constexpr std::uint8_t kStopEvent = 10;

    explicit DbGfpSignalInjection(const DbObjectIdentifier& identifier);

    // The table's and the base's defaults, every type 0, one manual error
    // and the highest rate, unchecked; a running manual injection stays.
    void SetDefaults() override;
    // The same type, or the two tHEC types, or the two eHEC types.
    bool IsSameErrorType() const override;

    // Started with the start event, stopped with the stop event, each only
    // on a change; sent either way.
    void SetManualErrorGenerationStatus(bool on);
    bool StopManualInjection();

private:
    DbData<EventContainer> stop_{DbDataIdentifier("StopManualInjectionEvent"), EventContainer(kStopEvent)};
};
