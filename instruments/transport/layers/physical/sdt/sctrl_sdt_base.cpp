/*
 * Keeps the registrations that tie a controller to the objects it watches, and finds other test
 * applications by name. The subjects given at construction stay registered until destruction,
 * while those of a handler come and go with AttachHandler and DropHandler. Holds turns a row's
 * condition into an answer from the placement and the held handler, and IsReady and IsApplicable
 * rest on it. Watched objects must still exist when they are let go, because letting go calls into
 * them.
 */
#include "instruments/transport/layers/physical/sdt/sctrl_sdt_base.h"

#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

// Looked up by name alone: the number is not compared.
ApfSubApplication* FindByName(const ApfTestApplication& application, const std::string& name) {
    ApfApplication* main = application.GetMainApp();
    // No main application and an empty name both end as null, so callers test for one result.
    if (!main || name.empty()) return nullptr;
    return main->GetSubAppFactory()->Find(ApfIdentifier(name, 255, 0));
}

}  // namespace

ApfTestApplicationRx* FindSdtReceiveApplication(const ApfTestApplication& application, const std::string& name) {
    return dynamic_cast<ApfTestApplicationRx*>(FindByName(application, name));
}

template <class Family>
SCtrlSdtBase<Family>::SCtrlSdtBase(const SdtControlRows& rows, ApfTestApplication* application, DbObject& object,
                                   DbSdtAppParam& parameters, std::initializer_list<Watch> watched)
    : Family(rows.name),
      application_(application),
      object_(object),
      parameters_(parameters),
      rows_(rows),
      own_(watched) {
    // The pairs stay in own_ because the destructor needs the same subjects again to unregister.
    for (const auto& [subject, type] : own_) subject->Register(this, type);
}

template <class Family>
SCtrlSdtBase<Family>::~SCtrlSdtBase() {
    DropHandler();
    for (const auto& [subject, type] : own_) subject->Unregister(this);
}

template <class Family>
void SCtrlSdtBase<Family>::AttachHandler(const std::string& name) {
    if (name.empty()) {
        DropHandler();
        return;
    }
    // The lookup comes before anything is let go, so a failed one throws with the earlier handler
    // still held and watched.
    auto* handler = application_ ? dynamic_cast<TestCaseHandler*>(FindByName(*application_, name)) : nullptr;
    if (!handler)
        throw ExceptionUnexpectedFailure("Unable to retreive a reference to TestCaseHandler", "SCtrlSdt", __LINE__);
    // This must precede the new assignment to watched_, or the old handler's subjects would stay
    // registered with no record of them.
    DropHandler();
    handler_ = handler;
    watched_ = rows_.handler_subjects(*handler);
    for (Subject* subject : watched_) subject->Register(this, 0x02);
}

template <class Family>
void SCtrlSdtBase<Family>::DropHandler() {
    for (Subject* subject : watched_) subject->Unregister(this);
    watched_.clear();
    handler_ = nullptr;
}

template <class Family>
bool SCtrlSdtBase<Family>::Holds(SdtCondition condition) const {
    switch (condition) {
        case SdtCondition::Always: return true;
        case SdtCondition::Reserved: return parameters_.GetReserved();
        // The null test matters beyond readiness: the Update methods of controllers with this row
        // return unless ready, and the steps after that use handler_ unchecked.
        case SdtCondition::PlacedAndAttached: return parameters_.GetOwner() != nullptr && handler_ != nullptr;
        case SdtCondition::ReservedOnPath:
            return parameters_.GetReserved() && !parameters_.GetActiveDataPath().empty();
    }
    return false;
}

// The member bodies live in this source file, so another Family needs a line here and its extern
// twin in the header, or it will not link.
template class SCtrlSdtBase<SCtrlInject>;
template class SCtrlSdtBase<SCtrlStatistic>;
template class SCtrlSdtBase<SCtrlConfig>;
