#pragma once
// The receive member's statistics controller: with valid statistics, a
// loss of alignment from the hardware, a present loss of multiframe or
// affecting path alarms hold its differential delay and accepted SQ
// pending.
#include "instruments/transport/layers/common/layer_rules.h"

class DbVcgMemberStatisticRx;

class SCtrlVcgMemberStatisticRx : public LayerStatisticRules<SCtrlAppStatistic> {
public:
    SCtrlVcgMemberStatisticRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    DbVcgMemberStatisticRx& statistic_;
};
