#pragma once
// Demo mode's module: without one, this side owns the test statistics and
// the log-event record and fills them from the tree's mount operations and
// the start, stop and reset requests, so the test runs as if reported.
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/application/apf_processor.h"

class DbTestInject;
class DbTestLogEvent;
class DbTestStatistics;
class DbTestStructure;

class ProcessorTchDemo : public ApfProcessor, public DbOwner {
public:
    // Owns the statistics and the log-event record from here on.
    ProcessorTchDemo(DbTestStatistics& statistics, DbTestStructure& structure, DbTestInject& injection,
                     DbTestLogEvent& log_event);
    ~ProcessorTchDemo() override;

    // Observes the structure, then the injection record (type 4), after
    // the test state processor, so that it has taken each request first.
    void Activate() override;
    void Deactivate() override;
    void Update(Subject* subject, Argument* argument) override;

private:
    void WriteRecord(const char* event, std::uint32_t time);

    DbTestStatistics& statistics_;
    DbTestStructure& structure_;
    DbTestInject& injection_;
    DbTestLogEvent& log_event_;
};
