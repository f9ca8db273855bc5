#pragma once
// What the four section applications share: how many timeslots the line
// signal has, the automated error rate caps of its sections, and a report
// that leaves out the unsupported records.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

class DbAppParamBase;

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

// The line's B1 rate, to one significant digit; none for a line the frame
// does not know.
std::optional<double> RsErrorRateCap(DbAppParamBase& parameters, DbObject& injection);
// The highest rate of the automated error type (B2 or MS-REI) on the line
// of the application's `Mapping`, to one significant digit; none for a
// line or an error type the frame does not know.
std::optional<double> MsErrorRateCap(DbAppParamBase& parameters, DbObject& injection);

// A section layer's application: a described layer with the timeslot
// count of its line and the report that skips unsupported records.
template <class Base>
class SectionApplication : public ApfLayerApplication<Base> {
public:
    SectionApplication(const LayerDescription& layer, const ApfIdentifier& identifier)
        : ApfLayerApplication<Base>(identifier, layer) {}

    std::uint32_t GetTimeslotCount() const { return ::GetTimeslotCount(*this->GetAppParam()); }
    std::uint32_t ActiveCount() const override { return ActiveTimeslots(GetTimeslotCount()); }
    void GenerateReport(DbStream& stream) override { WriteSectionReport(this->GetReportObjects(), stream); }
};
