#pragma once
// The controller of a group injection record, one body for both
// directions: it follows the group's members (a record for each member
// added, one dropped per member removed, all on clearing), watching each
// member's "VcatInjection" synchronously (type 2); it runs the apply's
// walk on the record's apply event; and it takes the members' applied
// values into the records, offering the apply while some value is not yet
// applied. The transmitter follows the members whatever the record's
// state, the receiver only while the record is editable.
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_member_state.h"

class DbVcgAppParam;
class DbVcgGroupInjection;

class SCtrlVcgGroupInjection : public LayerInjectionRules<SCtrlAppInjection> {
public:
    enum class Membership : bool { WhileEditable, InAnyState };

    SCtrlVcgGroupInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& record,
                           Membership membership);
    ~SCtrlVcgGroupInjection() override;

protected:
    void BeforeUpdateState(Subject* subject, Argument* argument) override;
    void TrackInjectionEvents(Subject* subject, Argument* argument) override;
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;
    // A direction's own events of the record.
    virtual void TrackOwnEvents(Subject*, Argument*) {}

    bool Evaluate(DbDataBase& member, SCtrlCondition::Flag condition) {
        return EvaluateMember(*this, member, condition);
    }

    DbVcgGroupInjection& record_;
    DbVcgAppParam* group_;

private:
    void FollowMembers(Subject* subject, Argument* argument);
    void Watch(const std::string& name, bool on);

    // The record's apply event and "InvalidSqStatus" members.
    DbDataBase& apply_;
    DbDataBase& invalid_;
    const Membership membership_;
};
