#pragma once
// The nine regenerator section overhead bytes the module transmits in one
// timeslot. The injection members of the base travel and take states, but
// this layer uses none of them.
#include <cstdint>

#include "instruments/transport/layers/common/layer_settings.h"
#include "instruments/transport/layers/sonet_sdh/section/section_overhead.h"

// Keys are the values of ERegeneratorSectionOhByte; the bytes are kept by
// SetDefaults.
inline constexpr auto kRsOhInjectionMembers =
    LayerRowsNamed(kRsOhBytes, Kept(Range<std::uint8_t>("", 0, 255, 0, LayerMap::Overhead)));
static_assert(CheckLayerMembers(kRsOhInjectionMembers));

class DbRsOhInjection : public LayerSettings {
public:
    static constexpr std::span<const LayerMember> kMembers = kRsOhInjectionMembers;
    using Byte = DbDataValidRange<std::uint8_t>;
    static constexpr int kA1 = 0, kA2 = 1, kJ0Z0 = 2, kB1 = 3;

    explicit DbRsOhInjection(const DbObjectIdentifier& identifier) : LayerSettings(kMembers, identifier) {}

    // "Invalid value" for a key above 8.
    Byte& OhByte(int key) const { return Members().Keyed<Byte>(LayerMap::Overhead, key, "DbRsOhInjection"); }
    std::uint8_t GetOhByte(int key) { return ReadMember(*this, OhByte(key)); }
    // The member's checks, then sent.
    void SetOhByte(int key, std::uint8_t value) { WriteMember(*this, OhByte(key), value); }
    // A1 0xF6, A2 0x28, the others 0; sent once.
    void RestoreDefaultOhBytes() {
        WriteDefaultOhBytes();
        AutoUpdate();
    }
    // The same, not sent.
    void WriteDefaultOhBytes() {
        constexpr std::uint8_t kRestored[] = {0xF6, 0x28, 0, 0, 0, 0, 0, 0, 0};
        for (int key = 0; key < static_cast<int>(std::size(kRestored)); ++key) OhByte(key).Set(kRestored[key]);
    }
};
