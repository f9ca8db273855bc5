#pragma once
// The receive group's statistics controller: each member name is pending
// until its status flag says it is known; the maximum delay is pending
// until the fastest or the slowest member is known, and unapplicable while
// the group has fewer than two members.
#include "instruments/transport/layers/common/layer_rules.h"

class DbVcgAppParam;
class DbVcgStatisticRx;

class SCtrlVcgStatisticRx : public LayerStatisticRules<SCtrlAppStatistic> {
public:
    SCtrlVcgStatisticRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    DbVcgStatisticRx& statistic_;
    DbVcgAppParam* group_;
};
