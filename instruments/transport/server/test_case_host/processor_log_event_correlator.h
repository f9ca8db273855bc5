#pragma once
// Feeds the records the log file writes or replays into the test logger:
// an instant or opening record is added, a closing one ends the record it
// closes; a cleared file clears the logger.
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/application/apf_processor.h"

class DbTestLogFile;
class DbTestLogger;
class LogEventContainer;

class ProcessorLogEventCorrelator : public ApfProcessor, public DbOwner {
public:
    // Observes the file (type 4) and owns the logger, READ_ONLY.
    ProcessorLogEventCorrelator(DbTestLogger& logger, DbTestLogFile& log_file);
    ~ProcessorLogEventCorrelator() override;

    void Update(Subject* subject, Argument* argument) override;
    void RouteRecord(const LogEventContainer& record);

private:
    DbTestLogger& logger_;
    DbTestLogFile& log_file_;
};
