/*
 * Keeps the received path overhead bytes as zero-initialised members registered with the base
 * statistic.
 */
#include "instruments/transport/database/db_base_path_oh_statistic_rx.h"

#include <algorithm>

namespace {

DbData<unsigned char> Byte(const char* name) { return DbData<unsigned char>(DbDataIdentifier(name)); }

}  // namespace

// The names stand in index order: OhByte returns the element at its enum value, so this list has
// to follow EPathOhByte.
DbBasePathOhStatisticRx::DbBasePathOhStatisticRx(const DbObjectIdentifier& identifier)
    : DbBaseStatistic(identifier, false),
      bytes_{Byte("OhByteJ1"), Byte("OhByteB3"), Byte("OhByteC2"), Byte("OhByteG1"), Byte("OhByteF2"),
             Byte("OhByteH4"), Byte("OhByteZ3F3"), Byte("OhByteZ4K3"), Byte("OhByteZ5N1")} {
    for (auto& byte : bytes_) AddMember(byte);
    DbBasePathOhStatisticRx::SetDefaults();
}

// The bytes are cleared first because the base ends in Invalidate, which sends or notifies.
void DbBasePathOhStatisticRx::SetDefaults() {
    for (auto& byte : bytes_) byte.Set(0);
    DbBaseStatistic::SetDefaults();
}

bool DbBasePathOhStatisticRx::MembersAtDefaults() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [](const auto& byte) { return byte.GetValue() == 0; });
}
