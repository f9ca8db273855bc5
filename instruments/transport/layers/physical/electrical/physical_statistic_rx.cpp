/*
 * Zeroes the double range rows between the wide rates' reset and the base class's, choosing them
 * by type and kind because the cast relies on both.
 */
#include "instruments/transport/layers/physical/electrical/physical_statistic_rx.h"

void PhysicalStatisticRx::ResetToAbsent() {
    wide_.ResetToAbsent();
    const std::span<const LayerMember> rows = Members().Rows();
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (rows[row].type == LayerType::Double && rows[row].kind == LayerKind::Range)
            static_cast<DbDataValidRange<double>&>(Members().At(row)).Set(0);
    LayerStatistic::ResetToAbsent();
}
