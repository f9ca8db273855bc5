#pragma once
// The controllers of the optical connector's statistics. The transmitter's
// detected wavelength is read-only whatever the record's state. The
// receiver's input status is read-only, and its five measurements (not the
// nominal rate) are pending while a test runs without input and show the
// record's state again once the input is back; its loss of signal
// triggers on the optical layer, its frequency alarm never.
#include "instruments/transport/database/state/sctrl_app_statistic.h"
#include "instruments/transport/database/state/sctrl_app_statistic_with_sdt.h"
#include "instruments/transport/layers/common/layer_rules.h"

class SCtrlOpcStatisticsTx final : public LayerStatisticRules<SCtrlAppStatistic> {
public:
    using LayerStatisticRules::LayerStatisticRules;

protected:
    bool ApplyMemberStates(Subject* subject, Argument* argument) override;
};

class SCtrlOpcStatisticsRx final : public LayerStatisticRules<SCtrlAppStatisticWithSdt> {
public:
    using LayerStatisticRules::LayerStatisticRules;

protected:
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;
};
