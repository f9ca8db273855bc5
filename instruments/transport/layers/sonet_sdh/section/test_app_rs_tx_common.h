#pragma once
// The regenerator section transmitter's records: its injection, the
// module's feedback and the overhead bytes of 48 timeslots. The overhead
// records join the injection list before the injection; the feedback is a
// statistic, frozen and reset with the test.
#include "instruments/transport/framework/application/apf_test_application.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection_feedback.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_application.h"

inline constexpr LayerPart kRsTxParts[] = {
    {"RsInjection", LayerRole::Injection, MakeLayerRecord<DbRsInjection>},
    {"RsInjectionFeedback", LayerRole::Statistic, MakeLayerRecord<DbRsInjectionFeedback>},
    {"RsOhInjection", LayerRole::Injection, MakeLayerRecord<DbRsOhInjection>, true},
};
inline constexpr std::uint8_t kRsTxRoleOrder[] = {2, 0, 1};
inline constexpr LayerDescription kRsTxLayer{kRsTxParts, kRsTxRoleOrder};
static_assert(CheckLayerParts(kRsTxLayer));

class TestAppRsTxCommon : public SectionApplication<ApfTestApplication> {
public:
    explicit TestAppRsTxCommon(const ApfIdentifier& identifier) : SectionApplication(kRsTxLayer, identifier) {}

    DbRsInjection& GetInjection() const { return Get<DbRsInjection>(0); }
    DbRsInjectionFeedback& GetFeedback() const { return Get<DbRsInjectionFeedback>(1); }
    // Timeslot index 0 to 47.
    DbRsOhInjection& GetOhInjection(std::size_t timeslot) const { return Get<DbRsOhInjection>(2, timeslot); }
};
