#pragma once
// The controllers of the optical connector's statistics. The transmitter's
// detected wavelength is read-only whatever the record's state. The
// receiver's input status is read-only, and its five measurements (not the
// nominal rate) are pending while a test runs without input and show the
// record's state again once the input is back; its loss of signal
// triggers on the optical layer, its frequency alarm never.
#include <array>

#include "instruments/transport/test_case/state/sctrl_app_statistic.h"
#include "instruments/transport/test_case/state/sctrl_app_statistic_with_sdt.h"
#include "instruments/transport/layers/common/layer_rules.h"

// The members a controller sets are found once: a record keeps its members
// for its life, and the states are set at every update.
class SCtrlOpcStatisticsTx final : public LayerStatisticRules<SCtrlAppStatistic> {
public:
    SCtrlOpcStatisticsTx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);

protected:
    bool ApplyMemberStates(Subject* subject, Argument* argument) override;

private:
    DbDataBase& wavelength_;
};

class SCtrlOpcStatisticsRx final : public LayerStatisticRules<SCtrlAppStatisticWithSdt> {
public:
    SCtrlOpcStatisticsRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);

protected:
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;

private:
    DbData<bool>& input_;
    std::array<DbDataBase*, 5> measurements_;
};
