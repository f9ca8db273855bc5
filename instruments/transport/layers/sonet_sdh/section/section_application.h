#pragma once
// A section layer's application: a described layer with the timeslot
// count of its line and the report that skips unsupported records.
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/sonet_sdh/section/section_timeslots.h"

template <class Base>
class SectionApplication : public ApfLayerApplication<Base> {
public:
    SectionApplication(const LayerDescription& layer, const ApfIdentifier& identifier)
        : ApfLayerApplication<Base>(identifier, layer) {}

    std::uint32_t GetTimeslotCount() const { return ::GetTimeslotCount(*this->GetAppParam()); }
    std::uint32_t ActiveCount() const override { return ActiveTimeslots(GetTimeslotCount()); }
    void GenerateReport(DbStream& stream) override { WriteSectionReport(this->GetReportObjects(), stream); }
};
