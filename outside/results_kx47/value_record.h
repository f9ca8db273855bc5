#pragma once
// The record a results object keeps in a settings stream: version 1, the
// body's length, then each stored value (name, type, data), all
// little-endian. Loading takes all of a record or nothing.
#include <cstdint>
#include <vector>

#include "outside/module_kx47/simulation.h"

namespace quor::outside::pmd {

inline constexpr std::uint32_t kRecordVersion = 1;
// The most a record's body may hold.
inline constexpr std::uint32_t kRecordMaxBytes = 1u << 20;
inline constexpr HRESULT kBadRecord = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// Texts, 32-bit integers, floats, doubles, booleans and 1-D arrays of
// 16-bit unsigned integers, floats or texts; other values are left out.
std::vector<BYTE> EncodeRecord(const Values& values);
// False, changing nothing, unless `body` is exactly a record's body.
bool DecodeRecord(const std::vector<BYTE>& body, Values& values);

HRESULT SaveRecord(IStream* stream, const Values& values);
HRESULT LoadRecord(IStream* stream, Values& values);

}  // namespace quor::outside::pmd
