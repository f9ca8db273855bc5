#pragma once
// The error performance standards, their order, names and far ends, and
// the ends; bit i of a standards mask selects standard i.
#include <array>
#include <cstdint>

enum class EpmsStandard : std::uint8_t {
    G821,
    G826Ism,
    G826Oosm,
    G828Ism,
    G828Oosm,
    G829Ism,
    G829Oosm,
    M2100Ism,
    M2100Oosm,
    M2101Ism,
    M2101Oosm,
};
enum class EpmsEnd : std::uint8_t { Near, Far };

struct EpmsStandardRow {
    const char* name;
    bool far_end;
};
inline constexpr std::array<EpmsStandardRow, 11> kEpmsStandards{{
    {"G821", false},
    {"G826Ism", true},
    {"G826Oosm", false},
    {"G828Ism", true},
    {"G828Oosm", false},
    {"G829Ism", true},
    {"G829Oosm", false},
    {"M2100Ism", true},
    {"M2100Oosm", false},
    {"M2101Ism", true},
    {"M2101Oosm", false},
}};
inline constexpr int kEpmsStandardCount = static_cast<int>(kEpmsStandards.size());
inline constexpr const char* kEpmsEndNames[] = {"near", "far"};

constexpr std::uint32_t EpmsBit(int standard) { return 1u << standard; }
