#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_statistic_rx.h"

DbVcgStatisticRx::DbVcgStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {
    // The summaries repeat what each member's path reports.
    for (const auto& [key, alarm] : GetAlarms())
        if (key != 0) alarm->GetModifiableValue().SetTracking(false);
    SetDefaults();
}
