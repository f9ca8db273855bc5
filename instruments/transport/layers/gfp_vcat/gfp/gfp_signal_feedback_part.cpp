/*
 * Keeps the injection feedback record registered with the database manager for the part's whole
 * life, while its controller comes and goes separately.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_signal_feedback_part.h"

#include "instruments/transport/database/db_manager.h"

GfpSignalFeedbackPart::GfpSignalFeedbackPart(const std::string& owner, DbManager& manager)
    : manager_(manager), feedback_(DbObjectIdentifier(owner, "InjectionFeedback")) {
    manager_.Register(&feedback_, true);
}

GfpSignalFeedbackPart::~GfpSignalFeedbackPart() {
    // The controller works on the record, so it goes first; the record is then unregistered before
    // its own storage ends.
    controller_.reset();
    manager_.Unregister(&feedback_);
}

void GfpSignalFeedbackPart::CreateControllers(const LayerComContext& context) {
    controller_ = std::make_unique<SCtrlAppStatistic>(feedback_, context.parameters, "GfpSignalInjectionFeedback");
}

void GfpSignalFeedbackPart::Attach(TestCaseHandler* handler) {
    if (controller_) controller_->AttachApplication(handler);
}

void GfpSignalFeedbackPart::Detach() {
    if (controller_) controller_->DetachApplication();
}

// Registers nothing: the record already joined the manager in the constructor, so this only resets
// it.
void GfpSignalFeedbackPart::Register(const std::string&) {
    if (controller_) controller_->ResetDbObjects();
}
