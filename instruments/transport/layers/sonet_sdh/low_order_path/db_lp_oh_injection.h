#pragma once
// The four low-order overhead bytes the module transmits, keyed by
// ELowOrderOhByte, and the signal label that bits 5 to 7 of V5 carry. V5
// stops at 63: its BIP-2 bits are the module's.
#include <cstdint>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kLpOhInjectionMembers[] = {
    Range<std::uint8_t>("OhByteV5", 0, 63, 0, LayerMap::Overhead, 0),
    Range<std::uint8_t>("OhByteJ2", 0, 255, 0, LayerMap::Overhead, 1),
    Range<std::uint8_t>("OhByteZ6N2", 0, 255, 0, LayerMap::Overhead, 2),
    Range<std::uint8_t>("OhByteZ7Z4", 0, 255, 1, LayerMap::Overhead, 3),
    // The controller gives the labels, 0 to 7.
    Set<std::uint8_t>("PathSignalLabel", {}, 0),
};
static_assert(CheckLayerMembers(kLpOhInjectionMembers));

// The V5 signal label: bits 5 to 7 of the byte, counted from its most
// significant bit, and V5 with another label in them.
constexpr std::uint8_t LabelOfV5(std::uint8_t v5) { return (v5 >> 1) & 7; }
constexpr std::uint8_t V5WithLabel(std::uint8_t v5, std::uint8_t label) {
    return static_cast<std::uint8_t>((v5 & 0xF1) | ((label & 7) << 1));
}

class DbLpOhInjection : public LayerRecord<DbBaseInjection> {
public:
    static constexpr std::span<const LayerMember> kMembers = kLpOhInjectionMembers;

    explicit DbLpOhInjection(const DbObjectIdentifier& identifier);
    // The table's defaults alone; nothing is sent.
    void SetDefaults() override { ResetDescribed(); }

    DbDataValidRange<std::uint8_t>& OhByte(int key) const {
        return Members().Keyed<DbDataValidRange<std::uint8_t>>(LayerMap::Overhead, key & 0xFF, kSource);
    }
    DbDataValidList<std::uint8_t>& PathSignalLabel() const {
        return Get(LayerMemberOf<DbDataValidList<std::uint8_t>>(kMembers, "PathSignalLabel"));
    }
    // Every check first (the byte's, and for V5 its label's), so that a
    // refused write changes nothing; then stored and sent. V5 sets the
    // label too and is sent twice.
    void SetOhByte(int key, std::uint8_t value);
    // The label, validated, then as SetPathSignalLabel.
    void ValidateAndSetPathSignalLabel(std::uint8_t label);
    // Unchecked: the label and bits 5 to 7 of V5, sent.
    void SetPathSignalLabel(std::uint8_t label);
    // The defaults, sent.
    void ResetOhBytes();

private:
    static constexpr const char* kSource = "DbLpOhInjection";
};
