#pragma once
// The member injection controller, one body for both directions: while the
// test tree is being built (and before any test is attached) the member
// takes the group's value for it as its applied SQ; on the group's apply
// it takes the group's value, or, after a failed apply, only the group's
// verdict on its validity; on the group's renumber (and, receiving, its
// synchronize) it takes the group's value and is sent whether or not it
// changed. The group's events reach it after the group's own controller
// (observer type 2), so the table is settled when it reads it.
#include <initializer_list>
#include <vector>

#include "instruments/transport/layers/common/layer_rules.h"

class DbTestState;
class DbVcgGroupInjection;
class DbVcgMemberSequence;

class SCtrlVcgMemberSequence : public LayerInjectionRules<SCtrlAppInjection> {
public:
    SCtrlVcgMemberSequence(const LayerControlRows& rows, const LayerContext& layer, DbObject& record,
                           std::initializer_list<std::uint8_t> taking_events);
    ~SCtrlVcgMemberSequence() override;

protected:
    // Watches the attached test's state, so that the test tree's edits show.
    void BeforeUpdateState(Subject* subject, Argument* argument) override;
    bool ApplyMemberStates(Subject* subject, Argument* argument) override;
    // Replaces the base's: a member sends no manual error.
    void TrackInjectionEvents(Subject* subject, Argument* argument) override;

private:
    // The group's valid value for this member, if any, as applied and own
    // SQ; sent when it changed, or `always`. True when sent.
    bool TakeGroupValue(bool always);
    void WatchState(DbTestState* state);

    DbVcgMemberSequence& member_;
    DbVcgGroupInjection* group_;
    DbTestState* watched_state_ = nullptr;
    const std::vector<std::uint8_t> taking_events_;
};

// The transmit member's: its SQ follows the group's renumber.
class SCtrlVcgMemberInjection : public SCtrlVcgMemberSequence {
public:
    SCtrlVcgMemberInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
        : SCtrlVcgMemberSequence(rows, layer, record, {101}) {}
};

// The receive member's: its expected SQ follows the group's renumber and
// synchronize.
class SCtrlVcgMemberInjectionRx : public SCtrlVcgMemberSequence {
public:
    SCtrlVcgMemberInjectionRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
        : SCtrlVcgMemberSequence(rows, layer, record, {101, 102}) {}
};
