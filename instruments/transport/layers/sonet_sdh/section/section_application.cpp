/*
 * Looks a mapping up in one table for both its timeslot count and its line-rate index, on which
 * the error rate caps are built. A mapping outside the table is handled in two ways: the count
 * falls back to 48, while the rate, and with it each cap, is empty.
 */
#include "instruments/transport/layers/sonet_sdh/section/section_application.h"

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/database/sdh_frame.h"
#include "instruments/transport/database/db_app_param_base.h"

namespace {

struct MappingCount {
    std::uint8_t mapping;
    std::uint32_t timeslots;
    std::int32_t line_rate;
};
// The index cannot be worked out from the count: mappings 4 and 49 both have 3 timeslots, but
// their indexes are 2 and 3. A new line needs all three numbers.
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
        // Tested before BeginObject, so a skipped record leaves no empty object in the report and
        // the begin and end calls stay paired.
        if (object->GetState() == ObjectStateUnsupported) continue;
        stream.BeginObject(object->GetIdentifier());
        object->RefreshAndSerialize(stream);
        stream.EndObject(object->GetIdentifier());
    }
}

// The injection is not consulted, since this cap depends on the line alone.
std::optional<double> RsErrorRateCap(DbAppParamBase& parameters, DbObject&) {
    const std::optional<std::int32_t> rate = LineRateOfMapping(parameters.GetMapping());
    if (!rate) return std::nullopt;
    return SdhFrame::TruncateToSignificantDigits(SdhFrame(*rate, 0, 0).GetLineRateStep(), 1);
}

std::optional<double> MsErrorRateCap(DbAppParamBase& parameters, DbObject& injection) {
    constexpr std::uint8_t kB2 = 0, kRei = 1;
    const std::optional<std::int32_t> rate = LineRateOfMapping(parameters.GetMapping());
    const std::uint8_t type = static_cast<DbBaseInjection&>(injection).AutomatedErrorType().GetValue();
    // An empty rate must not reach the frame's constructor, and types other than B2 and MS-REI
    // have no step here.
    if (!rate || (type != kB2 && type != kRei)) return std::nullopt;
    const SdhFrame frame(*rate, 1, 0);
    return SdhFrame::TruncateToSignificantDigits(type == kB2 ? frame.GetMsRateStep() : frame.GetMsRateStepCapped(),
                                                 1);
}
