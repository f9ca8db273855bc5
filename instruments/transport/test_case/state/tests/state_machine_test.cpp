/*
 * Checks how an object state code follows from a set of condition flags, from the bare walk up to
 * rule rows applied to single members. The first test drives the walk with a predicate that
 * accepts every candidate; later ones put a controller around a two-member object whose own state
 * limits the codes allowed. Test doubles answer the controller's questions from a list and note
 * their order, so flags and calls are checked together. The stepwise walk then serves as the
 * reference for evaluating, forcing and applying rows, and the last test binds rows to members by
 * name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/test_case/state/sctrl_config.h"
#include "instruments/transport/test_case/state/sctrl_inject.h"
#include "instruments/transport/test_case/state/sctrl_member_rule.h"
#include "instruments/transport/test_case/state/sctrl_state.h"
#include "instruments/transport/test_case/state/sctrl_statistic.h"
#include "instruments/transport/test_case/state/sub_app_state_controller.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

using C = SCtrlCondition;
using namespace state_codes;

// A walk goes on until no flag moves the code or five changes are made. From U, Supported leads to
// NA and ApplicableEditable on to ED: two changes. ReadOnly with Editable would swing without end,
// so from ED the codes run RO, ED, RO, ED, RO and the fifth change stops it. Where two flags fit,
// a fixed order decides: RO with Editable and Pending gives ED.
TEST(SCtrlState, WalksTheTable) {
    const struct {
        std::uint32_t start;
        std::uint16_t flags;
        std::uint32_t result;
        // An unknown start such as 7 counts as U, and that correction is not a change: no flags
        // give U with 0 changes, Supported gives NA with 1.
        int changes;
    } cases[] = {
        {U, 0, U, 0},
        {NA, 0, NA, 0},
        {RO, 0, RO, 0},
        {ED, 0, ED, 0},
        {PE, 0, PE, 0},
        {7, 0, U, 0},
        {U, C::Supported | C::ApplicableEditable, ED, 2},
        {U, C::Supported | C::ApplicablePending, PE, 2},
        {ED, C::Unsupported | C::ReadOnly, U, 1},
        {RO, C::Editable | C::Pending, ED, 1},
        {NA, C::ApplicableEditable | C::ApplicablePending, ED, 1},
        {ED, C::ReadOnly | C::Editable, RO, 5},
        {RO, C::ReadOnly | C::Editable, ED, 5},
        {U, C::Supported | C::ApplicableEditable | C::ReadOnly | C::Pending, PE, 4},
        {PE, C::PendingDone, RO, 1},
        {PE, C::Unapplicable | C::PendingDone, NA, 1},
        {7, C::Supported, NA, 1},
    };
    for (const auto& c : cases) {
        const auto walk = SCtrlState::Walk(c.start, c.flags, [](std::uint32_t) { return true; });
        EXPECT_EQ(walk.code, c.result) << c.start << " " << c.flags;
        EXPECT_EQ(walk.changes, c.changes) << c.start << " " << c.flags;
    }
}

// The states are shared by the controllers, so a second one leaves the count at seven. That is
// more than the five object codes because parents such as Applicable and Supported are states too.
TEST(SCtrlState, TheStateControllerMakesEachStateOnce) {
    SubAppStateController first(ApfIdentifier("StateController", 105));
    EXPECT_EQ(SCtrlState::GetInstanceCount(), 7);
    SubAppStateController second(ApfIdentifier("StateController", 105));
    EXPECT_EQ(SCtrlState::GetInstanceCount(), 7);
    EXPECT_EQ(SCtrlState::Get(SCtrlStateId::Editable).GetParent(), &SCtrlState::Get(SCtrlStateId::Applicable));
    EXPECT_EQ(SCtrlState::Get(SCtrlStateId::Applicable).GetParent(), &SCtrlState::Get(SCtrlStateId::Supported));
    EXPECT_EQ(SCtrlState::FromCode(9).GetCode(), U);
    EXPECT_STREQ(SCtrlState::FromCode(PE).GetName(), "SCtrlPending");
}

class Plain : public DbObject {
public:
    Plain() : DbObject(DbObjectIdentifier("Unit", "Object"), true) {
        AddMember(a);
        AddMember(b);
    }
    void SetDefaults() override {}
    DbData<bool> a{DbDataIdentifier("A")}, b{DbDataIdentifier("B")};
};

// Answers its questions from a list and records the order it was asked in.
template <class Family>
class Asked : public Family {
public:
    Asked() : Family("Asked") {}
    DbObject* GetDbObject() override { return &object; }
    bool IsReady() override { return true; }
    void Update(Subject*, Argument*) override {}
    bool IsSupported() override { return Ask("Supported", 0); }
    bool IsApplicable() override { return Ask("Applicable", 1); }
    Plain object;
    // Indices 0 and 1 mean the same for every family; 2 and 3 belong to whatever questions the
    // derived struct adds. An answer left unset is false.
    bool answers[4] = {};
    std::vector<std::string> asked;

protected:
    bool Ask(const char* question, int index) {
        asked.push_back(question);
        return answers[index];
    }
};

// Has no separate answer for editable: in this family a false ReadOnly is what yields the Editable
// flag.
struct AskedInject : Asked<SCtrlInject> {
    bool IsReadOnly() override { return Ask("ReadOnly", 2); }
};
struct AskedConfig : Asked<SCtrlConfig> {
    bool IsReadOnly() override { return Ask("ReadOnly", 2); }
    bool IsEditable() override { return Ask("Editable", 3); }
};
struct AskedStatistic : Asked<SCtrlStatistic> {
    bool IsPending() override { return Ask("Pending", 2); }
    bool IsPendingDone() override { return Ask("PendingDone", 3); }
};

TEST(SCtrlFamilies, EachConditionAsksOnceInOrder) {
    AskedInject inject;
    inject.answers[0] = true;
    inject.answers[1] = true;
    EXPECT_EQ(inject.GetCondition().GetFlags(), C::Supported | C::ApplicableEditable | C::Editable);
    EXPECT_EQ(inject.asked, (std::vector<std::string>{"Supported", "Applicable", "ReadOnly"}));
    inject.answers[0] = false;
    inject.answers[1] = false;
    inject.answers[2] = true;
    // A false first answer does not cut the questions short: the other two still leave their
    // flags.
    EXPECT_EQ(inject.GetCondition().GetFlags(), C::Unsupported | C::Unapplicable | C::ReadOnly);

    AskedConfig config;
    config.answers[0] = true;
    config.answers[1] = true;
    config.answers[3] = true;
    EXPECT_EQ(config.GetCondition().GetFlags(), C::Supported | C::ApplicableEditable | C::Editable);
    EXPECT_EQ(config.asked, (std::vector<std::string>{"Supported", "Applicable", "ReadOnly", "Editable"}));

    // A true Applicable becomes ApplicablePending in this family, where the two above turn it into
    // ApplicableEditable.
    AskedStatistic statistic;
    statistic.answers[0] = true;
    statistic.answers[1] = true;
    statistic.answers[2] = true;
    EXPECT_EQ(statistic.GetCondition().GetFlags(), C::Supported | C::ApplicablePending | C::Pending);
    EXPECT_EQ(statistic.asked, (std::vector<std::string>{"Supported", "Applicable", "Pending", "PendingDone"}));
    statistic.answers[1] = false;
    statistic.answers[2] = false;
    statistic.answers[3] = true;
    EXPECT_EQ(statistic.GetCondition().GetFlags(), C::Supported | C::Unapplicable | C::PendingDone);
}

TEST(SCtrlBaseContext, EvaluateIsBoundedByTheObject) {
    AskedStatistic controller;
    controller.object.SetState(PE);
    // PendingDone would take PE to RO, but an object in PE does not allow RO, so the code stays.
    EXPECT_EQ(controller.EvaluateState(PE, SCtrlCondition(C::PendingDone)), PE);
    controller.object.SetState(RO);
    EXPECT_EQ(controller.EvaluateState(PE, SCtrlCondition(C::PendingDone)), RO);

    const std::uint32_t all[] = {U, NA, RO, ED, PE};
    // Indexed by the object's code, so the rows must stand in code order from 0 to 4. The limit is
    // not a plain ranking: an object in PE allows ED but refuses RO, and one in RO allows PE but
    // refuses ED.
    const std::vector<std::uint32_t> allowed[] = {{U}, {U, NA}, {U, NA, RO, PE}, {U, NA, RO, ED, PE}, {U, NA, ED, PE}};
    for (std::uint32_t object : all) {
        controller.object.SetState(object);
        std::vector<std::uint32_t> taken;
        for (std::uint32_t candidate : all)
            if (controller.IsTransitionAllowed(candidate)) taken.push_back(candidate);
        EXPECT_EQ(taken, allowed[object]) << object;
    }
    controller.object.SetState(NA);
    // Only the candidate is checked, not the start: ED is kept although an object in NA would
    // refuse it as a candidate.
    EXPECT_EQ(controller.EvaluateState(ED, SCtrlCondition(C::ReadOnly)), ED) << "a refused candidate is not taken";

    bool changed = false;
    EXPECT_EQ(controller.ForceState(U, SCtrlCondition(C::Supported | C::ApplicableEditable), &changed), ED);
    EXPECT_TRUE(changed);
    EXPECT_EQ(controller.object.a.GetState(), ED);
    EXPECT_EQ(controller.object.GetState(), NA) << "the object's own code is the caller's";
    // The variable still holds true from the call before, so this also shows that a walk without a
    // change writes false.
    EXPECT_EQ(controller.ForceState(ED, SCtrlCondition(), &changed), ED);
    EXPECT_FALSE(changed);
}

// Both walks and the member rows read tables built once from the stepwise
// walk: every object code, start code and flag set, codes above 4 included.
TEST(SCtrlBaseContext, TheTabledWalksAgreeWithTheStepwiseWalk) {
    AskedStatistic controller;
    for (std::uint32_t object = 0; object <= 6; ++object) {
        controller.object.SetState(object);
        for (std::uint32_t code = 0; code <= 6; ++code) {
            for (unsigned set = 0; set < SCtrlCondition::kFlagSets; ++set) {
                const auto flags = static_cast<std::uint16_t>(set);
                const auto bounded = SCtrlState::Walk(
                    code, flags, [&](std::uint32_t candidate) { return controller.IsTransitionAllowed(candidate); });
                ASSERT_EQ(controller.EvaluateState(code, SCtrlCondition(flags)), bounded.code)
                    << object << " " << code << " " << set;

                // Rows start from the member's own state, which ForceState below overwrites, so it
                // has to be set again on each pass.
                controller.object.a.SetState(code);
                // The whole flag set is cast to the flag type so that one row carries what the
                // walk was given. Its condition bit 1 is met by the facts value 1 passed below.
                const SCtrlBoundRule row[] = {{&controller.object.a, static_cast<SCtrlCondition::Flag>(flags), 1}};
                // The result compares codes and does not count steps: start 5 without flags ends
                // at U and gives true, though the walk reports 0 changes.
                EXPECT_EQ(ApplyMemberRules(controller, row, 1), bounded.code != code);
                ASSERT_EQ(controller.object.a.GetState(), bounded.code) << object << " " << code << " " << set;

                const auto unbounded = SCtrlState::Walk(code, flags, [](std::uint32_t) { return true; });
                ASSERT_EQ(controller.ForceState(code, SCtrlCondition(flags)), unbounded.code) << code << " " << set;
            }
        }
    }
}

// A row binds to its member or fails the binding, naming the row: a
// misspelt name (the case counts) must not leave its member unruled.
TEST(SCtrlMemberRule, EveryRowBindsOrTheBindingFails) {
    Plain object;
    const SCtrlMemberRule known[] = {{"A", C::Unapplicable, 1}, {"B", C::ReadOnly, 2}, {"A", C::ReadOnly, 4}};
    const std::vector<SCtrlBoundRule> bound = BindMemberRules(object, known);
    ASSERT_EQ(bound.size(), 3u);
    EXPECT_EQ(bound[0].member, &object.a);
    EXPECT_EQ(bound[1].member, &object.b);
    EXPECT_EQ(bound[2].member, &object.a);
    EXPECT_EQ(bound[1].flag, C::ReadOnly);
    EXPECT_EQ(bound[2].when, 4u);

    // Rows are numbered from 0, and valid rows before or after a wrong one do not save the
    // binding. The message starts with both parts of the object's identifier; the hex escape
    // between them ends at A7 because the O after it is no hex digit.
    const struct {
        std::vector<SCtrlMemberRule> rows;
        const char* message;
    } unknown[] = {
        {{{"A", C::Unapplicable, 1}, {"a", C::Unapplicable, 1}, {"B", C::Unapplicable, 1}},
         "Unit\xA7Object::BindMemberRules -> Row 1 names no member: a"},
        {{{"A", C::Unapplicable, 1}, {"B", C::Unapplicable, 1}, {"Bits", C::Unapplicable, 1}},
         "Unit\xA7Object::BindMemberRules -> Row 2 names no member: Bits"},
        {{{"", C::Unapplicable, 1}}, "Unit\xA7Object::BindMemberRules -> Row 0 names no member: "},
    };
    for (const auto& table : unknown) {
        try {
            BindMemberRules(object, table.rows);
            ADD_FAILURE() << "bound: " << table.message;
        } catch (const ExceptionLogicError& e) {
            EXPECT_STREQ(e.what(), table.message);
        }
    }
}

}  // namespace
