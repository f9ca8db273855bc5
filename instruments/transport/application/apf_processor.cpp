/*
 * Raises the active flag first, so an IsActive check inside Update passes.
 */
#include "instruments/transport/application/apf_processor.h"

void ApfProcessor::Activate() {
    active_ = true;
    Update(nullptr, nullptr);
}
