#pragma once
// The multiplex section transmitter "SdhMsTx" (29): its injection and the
// overhead of 48 timeslots, each with its controller and its COM object.
// The overhead records join the injection list before the injection; the
// controllers join the test before the base application.
#include "instruments/transport/framework/application/apf_test_application.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/sctrl_ms_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/sctrl_ms_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_application.h"

namespace ms_tx {

enum Part : std::uint8_t { Injection, Overhead };

inline constexpr LayerPart kParts[] = {
    {"MsInjection", LayerRole::Injection, MakeLayerRecord<DbMsInjection>, {},
     MakeLayerRulesOf<SCtrlMsInjection, kInjectionRows>,
     MakeLayerComOf<quor::transport::ComMultiplexSectionInjection>},
    {"MsOhInjection", LayerRole::Injection, MakeLayerRecord<DbMsOhInjection>, kTimeslots,
     MakeLayerRulesOf<SCtrlMsOhInjection, kOverheadRows>,
     MakeLayerComOf<quor::transport::ComMultiplexSectionOhInjection>},
};
inline constexpr std::uint8_t kRoleOrder[] = {Overhead, Injection};
// The controllers join and leave before the base application.
inline constexpr std::uint8_t kJoin[] = {Injection, Overhead, kLayerCompositeStep, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, kRoleOrder, nullptr, {.join = kJoin, .leave = kJoin}};
static_assert(CheckLayerParts(kLayer));

}  // namespace ms_tx

class TestAppMsTxHost : public SectionApplication<ApfTestApplication> {
public:
    explicit TestAppMsTxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhMsTx", 29))
        : SectionApplication(ms_tx::kLayer, identifier) {}

    DbMsInjection& GetInjection() const { return Get<DbMsInjection>(ms_tx::Injection); }
    // Timeslot index 0 to 47.
    DbMsOhInjection& GetOhInjection(std::size_t timeslot) const {
        return Get<DbMsOhInjection>(ms_tx::Overhead, timeslot);
    }
};
