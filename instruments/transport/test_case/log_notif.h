#pragma once
// What happened to the test log: a record added (0) or ended (1), the log
// opened for a test (2) or cleared (3). The argument keeps its own copy of
// the record, so that a receiver in another thread never reads a list entry
// that has changed since.
#include <cstdint>
#include <optional>

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/test_case/log_event_container.h"

class LogNotif : public DbArgument {
public:
    enum : std::uint8_t { RecordAdded = 0, RecordUpdated = 1, LogOpened = 2, LogCleared = 3 };

    explicit LogNotif(std::uint8_t code) : DbArgument(code) {}
    LogNotif(std::uint8_t code, const LogEventContainer& record) : DbArgument(code), record_(record) {}

    // Null for the codes that carry no record.
    const LogEventContainer* GetRecord() const { return record_ ? &*record_ : nullptr; }

private:
    std::optional<LogEventContainer> record_;
};
