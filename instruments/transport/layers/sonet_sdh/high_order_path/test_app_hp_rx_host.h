#pragma once
// A high-order path receiver, "SdhHpRx" (53) and "SdhHpRx_1" to "SdhHpRx_21"
// (54 to 74): what it expects (trace, signal label, TIM and PLM monitoring),
// its statistics, received overhead and pointer statistics, each with its
// controller and COM object, and the error performance records of G.828 and
// M.2101 at both ends. The expected label and the pointer's support follow
// the payload below it.
#include "instruments/transport/database/db_base_path_injection_rx.h"
#include "instruments/transport/database/db_base_path_oh_statistic_rx.h"
#include "instruments/transport/database/db_base_path_statistic_rx.h"
#include "instruments/transport/test_case/state/sctrl_base_path_injection_rx.h"
#include "instruments/transport/test_case/state/sctrl_base_path_oh_statistic_rx.h"
#include "instruments/transport/test_case/state/sctrl_base_path_statistic_rx.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/hop_application.h"
#include "instruments/transport/layers/sonet_sdh/path/com_high_order_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/path/com_hop_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/path/com_hop_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/pointer/com_pointer_adjustment_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/pointer/sctrl_ptr_statistic_rx.h"
#include "instruments/transport/layers/epms/epms_part.h"

namespace hp_rx {

enum Part : std::uint8_t { Injection, Statistic, Overhead, Pointer, Epms };

}  // namespace hp_rx

class TestAppHpRxHost
    : public HopApplication<ApfTestApplicationRx, SCtrlBasePathInjectionRx, hp_rx::Injection, SCtrlBasePathInjectionRx> {
public:
    explicit TestAppHpRxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhHpRx", 53));

    DbBasePathInjectionRx& GetInjection() const { return Get<DbBasePathInjectionRx>(hp_rx::Injection); }
    DbBasePathStatisticRx& GetStatistic() const { return Get<DbBasePathStatisticRx>(hp_rx::Statistic); }
    DbBasePathOhStatisticRx& GetOhStatistic() const { return Get<DbBasePathOhStatisticRx>(hp_rx::Overhead); }
    DbPtrStatisticRx& GetPtrStatistic() const { return Get<DbPtrStatisticRx>(hp_rx::Pointer); }
};
