/*
 * Looks up a mapping's timeslot count and line-rate index in one shared table, and writes records
 * to a stream as bracketed objects. An unlisted mapping still gets a usable count, while its rate
 * comes back empty.
 */
#include "instruments/transport/layers/sonet_sdh/section/section_timeslots.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/framework/application/db_app_param_base.h"

namespace {

struct MappingCount {
    std::uint8_t mapping;
    std::uint32_t timeslots;
    std::int32_t line_rate;
};
// The rate cannot be derived from the count: mappings 4 and 49 both have 3 timeslots, but rates 2
// and 3.
constexpr MappingCount kMappingCounts[] = {
    {1, 192, 6}, {2, 48, 5}, {3, 12, 4}, {4, 3, 2},  {5, 1, 0},  {20, 192, 6}, {21, 48, 5},
    {22, 12, 4}, {23, 3, 2}, {27, 1, 0}, {49, 3, 3}, {50, 1, 1}, {51, 1, 1},   {52, 3, 3},
};

}  // namespace

std::uint32_t TimeslotCountOfMapping(std::uint8_t mapping) {
    for (const MappingCount& row : kMappingCounts)
        if (row.mapping == mapping) return row.timeslots;
    return 48;
}

std::optional<std::int32_t> LineRateOfMapping(std::uint8_t mapping) {
    for (const MappingCount& row : kMappingCounts)
        if (row.mapping == mapping) return row.line_rate;
    return std::nullopt;
}

std::uint32_t GetTimeslotCount(DbAppParamBase& parameters) { return TimeslotCountOfMapping(parameters.GetMapping()); }

void WriteSectionReport(const std::vector<DbObject*>& objects, DbStream& stream) {
    for (DbObject* object : objects) {
        // Tested before BeginObject, so a skipped record leaves no empty object in the stream.
        if (object->GetState() == ObjectStateUnsupported) continue;
        stream.BeginObject(object->GetIdentifier());
        object->RefreshAndSerialize(stream);
        stream.EndObject(object->GetIdentifier());
    }
}
