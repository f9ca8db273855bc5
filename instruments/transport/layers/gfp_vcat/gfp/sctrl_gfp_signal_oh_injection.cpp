/*
 * Derives a configured value for each transmitted header field and stores it as that field's
 * default, so that a restore only has to apply the defaults. The values come from three related
 * records: the channel configuration and the channel injection, attached at construction, and the
 * global configuration, attached later and required for readiness. Evaluation and restore both go
 * through the same field loop, which gathers their changes into a single send.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_signal_oh_injection.h"

#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_oh_injection.h"

namespace {

using OhField = DbGfpSignalOhInjection::Field;
constexpr std::uint8_t kManagementPti = 4;
// This is a UPI code to transmit, whereas the next constant is a choice in the CMF UPI setting;
// the two share the value 1 but are not interchangeable.
constexpr std::uint8_t kLossOfClientSignalUpi = 1;
constexpr std::uint8_t kUserDefinedCmfUpi = 1;
constexpr std::uint8_t kRestoreEvent = 0;

}  // namespace

SCtrlGfpSignalOhInjection::SCtrlGfpSignalOhInjection(const LayerControlRows& rows, const LayerContext& layer,
                                                     DbObject& record, DbGfpSignalConfigurationCoupled& configuration,
                                                     DbGfpSignalInjection& injection)
    : LayerInjectionRules(rows, layer, record), overhead_(static_cast<DbGfpSignalOhInjection&>(record)) {
    configuration_.Attach(&configuration);
    injection_.Attach(&injection);
}

void SCtrlGfpSignalOhInjection::AttachGlobalConfiguration(DbGfpGlobalConfigurationCoupled* global) {
    global_.Attach(global);
    Update(nullptr, nullptr);
}

bool SCtrlGfpSignalOhInjection::IsReady() { return global_.Get() && LayerInjectionRules::IsReady(); }

// Dereferences the global record unchecked, so it may be called only while that record is
// attached.
bool SCtrlGfpSignalOhInjection::IsLinear() const { return global_.Get()->ExtensionMode().GetValue() == 1; }

template <class Change>
DbChangeFlags SCtrlGfpSignalOhInjection::ChangeFields(Change change) {
    // Auto-update stays off for the whole loop and comes back on only after the explicit send, so
    // a change to several fields goes out once. The callback must not return early past this
    // function, or auto-update would stay off.
    overhead_.SetAutoUpdate(false);
    DbChangeFlags changed;
    for (std::uint8_t field = 0; field < DbGfpSignalOhInjection::kFields; ++field)
        changed |= change(static_cast<OhField>(field), overhead_.At(static_cast<OhField>(field)));
    if (changed.IsValueChanged()) overhead_.Update();
    overhead_.SetAutoUpdate(true);
    return changed;
}

// Replaces the base's tracking: this record's event 0 is the restore.
void SCtrlGfpSignalOhInjection::TrackInjectionEvents(Subject* subject, Argument* argument) {
    if (!overhead_.IsEventNotification(kRestoreEvent, subject, argument)) return;
    // The defaults already hold the configured values, so nothing is derived again here.
    ChangeFields([](OhField, DbDataGfpOhTx& field) { return field.ApplyDefaultValue(); });
}

bool SCtrlGfpSignalOhInjection::UpdateExtraMemberStates(Subject*, Argument*) {
    const DbGfpSignalConfigurationCoupled& channel = *configuration_.Get();
    const DbGfpGlobalConfigurationCoupled& global = *global_.Get();
    DbGfpSignalInjection& injection = *injection_.Get();
    const bool management = overhead_.IsManagement();
    const bool linear = IsLinear();
    // Gives the configured value, or -1 for a field that has none now; int is used so that -1
    // stays distinct from every byte value.
    const auto configured = [&](OhField field) -> int {
        switch (field) {
            case OhField::Pti: return management ? kManagementPti : 0;
            case OhField::Pfi:
                return channel.Get(management ? DbGfpSignalConfigurationCoupled::kMgtPfi
                                              : DbGfpSignalConfigurationCoupled::kDataPfi)
                    .GetValue();
            case OhField::Exi: return global.ExtensionMode().GetValue();
            case OhField::Upi:
                if (!management) return global.GetCdfUpiCode();
                if (injection.Get(DbGfpSignalInjection::kCmfUpi).GetValue() == kUserDefinedCmfUpi)
                    return injection.Get(DbGfpSignalInjection::kUserUpi).GetValue();
                // The setting is translated, not copied: choice 0 transmits UPI 1, choice 1 was
                // answered above with the user's own UPI, and any other choice gives 0.
                return injection.Get(DbGfpSignalInjection::kCmfUpi).GetValue() == 0 ? kLossOfClientSignalUpi : 0;
            case OhField::Cid: return linear ? channel.Get(DbGfpSignalConfigurationCoupled::kCid).GetValue() : -1;
            case OhField::Spare: return linear ? 0 : -1;
        }
        return -1;
    };
    const DbChangeFlags changed = ChangeFields([&](OhField field, DbDataGfpOhTx& member) -> DbChangeFlags {
        const int value = configured(field);
        // Without the linear header, CID and spare keep their last default, and an unchanged
        // default is not set again. With management frames in linear mode, PTI gets 4 and spare
        // gets 0.
        if (value < 0 || member.GetDefaultValue() == value) return {};
        return member.SetDefaultValue(static_cast<std::uint8_t>(value));
    });
    return changed.Any();
}

// Both bits are negative facts, set when the extension is not linear or when the user has modified
// no field; the rows use them to withhold CID and spare, and the restore.
std::uint32_t SCtrlGfpSignalOhInjection::GetFacts() {
    return LayerInjectionRules::GetFacts() | (IsLinear() ? 0 : NoExtension) |
           (overhead_.IsUserModified() ? 0 : NotModified);
}
