#pragma once
// A controller as rows: the name given to its family's base, the
// service-disruption layer of a statistics controller, the parts it
// watches (observer type 2), the valid sets it gives at each reset, the
// facts it reads from members of its own record or of other parts, and
// the member rules those facts select. A controller needs code of its own
// only for a rule no row kind expresses.
//
//     inline constexpr LayerControlRows kStatisticRows{.name = "RsStatisticRx", .sdt = ESdtLayerRs, ...};
//     {"RsStatistic", ..., MakeLayerRulesOf<LayerStatisticRules<SCtrlAppStatisticWithSdt>, kStatisticRows>}
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/state/sctrl_app_injection.h"
#include "instruments/transport/database/state/sctrl_app_statistic_with_sdt.h"
#include "instruments/transport/database/state/sctrl_member_rule.h"
#include "instruments/transport/layers/common/layer_control.h"

// A fact row names the record of its own part (`part` kOwnPart) or of
// another single part.
inline constexpr std::int8_t kOwnPart = -1;

// The valid set a member is given at each reset.
struct LayerValidSet {
    const char* member;
    std::span<const double> values;
};
// `bit` is set while the member equals `value`.
struct LayerFact {
    std::int8_t part;
    const char* member;
    double value;
    std::uint32_t bit;
};
struct LayerControlRows {
    const char* name;
    ESdtLayer sdt = ESdtLayerNone;
    std::span<const std::int8_t> observed = {};
    std::span<const LayerValidSet> valid_sets = {};
    std::span<const LayerFact> facts = {};
    std::span<const SCtrlMemberRule> rules = {};
};

// The rows bound to the records: each member found once (ExceptionLogicError
// naming the row for one the record lacks).
class LayerRules {
public:
    LayerRules(const LayerControlRows& rows, const LayerContext& layer, DbObject& own, Observer& controller);
    LayerRules(const LayerRules&) = delete;
    LayerRules& operator=(const LayerRules&) = delete;
    ~LayerRules();

    void FillValidSets() const;
    std::uint32_t Facts() const;

private:
    struct BoundFact {
        const DbDataBase* member;
        double value;
        std::uint32_t bit;
    };
    Observer& controller_;
    std::vector<DbObject*> observed_;
    std::vector<std::pair<DbDataBase*, std::span<const double>>> valid_sets_;
    std::vector<BoundFact> facts_;
};

template <class Base>
class LayerInjectionRules : public Base {
public:
    LayerInjectionRules(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
        : Base(record, layer.parameters, rows.name), rules_(rows, layer, record, *this) {
        this->AddMemberRules(rows.rules);
    }
    void ResetAndUpdate() override {
        rules_.FillValidSets();
        Base::ResetAndUpdate();
    }

protected:
    std::uint32_t GetFacts() override { return Base::GetFacts() | rules_.Facts(); }

private:
    LayerRules rules_;
};

// Over SCtrlAppStatistic, or SCtrlAppStatisticWithSdt on the rows' layer.
template <class Base>
class LayerStatisticRules : public Base {
public:
    LayerStatisticRules(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
        requires std::is_same_v<Base, SCtrlAppStatistic>
        : Base(static_cast<DbBaseStatistic&>(record), layer.parameters, rows.name), rules_(rows, layer, record, *this) {
        this->AddMemberRules(rows.rules);
    }
    LayerStatisticRules(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
        requires std::is_same_v<Base, SCtrlAppStatisticWithSdt>
        : Base(static_cast<DbBaseStatistic&>(record), layer.parameters, *layer.triggers, rows.sdt, rows.name),
          rules_(rows, layer, record, *this) {
        this->AddMemberRules(rows.rules);
    }
    void ResetDbObjects() override {
        rules_.FillValidSets();
        Base::ResetDbObjects();
    }

protected:
    std::uint32_t GetFacts() override { return Base::GetFacts() | rules_.Facts(); }

private:
    LayerRules rules_;
};

template <class Controller, const LayerControlRows& Rows>
std::unique_ptr<LayerControl> MakeLayerRulesOf(const LayerContext& layer, std::size_t part, std::size_t instance) {
    return std::make_unique<LayerController<Controller>>(Rows, layer, layer.records.At(part, instance));
}
