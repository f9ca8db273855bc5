#pragma once
// The test's log on disk: a main and a backup file in the configuration
// folder's "Pirrow" sub-folder, the same records in both, one record per
// line as its compact XML text. Opening restores the pair from the file
// with more whole records and replays them to the observers; every record
// written after is appended to both. A local host record without members.
//
// A record goes to each file in one write on a descriptor opened for
// appending, so a process killed at any moment loses at most the record
// being written, and the next opening cuts that torn line away before
// anything is appended. A damaged line elsewhere is skipped with a trace,
// and its file kept as "<file>.bad" before the pair is rewritten with the
// whole records; a file longer than the bound is read up to it, and then
// neither file is rewritten. A thread of its own syncs what was written to the
// disk at most once a second, so a power cut loses at most the last
// second of records, and no record's write waits for the disk. A file that
// cannot be opened or written (a full or read-only disk) is traced once
// with its cause, the part of the record that went in is cut again, and the
// file takes nothing more until the log is cleared.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/test_case/log_event_container.h"

class DbTestLogFile : public DbObject {
public:
    // No more of a file is read at opening.
    static constexpr std::size_t kReadLimit = 4999 * 1024;

    // What a log file holds: its whole records, the lines that hold them,
    // and what was wrong with the rest.
    struct Contents {
        std::vector<LogEventContainer> records;
        std::string kept;        // the records' lines, each with its line end
        std::size_t file_bytes = 0;  // as far as it was read
        std::size_t damaged_lines = 0;  // whole lines that are no record, skipped
        bool exists = false;            // a regular file that could be read
        bool torn = false;              // a last line without its line end
        bool damaged = false;           // either of the two
        bool over_limit = false;
    };
    static Contents Read(const std::filesystem::path& file);
    // One record's line, its line end included.
    static std::string RecordLine(const LogEventContainer& record);

    explicit DbTestLogFile(const DbObjectIdentifier& identifier);
    // Deletes both files.
    ~DbTestLogFile() override;

    // Closes both files, deletes them, counts from 0 again.
    void SetDefaults() override;
    // The defaults, then a cleared notification (code 3) to the observers.
    void Clear();
    // Restores the pair from the better file, notifies code 2, then each
    // record read back with code 0.
    void Open(const std::string& file_name);
    // The record gets its position in the file as identifier, goes to both
    // files, and is notified with code 0; a file that cannot be written is
    // said once and left alone until the next clear.
    void WriteRecord(LogEventContainer& record);

    std::uint32_t GetRecordCount() const { return record_counter_; }
    // Windows paths, as built at opening.
    const std::string& GetMainPath() const { return main_path_; }
    const std::string& GetBackupPath() const { return backup_path_; }
    const std::string& GetFolder() const { return folder_; }

private:
    struct Output {
        int fd = -1;
        bool failed = false;
        off_t whole = 0;  // the file's length up to its last whole record
    };
    void CloseOutputs();
    void Append(Output& output, const std::string& windows_path, const std::string& line);
    static bool OpenOutput(Output& output, const std::filesystem::path& file);
    static void StopOutput(Output& output, const std::filesystem::path& file, int error);

    std::string folder_;
    std::string main_path_;
    std::string backup_path_;
    Output main_;
    Output backup_;
    std::uint32_t record_counter_ = 0;
    class Syncer;
    std::unique_ptr<Syncer> syncer_;
};
