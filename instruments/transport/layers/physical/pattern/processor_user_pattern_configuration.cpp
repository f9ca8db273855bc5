/*
 * Observes the test structure and, while active, answers a notification that finds the Mount at
 * TestMountCleared by restoring the patterns' defaults. Activate registers before the base class
 * activates, and Deactivate undoes both in the same order. The structure must outlive the
 * processor, because the destructor still calls it.
 */
#include "instruments/transport/layers/physical/pattern/processor_user_pattern_configuration.h"

#include "instruments/transport/layers/physical/pattern/db_user_pattern_configuration.h"
#include "instruments/transport/test_case/db_test_structure.h"

ProcessorUserPatternConfiguration::~ProcessorUserPatternConfiguration() { structure_.Unregister(this); }

void ProcessorUserPatternConfiguration::Activate() {
    structure_.Register(this, 0x04);
    ApfProcessor::Activate();
}

void ProcessorUserPatternConfiguration::Deactivate() {
    structure_.Unregister(this);
    ApfProcessor::Deactivate();
}

void ProcessorUserPatternConfiguration::Update(Subject*, Argument*) {
    if (!IsActive() || structure_.GetMount() != TestMountCleared) return;
    patterns_.SetDefaults();
    // Only the owner of the record sends the zeros; any other copy just resets its own values.
    if (patterns_.IsOwner()) patterns_.Update();
}
