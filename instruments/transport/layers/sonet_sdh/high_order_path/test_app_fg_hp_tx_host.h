#pragma once
// A high-order path foreground transmitter, "SdhHpFGTx" (31) and
// "SdhHpFGTx_1" to "SdhHpFGTx_21" (32 to 52): its path injection (trace, B3
// and REI errors, alarms), its overhead bytes with the C2 label, its pointer
// adjustments and the pointer the module sends, each with its controller
// and COM object. The label and the pointer's support follow the payload
// below it; the error-rate cap follows the line rate of the section above.
// A member path of a concatenation group (own Mapping 13, 15, 25, 26) never
// attaches its pointer parts.
#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/db_base_path_oh_injection.h"
#include "instruments/transport/test_case/state/sctrl_base_path_injection.h"
#include "instruments/transport/test_case/state/sctrl_base_path_oh_injection.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/hop_application.h"
#include "instruments/transport/layers/sonet_sdh/path/com_high_order_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/path/com_hop_injection.h"
#include "instruments/transport/layers/sonet_sdh/pointer/com_pointer_adjustment_injection.h"
#include "instruments/transport/layers/sonet_sdh/pointer/com_pointer_adjustment_statistic_tx.h"
#include "instruments/transport/layers/sonet_sdh/pointer/sctrl_ptr_injection.h"
#include "instruments/transport/layers/sonet_sdh/pointer/sctrl_ptr_statistic_tx.h"

namespace hp_tx {

enum Part : std::uint8_t { Injection, Overhead, PtrInjection, PtrStatistic };

}  // namespace hp_tx

class TestAppFgHpTxHost
    : public HopApplication<ApfTestApplication, SCtrlBasePathOhInjection, hp_tx::Overhead, SCtrlBasePathInjection> {
public:
    explicit TestAppFgHpTxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhHpFGTx", 31));

    DbBasePathInjection& GetInjection() const { return Get<DbBasePathInjection>(hp_tx::Injection); }
    DbBasePathOhInjection& GetOhInjection() const { return Get<DbBasePathOhInjection>(hp_tx::Overhead); }
    DbPtrInjection& GetPtrInjection() const { return Get<DbPtrInjection>(hp_tx::PtrInjection); }
    DbPtrStatisticTx& GetPtrStatistic() const { return Get<DbPtrStatisticTx>(hp_tx::PtrStatistic); }
    SCtrlBasePathInjection& Path() const { return GetController<SCtrlBasePathInjection>(hp_tx::Injection); }
    SCtrlPtrInjection& PtrInjectionControl() const { return Pointer<SCtrlPtrInjection>(hp_tx::PtrInjection); }
    SCtrlPtrStatisticTx& PtrStatisticControl() const { return Pointer<SCtrlPtrStatisticTx>(hp_tx::PtrStatistic); }

private:
    template <class Controller>
    Controller& Pointer(std::size_t part) const {
        return static_cast<PointerPathControl<Controller>&>(*Controls().At(part)).Get();
    }
};
