#pragma once
// The receive group's statistics controller: each member name is pending
// until its status flag says it is known; the maximum delay is pending
// until the fastest or the slowest member is known, and unapplicable while
// the group has fewer than two members.
#include <array>

#include "instruments/transport/layers/common/layer_rules.h"

class DbVcgAppParam;

class SCtrlVcgStatisticRx : public LayerStatisticRules<SCtrlAppStatistic> {
public:
    SCtrlVcgStatisticRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    // A member name and the flag that says it is known.
    struct Named {
        DbDataBase* member;
        const DbData<bool>* known;
    };

    DbVcgAppParam* group_;
    // The record's members found once, since they are fixed when it is
    // built: the fastest, the reference and the slowest, then the maximum.
    std::array<Named, 3> names_;
    DbDataBase& maximum_;
};
