/*
 * Holds the error injection state of one channel and starts or stops its manual injection. The
 * stored status decides whether a request is a change, so asking twice for the same state sends no
 * second start or stop event.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_injection.h"

namespace {

// The error type's header: tHEC 0 and 1, eHEC 2 and 3, FCS 4 alone.
int HeaderOfErrorType(std::uint8_t type) { return type < 4 ? type / 2 : type; }

}  // namespace

DbGfpSignalInjection::DbGfpSignalInjection(const DbObjectIdentifier& identifier)
    : LayerRecord(kMembers, identifier, false, true) {
    DbGfpSignalInjection::SetDefaults();
}

void DbGfpSignalInjection::SetDefaults() {
    LayerRecord::SetDefaults();
    ManualErrorType().Set(0);
    AutomatedErrorType().Set(0);
    AmountOfManualErrors().Set(1);
    AutomatedErrorRate().Set(0.1);
}

bool DbGfpSignalInjection::IsSameErrorType() const {
    auto& self = const_cast<DbGfpSignalInjection&>(*this);
    // Types are compared by header: 2 and 3 both divide to 1 and match, while 3 gives 1 and 4
    // stays 4, so they differ.
    return HeaderOfErrorType(self.ManualErrorType().GetValue()) ==
           HeaderOfErrorType(self.AutomatedErrorType().GetValue());
}

void DbGfpSignalInjection::SetManualErrorGenerationStatus(bool on) {
    DbData<bool>& status = Get(kManualStatus);
    if (!status.GetValue() && on) {
        SendManualError();
        status.Set(true);
    } else if (status.GetValue() && !on) {
        StopManualInjection();
        status.Set(false);
    }
    // Reached on an unchanged request too, when neither branch ran.
    AutoUpdate();
}

bool DbGfpSignalInjection::StopManualInjection() { return SendEvent(stop_.GetValue()); }
