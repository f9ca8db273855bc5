#pragma once
// Clears the user patterns whenever the test tree has removed its nodes
// (the test structure's Mount is 1): all ten back to 0, then one update, so
// that the module and the clients see the zeros.
#include "instruments/transport/application/apf_processor.h"

class DbTestStructure;
class DbUserPatternConfiguration;

class ProcessorUserPatternConfiguration final : public ApfProcessor {
public:
    ProcessorUserPatternConfiguration(DbTestStructure& structure, DbUserPatternConfiguration& patterns)
        : structure_(structure), patterns_(patterns) {}
    ~ProcessorUserPatternConfiguration() override;

    void Update(Subject* subject, Argument* argument) override;
    // Watches the test structure (observer type 4), then activates.
    void Activate() override;
    void Deactivate() override;

private:
    DbTestStructure& structure_;
    DbUserPatternConfiguration& patterns_;
};
