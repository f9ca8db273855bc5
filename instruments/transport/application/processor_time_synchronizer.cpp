/*
 * Counts updates and compares the clock with the last stored time to decide when to call
 * SynchronizeTime.
 */
#include "instruments/transport/application/processor_time_synchronizer.h"

#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/subject.h"

ProcessorTimeSynchronizer::ProcessorTimeSynchronizer(ApfApplication* application, Subject* subject)
    : subject_(subject), application_(application) {
    // Checked before Register, since Update and the destructor use both pointers unchecked.
    if (!subject_ || !application_)
        throw ExceptionRuntimeError("A time synchroniser needs its application and subject",
                                    ".\\Src\\ProcessorTimeSynchronizer", __LINE__);
    subject_->Register(this, 0x04);
}

ProcessorTimeSynchronizer::~ProcessorTimeSynchronizer() { subject_->Unregister(this); }

void ProcessorTimeSynchronizer::Update(Subject*, Argument*) {
    if (!IsActive()) return;
    // The full 64 bits: the low 32 would differ from the clock at every
    // update once it passes 2038.
    const std::int64_t last = application_->GetLastTime();
    const std::int64_t now = ApfApplication::CurrentTime();
    ++update_count_;
    const std::int64_t jump = last - now;
    // From 1000 to 1010 the jump is -10 and nothing is sent; 1011 gives -11 and sends. The first
    // test covers a clock set back.
    if (update_count_ >= kUpdateLimit || jump > kMaximumJump || jump < -kMaximumJump) {
        application_->SynchronizeTime(false);
        update_count_ = 0;
    }
    // Stored even when nothing was sent, so slow drift never adds up to a jump. The application
    // starts at 0, so the first active update normally sends.
    application_->SetLastTime(now);
}
