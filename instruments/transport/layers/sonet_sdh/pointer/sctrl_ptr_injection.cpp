/*
 * Evaluates the state of the pointer injection and of its members each time one of the watched
 * objects notifies. Attaching an application registers the controller and evaluates once; from
 * then on Update settles the object's state first and then the members, and tells external clients
 * if either changed. The lock of a send lives in locked_ and is applied again on each pass,
 * because the members start each pass from the object's state.
 */
#include "instruments/transport/layers/sonet_sdh/pointer/sctrl_ptr_injection.h"

#include "instruments/transport/database/db_app_param_base.h"

SCtrlPtrInjection::SCtrlPtrInjection(DbPtrInjection& injection, DbPtrStatisticTx& statistic,
                                     DbAppParamBase& parameters, std::string name)
    : SCtrlInject(std::move(name)), injection_(injection), statistic_(statistic), parameters_(parameters) {}

SCtrlPtrInjection::~SCtrlPtrInjection() {
    // The watched objects are held by reference and may outlive the controller, so it must leave
    // them before it goes. The child is followed apart from the application and needs its own
    // release.
    DetachApplication();
    child_.Detach(*this);
}

void SCtrlPtrInjection::AttachApplication(TestCaseHandler* application) {
    // A repeated attach first undoes the earlier one, so the controller is not registered twice.
    DetachApplication();
    // A send of an earlier test that the module never reported over holds
    // nothing in this one: its lock and its mark on the host's copy go.
    locked_ = false;
    // A progress that the module itself reported leaves marked_ false and is kept. With
    // application_ still null, a notification from this write ends at IsReady.
    if (marked_) statistic_.SetInjectionInProgress(0);
    marked_ = false;
    for (DbObject* watched : {static_cast<DbObject*>(&parameters_), static_cast<DbObject*>(&injection_),
                              static_cast<DbObject*>(&statistic_)})
        watched->Register(this, 0x02);
    application_ = application;
    statistic_.SetVisibility(true);
    // The injection as subject takes the branch that sets the pointer range; the statistics as
    // subject would skip it.
    Update(&injection_, nullptr);
}

void SCtrlPtrInjection::DetachApplication() {
    if (!application_) return;
    statistic_.SetVisibility(false);
    // Cleared before the observers are removed, so a late notification finds the controller not
    // ready.
    application_ = nullptr;
    for (DbObject* watched : {static_cast<DbObject*>(&parameters_), static_cast<DbObject*>(&injection_),
                              static_cast<DbObject*>(&statistic_)})
        watched->Unregister(this);
}

void SCtrlPtrInjection::AttachChildAppParam(DbAppParamBase* child) {
    child_.Attach(*this, child);
    Update(child, nullptr);
}

void SCtrlPtrInjection::DetachChildAppParam() { child_.Detach(*this); }

void SCtrlPtrInjection::ResetAndUpdate() {
    injection_.SetDefaults();
    injection_.Update();
}

bool SCtrlPtrInjection::IsReady() { return parameters_.IsOwner() && application_; }

void SCtrlPtrInjection::Update(Subject* subject, Argument* argument) {
    if (!IsReady()) return;
    const bool state = UpdateState();
    const bool members = ApplyMemberStates(subject, argument);
    if (state || members) injection_.NotifyExternalClients();
}

bool SCtrlPtrInjection::UpdateState() {
    const std::uint32_t old_code = injection_.GetState();
    bool members_changed = false;
    const std::uint32_t code = ForceState(old_code, GetCondition(), &members_changed);
    injection_.SetState(code);
    return code != old_code || members_changed;
}

bool SCtrlPtrInjection::IsSend(Subject* subject, Argument* argument) const {
    for (const std::uint8_t code : {0, 1, 2})
        if (injection_.IsEventNotification(code, subject, argument)) return true;
    return false;
}

// The members start each notification at the object's state (UpdateState);
// an editable object then takes the pointer range and the lock.
bool SCtrlPtrInjection::ApplyMemberStates(Subject* subject, Argument* argument) {
    const std::uint32_t code = injection_.GetState();
    // The lock is not touched here, so it still holds when the object becomes editable again.
    if (code != ObjectStateEditable) {
        injection_.SetMembersState(code);
        return false;
    }
    const bool from_statistics = subject == &statistic_;
    if (IsSend(subject, argument)) {
        // Set before the copy is written, and the copy is set to 1, so that a statistics
        // notification ahead of the module's report reads 1 and keeps the lock.
        locked_ = true;
        marked_ = true;
        statistic_.SetInjectionInProgress(1);
    }
    bool changed = false;
    if (from_statistics) {
        statistic_.RequestUpdateFromOwner();
        marked_ = marked_ && statistic_.InjectionInProgress().GetValue() == 1;
        locked_ = statistic_.InjectionInProgress().GetValue() == 1;
    } else {
        injection_.NewPointerValue().SetMinimum(0);
        injection_.NewPointerValue().SetMaximum(kPointerMaximum);
        changed = true;
    }
    // The call stands left of the || because changed is already true after a range update and
    // would otherwise skip the lock.
    if (locked_) changed = injection_.SetMembersState(ObjectStateReadOnly) || changed;
    return changed;
}
