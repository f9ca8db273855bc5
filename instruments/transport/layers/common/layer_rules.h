#pragma once
// A controller as rows: the name given to its family's base, the
// service-disruption layer of a statistics controller, the parts it
// watches (observer type 2), the valid sets it gives at each reset, the
// facts it reads from members of its own record or of other parts, the
// member rules those facts select, the values, sets and bounds one member
// takes from another's value, the rate caps, and whether a second receiver
// takes part outside the dual-receive test mode. A controller needs code of
// its own only for a rule no row kind expresses.
//
//     inline constexpr LayerControlRows kStatisticRows{.name = "RsStatisticRx", .sdt = ESdtLayerRs, ...};
//     {"RsStatistic", ..., MakeLayerRulesOf<LayerStatisticRules<SCtrlAppStatisticWithSdt>, kStatisticRows>}
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/test_case/state/sctrl_app_statistic_with_sdt.h"
#include "instruments/transport/test_case/state/sctrl_member_rule.h"
#include "instruments/transport/layers/common/layer_control.h"

// A fact row names the record of its own part (`part` kOwnPart) or of
// another single part; a value row's key may also be a member of the
// application's parameters (kParametersPart). Either may read the parent
// application's placement (kParentPart), bound while the controller is
// given one (SetParent): without it the fact is false and the row idle.
inline constexpr std::int8_t kOwnPart = -1;
inline constexpr std::int8_t kParametersPart = -2;
inline constexpr std::int8_t kParentPart = -3;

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

// What a value row gives its own record's `target` for each value of the
// key member: a valid set (at each reset, before the defaults), a value
// (at each reset, after them), a maximum (at each reset and each
// evaluation) or a valid set at each evaluation (Evaluated). A key no case
// names takes `otherwise`, or, without one, leaves the target as it is; so
// does a case that `leaves` it.
enum class LayerValueKind : std::uint8_t { ValidSet, Value, Maximum, Evaluated };
struct LayerValueCase {
    double key;
    double value = 0;
    std::span<const double> set = {};
    bool leaves = false;
};
struct LayerValueRow {
    const char* target;
    std::int8_t part;
    const char* key;
    LayerValueKind kind;
    std::span<const LayerValueCase> cases;
    const LayerValueCase* otherwise = nullptr;
};

// A rate cap: the highest rate `member` may take, from the parameters and
// the controller's own record; none (or a NaN) where the frame size is not
// known, which leaves the maximum as it is and is traced once.
using LayerCapRule = std::optional<double> (*)(DbAppParamBase& parameters, DbObject& own);
struct LayerRateCap {
    const char* member;
    LayerCapRule rule;
};

struct LayerControlRows {
    const char* name;
    ESdtLayer sdt = ESdtLayerNone;
    std::span<const std::int8_t> observed = {};
    std::span<const LayerValidSet> valid_sets = {};
    std::span<const LayerFact> facts = {};
    std::span<const SCtrlMemberRule> rules = {};
    std::span<const LayerValueRow> values = {};
    std::span<const LayerRateCap> caps = {};
    // Facts of the record's place among the timeslots: `first_timeslot`
    // while it is timeslot 1's, `other_timeslot` while it is another's.
    std::uint32_t first_timeslot = 0;
    std::uint32_t other_timeslot = 0;
    // The record of a second receiver (instance 1) is supported only while
    // the test runs in the dual-receive mode; the first's always.
    bool second_receiver = false;
};

// The rows bound to the records: each member found once (ExceptionLogicError
// naming the row for one the record lacks).
class LayerRules {
public:
    LayerRules(const LayerControlRows& rows, const LayerContext& layer, DbObject& own, Observer& controller);
    LayerRules(const LayerRules&) = delete;
    LayerRules& operator=(const LayerRules&) = delete;
    ~LayerRules();

    // The fixed sets and the value rows' sets.
    void FillValidSets() const;
    std::uint32_t Facts() const;
    // The value rows' values, after the defaults.
    void ApplyValues() const;
    // The value rows' maxima and the caps; true when one moved (the record
    // is not sent).
    bool ApplyBounds();
    // The evaluated sets; true when a set or a value moved (not sent).
    bool ApplyEvaluatedSets() const;
    // The parent's placement the kParentPart rows read, watched (observer
    // type 2) until another or none is given.
    void SetParent(DbAppParamBase* parent);
    // False for a second receiver outside the dual-receive mode of `test`.
    bool Supported(TestCaseHandler* test) const;

private:
    struct BoundFact {
        const DbDataBase* member;
        double value;
        std::uint32_t bit;
        // The row of a kParentPart fact.
        const LayerFact* parent_row = nullptr;
    };
    struct BoundValue {
        DbDataBase* target;
        const DbDataBase* key;
        const LayerValueRow* row;
        // The case of the key's value, or null.
        const LayerValueCase* Case() const;
    };
    struct BoundCap {
        DbDataBase* member;
        LayerCapRule rule;
        bool traced = false;
    };
    // A copy: a controller may build its rows for the constructor only.
    const LayerControlRows rows_;
    Observer& controller_;
    DbAppParamBase& parameters_;
    DbObject& own_;
    const bool second_;
    const bool first_timeslot_;
    std::vector<DbObject*> observed_;
    std::vector<std::pair<DbDataBase*, std::span<const double>>> valid_sets_;
    std::vector<BoundFact> facts_;
    std::vector<BoundValue> values_;
    std::vector<BoundCap> caps_;
    DbAppParamBase* parent_ = nullptr;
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
    bool IsSupported() override { return rules_.Supported(this->test_) && Base::IsSupported(); }
    void SetParent(DbAppParamBase* parent) { rules_.SetParent(parent); }

protected:
    std::uint32_t GetFacts() override { return Base::GetFacts() | rules_.Facts(); }
    void ResetExtraObjects() override {
        Base::ResetExtraObjects();
        rules_.ApplyValues();
        rules_.ApplyBounds();
    }
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override {
        const bool moved = rules_.ApplyBounds();
        if (moved) this->object_.AutoUpdate();
        return Base::UpdateExtraMemberStates(subject, argument) || moved;
    }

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
        rules_.ApplyValues();
        rules_.ApplyBounds();
    }
    bool IsSupported() override { return rules_.Supported(this->test_) && Base::IsSupported(); }
    void SetParent(DbAppParamBase* parent) { rules_.SetParent(parent); }

protected:
    std::uint32_t GetFacts() override { return Base::GetFacts() | rules_.Facts(); }

private:
    LayerRules rules_;
};

template <class Controller, const LayerControlRows& Rows>
std::unique_ptr<LayerControl> MakeLayerRulesOf(const LayerContext& layer, std::size_t part, std::size_t instance) {
    return std::make_unique<LayerController<Controller>>(Rows, layer, layer.records.At(part, instance));
}
