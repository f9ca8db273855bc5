#pragma once
// What the four section applications share: how many timeslots the line
// signal has, and a report that leaves out the unsupported records.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "instruments/transport/layers/common/layer_part.h"

class DbAppParamBase;
class DbObject;
class DbStream;

// The STS-1/STM-0 timeslots of a `Mapping`; 48 for a value of no line.
std::uint32_t TimeslotCountOfMapping(std::uint8_t mapping);
// The frame's line-rate index of a `Mapping`; none for a value of no line.
std::optional<std::int32_t> LineRateOfMapping(std::uint8_t mapping);
// The application's current `Mapping`, asked of its owner first.
std::uint32_t GetTimeslotCount(DbAppParamBase& parameters);
// The count bounded by the records a family holds (192-timeslot lines).
inline std::uint32_t ActiveTimeslots(std::uint32_t count) {
    return std::min<std::uint32_t>(count, kLayerFamilySize);
}
// Each object in order, skipping those of state 0.
void WriteSectionReport(const std::vector<DbObject*>& objects, DbStream& stream);
