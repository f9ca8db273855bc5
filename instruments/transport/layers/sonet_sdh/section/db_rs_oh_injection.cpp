/*
 * Reads, writes and restores the transmitted overhead bytes by key. A single write goes through
 * WriteMember, while a restore sets the bytes directly and updates once at the end.
 */
#include "instruments/transport/layers/sonet_sdh/section/db_rs_oh_injection.h"

#include "instruments/transport/database/db_member_access.h"

namespace {

// The index is the key, so 0xF6 belongs to key 0 (A1) and 0x28 to key 1 (A2). A tenth entry would
// reach key 9, which OhByte refuses.
constexpr std::uint8_t kRestored[] = {0xF6, 0x28, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

DbRsOhInjection::DbRsOhInjection(const DbObjectIdentifier& identifier)
    : LayerRecord(kRsOhInjectionMembers, identifier, true, true) {}

std::uint8_t DbRsOhInjection::GetOhByte(int key) { return ReadMember(*this, OhByte(key)); }
void DbRsOhInjection::SetOhByte(int key, std::uint8_t value) { WriteMember(*this, OhByte(key), value); }

void DbRsOhInjection::RestoreDefaultOhBytes() {
    WriteDefaultOhBytes();
    AutoUpdate();
}

void DbRsOhInjection::WriteDefaultOhBytes() {
    for (int key = 0; key < static_cast<int>(std::size(kRestored)); ++key) OhByte(key).Set(kRestored[key]);
}
