#include "instruments/transport/test_case/db_test_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/framework/file_utilities.h"
#include "instruments/transport/framework/key_texts.h"
#include "instruments/transport/framework/trace.h"
#include "instruments/transport/test_case/log_notif.h"
#include "platform/win/file_io.h"
#include "platform/win/machine_root.h"

namespace fs = std::filesystem;

namespace {

constexpr char kEndTag[] = "</TestLogEvent>";
// The text around two strings: nine tags twice, numbers, the line end.
constexpr std::size_t kFixedText = 400;
// The most one narrow character becomes: "&quot;".
constexpr std::size_t kEscapeGrowth = 6;

fs::path HostPath(const std::string& windows_path) {
    return quor::win::map_path(windows_path).value_or(fs::path());
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// One line that is exactly one record: the cheap test first, then the parser.
bool ParseLine(std::string_view line, LogEventContainer& record) {
    if (line.rfind("<TestLogEvent>", 0) != 0 || !EndsWith(line, kEndTag)) return false;
    std::string text(line);
    DbTextStream stream(text.data(), static_cast<std::uint32_t>(text.size()));
    DbIdentifier first;
    stream.ReadObjectIdentifier(first);
    if (first.GetName() != KeyText::LogEvent::TestLogEvent) return false;
    record.Deserialize(stream);
    return stream.IsAtEnd();
}

std::string ReadBounded(const fs::path& file, bool& exists) {
    std::ifstream in(file, std::ios::binary);
    exists = static_cast<bool>(in);
    std::string bytes;
    if (!in) return bytes;
    // As much as the file holds, up to the bound and one byte past it.
    std::error_code unknown;
    const std::uintmax_t size = fs::file_size(file, unknown);
    bytes.resize(unknown ? DbTestLogFile::kReadLimit : std::min<std::uintmax_t>(size + 1, DbTestLogFile::kReadLimit));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The winner's whole records replace the other file through a temporary
// file and a rename, so a reader never sees half of either.
void Restore(const fs::path& from, std::size_t valid_bytes, const fs::path& to) {
    std::string bytes;
    {
        bool exists = false;
        bytes = ReadBounded(from, exists);
    }
    bytes.resize(std::min(bytes.size(), valid_bytes));
    quor::win::io::AtomicWrite how;
    how.mode = 0644;
    if (const int error = quor::win::io::write_atomically(to, bytes, how))
        TraceWarning("Fail to copy file %s (errno %d)", from.string().c_str(), error);
}

void CutTornTail(const fs::path& file, std::size_t valid_bytes) {
    if (::truncate(file.c_str(), static_cast<off_t>(valid_bytes)) != 0)
        TraceWarning("Fail to cut the damaged end of %s (errno %d)", file.string().c_str(), errno);
}

}  // namespace

DbTestLogFile::Contents DbTestLogFile::Read(const fs::path& file) {
    Contents contents;
    const std::string bytes = ReadBounded(file, contents.exists);
    contents.file_bytes = bytes.size();
    std::error_code ignored;
    contents.over_limit = contents.exists && fs::file_size(file, ignored) > bytes.size();
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        std::string_view line = std::string_view(bytes).substr(start, end == std::string::npos ? 0 : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // written in text mode elsewhere
        LogEventContainer record;
        // A line without its end was cut by the writer or by the bound.
        if (end == std::string::npos || !ParseLine(line, record)) {
            contents.damaged = true;
            break;
        }
        contents.records.push_back(record);
        start = end + 1;
        contents.valid_bytes = start;
    }
    return contents;
}

std::string DbTestLogFile::RecordLine(const LogEventContainer& record) {
    const std::size_t capacity =
        kFixedText + kEscapeGrowth * (record.GetSource().size() + record.GetEvent().size());
    std::string text(capacity, '\0');
    DbTextStream stream(text.data(), static_cast<std::uint32_t>(text.size()));
    record.Serialize(stream);
    text.resize(stream.GetSize());
    text += '\n';
    return text;
}

// Syncs the files written since its last pass, once a second at most, on
// copies of their descriptors that it alone owns and closes: the writer
// only marks them written and never waits for the disk.
class DbTestLogFile::Syncer {
public:
    Syncer() : thread_([this] { Run(); }) {}
    ~Syncer() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        for (const int fd : fds_) ::close(fd);
        for (const int fd : closing_) ::close(fd);
    }
    // A file now written to; its descriptor stays the writer's.
    void Watch(int fd) {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return;
        std::lock_guard<std::mutex> hold(mutex_);
        fds_.push_back(copy);
    }
    // The files are closed: what was written goes to the disk once more.
    void Forget() {
        std::lock_guard<std::mutex> hold(mutex_);
        closing_.insert(closing_.end(), fds_.begin(), fds_.end());
        fds_.clear();
    }
    void Written() {
        std::lock_guard<std::mutex> hold(mutex_);
        written_ = true;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> hold(mutex_);
        while (!stop_) {
            wake_.wait_for(hold, std::chrono::seconds(1), [this] { return stop_; });
            if (!written_ && closing_.empty()) continue;
            written_ = false;
            std::vector<int> syncing = fds_;
            std::vector<int> closing = std::move(closing_);
            closing_.clear();
            // The descriptors are this thread's own: nobody closes them meanwhile.
            hold.unlock();
            for (const int fd : syncing) ::fdatasync(fd);
            for (const int fd : closing) {
                ::fdatasync(fd);
                ::close(fd);
            }
            hold.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool written_ = false;
    std::vector<int> fds_;
    std::vector<int> closing_;
    std::thread thread_;
};

DbTestLogFile::DbTestLogFile(const DbObjectIdentifier& identifier)
    : DbObject(identifier, true), folder_(GetConfigPath("Pirrow")) {}

DbTestLogFile::~DbTestLogFile() {
    try {
        SetDefaults();
    } catch (...) {
        // A destructor lets nothing out; the deletes only trace.
    }
    CloseOutputs();
}

void DbTestLogFile::CloseOutputs() {
    if (syncer_) syncer_->Forget();
    for (Output* output : {&main_, &backup_}) {
        if (output->fd >= 0) ::close(output->fd);
        *output = Output{};
    }
}

void DbTestLogFile::SetDefaults() {
    CloseOutputs();
    if (!main_path_.empty()) DeleteFileChecked(main_path_);
    if (!backup_path_.empty()) DeleteFileChecked(backup_path_);
    record_counter_ = 0;
}

void DbTestLogFile::Clear() {
    SetDefaults();
    LogNotif cleared(LogNotif::LogCleared);
    Notify(&cleared, 0xFF);
}

void DbTestLogFile::Open(const std::string& file_name) {
    CloseOutputs();
    main_path_ = folder_ + "\\MainLog" + file_name;
    backup_path_ = folder_ + "\\BackupLog" + file_name;
    const fs::path main_file = HostPath(main_path_);
    const fs::path backup_file = HostPath(backup_path_);
    const Contents main = Read(main_file);
    const Contents backup = Read(backup_file);
    // The main file wins a tie; the other is made its copy.
    const bool main_wins = main.exists && main.records.size() >= backup.records.size();
    const Contents& winner = main_wins ? main : backup;
    const fs::path& winner_file = main_wins ? main_file : backup_file;
    const Contents& other = main_wins ? backup : main;
    if (winner.exists) {
        if (winner.over_limit) {
            // What lies past the bound is never read back; it stays on disk.
            TraceWarning("DbTestLogFile - %s is longer than %zu bytes; %zu records read",
                         winner_file.string().c_str(), kReadLimit, winner.records.size());
        } else if (winner.damaged) {
            TraceWarning("DbTestLogFile - %s ends in a damaged record; %zu records kept",
                         winner_file.string().c_str(), winner.records.size());
            CutTornTail(winner_file, winner.valid_bytes);
        }
        if (!other.exists || other.valid_bytes != winner.valid_bytes || other.file_bytes != winner.valid_bytes)
            Restore(winner_file, winner.valid_bytes, main_wins ? backup_file : main_file);
    }
    LogNotif opened(LogNotif::LogOpened);
    Notify(&opened, 0xFF);
    record_counter_ = 0;
    for (const LogEventContainer& record : winner.records) {
        ++record_counter_;
        LogNotif added(LogNotif::RecordAdded, record);
        Notify(&added, 0xFF);
    }
}

void DbTestLogFile::Append(Output& output, const std::string& windows_path, const std::string& line) {
    if (output.failed || windows_path.empty()) return;
    if (output.fd < 0) {
        const fs::path file = HostPath(windows_path);
        std::error_code ignored;
        fs::create_directories(file.parent_path(), ignored);
        output.fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (output.fd < 0) {
            output.failed = true;
            return;
        }
        // Made with the first file written: a log only read has no thread.
        if (!syncer_) syncer_ = std::make_unique<Syncer>();
        syncer_->Watch(output.fd);
    }
    // One write: a record is in the file whole or, after a kill, torn at
    // its end only.
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(output.fd, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            output.failed = true;
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

void DbTestLogFile::WriteRecord(LogEventContainer& record) {
    record.SetIdentifier(record_counter_);
    const std::string line = RecordLine(record);
    Append(main_, main_path_, line);
    Append(backup_, backup_path_, line);
    if (syncer_) syncer_->Written();
    ++record_counter_;
    LogNotif added(LogNotif::RecordAdded, record);
    Notify(&added, 0xFF);
}
