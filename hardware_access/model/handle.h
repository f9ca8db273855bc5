#pragma once
// The 32-bit handle that names every card, link, unit and module of the
// chassis model, and the hardware address by which the transport component
// names the same item.
//
//   real item:    card (0..254) << 24 | link << 16 | unit << 8 | slot
//   virtual item: 0xFF << 24 | unit << 16 | slot (16 bits; no link field)
//
// Slot 15 names a card (link and unit 0) or a unit, 254 a chained unit
// without identity of its own, 14 a unit controller (never part of the tree).
#include "platform/win/wintypes.h"

inline constexpr ULONG kMissingHandle = 0xFEFEFEFE;
inline constexpr ULONG kVirtualUnitHandle = 0xFFFFFFFF;
inline constexpr ULONG kVirtualCard = 255;
inline constexpr ULONG kCardSlot = 15;
inline constexpr ULONG kUnitSlot = 15;
inline constexpr ULONG kChainedUnitSlot = 254;
inline constexpr ULONG kControllerSlot = 14;

struct HandleParts {
    ULONG card;
    ULONG link;
    ULONG unit;
    ULONG slot;
};

// For a virtual handle the link and the unit are the same number and the
// slot has 16 bits.
constexpr HandleParts SplitHandle(ULONG h) {
    const ULONG card = h >> 24;
    const ULONG link = (h >> 16) & 0xFF;
    if (card == kVirtualCard) return {card, link, link, h & 0xFFFF};
    return {card, link, (h >> 8) & 0xFF, h & 0xFF};
}

// The slot is or-ed in as given: 0..255 for real items, 0..65535 for virtual ones.
constexpr ULONG MakeHandle(ULONG card, ULONG link, ULONG unit, ULONG slot) {
    if (card == kVirtualCard) return 0xFF000000u | unit << 16 | slot;
    return card << 24 | link << 16 | unit << 8 | slot;
}

// Whether the parts of an address fit its handle: one byte each for a real
// item; a virtual item's unit takes one byte and its slot two. A part too
// large would spill into its neighbour and name another item.
constexpr bool AddressFits(ULONG card, ULONG link, ULONG unit, ULONG slot) {
    if (card == kVirtualCard) return unit <= 0xFF && slot <= 0xFFFF;
    return card < kVirtualCard && link <= 0xFF && unit <= 0xFF && slot <= 0xFF;
}

// The keys under which each level files its child.
constexpr ULONG CardKey(ULONG h) { return h >> 24; }
constexpr ULONG LinkKey(ULONG h) { return (h >> 16) & 0xFF; }
constexpr ULONG UnitKey(ULONG h) { return SplitHandle(h).unit; }
constexpr ULONG SlotKey(ULONG h) { return SplitHandle(h).slot; }

// The four address bytes card, link, unit, slot read as one little-endian value.
constexpr ULONG AddressValue(BYTE card, BYTE link, BYTE unit, BYTE slot) {
    return ULONG{card} | ULONG{link} << 8 | ULONG{unit} << 16 | ULONG{slot} << 24;
}

// The hardware address of an item, each part cut to one byte.
constexpr ULONG HardwareAddress(ULONG h) {
    const HandleParts p = SplitHandle(h);
    return AddressValue(BYTE(p.card), BYTE(p.link), BYTE(p.unit), BYTE(p.slot));
}

// The address of another object of the same unit (its controller at slot 14).
constexpr ULONG UnitObjectAddress(ULONG h, BYTE slot) {
    const HandleParts p = SplitHandle(h);
    return AddressValue(BYTE(p.card), BYTE(p.link), BYTE(p.unit), slot);
}

// The handle of an address (card, link, unit, slot bytes).
constexpr ULONG HandleOfAddress(BYTE card, BYTE link, BYTE unit, BYTE slot) {
    return MakeHandle(card, link, unit, slot);
}

// What an address names, by its slot byte.
enum class AddressKind { Card, Unit, Controller, Module };

constexpr AddressKind KindOfAddress(BYTE link, BYTE unit, BYTE slot) {
    if (slot == kCardSlot) return link == 0 && unit == 0 ? AddressKind::Card : AddressKind::Unit;
    if (slot == kChainedUnitSlot) return AddressKind::Unit;
    if (slot == kControllerSlot) return AddressKind::Controller;
    return AddressKind::Module;
}
