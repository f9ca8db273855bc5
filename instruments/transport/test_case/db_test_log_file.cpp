#include "instruments/transport/test_case/db_test_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/runtime/file_utilities.h"
#include "instruments/transport/runtime/key_texts.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/test_case/log_notif.h"
#include "instruments/transport/test_case/regular_file.h"
#include "platform/win/file_io.h"
#include "platform/win/machine_root.h"
#include "platform/xml/parse.h"

namespace fs = std::filesystem;
namespace Key = KeyText::LogEvent;

namespace {

constexpr const char* kRecord = Key::TestLogEvent;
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

// What a field's text must read as: a number in its field's range, one of
// the record kinds the log writes, or any text.
enum class Reads { u32, u64, kind, text, real };
struct Field {
    const char* name;
    Reads reads;
};
constexpr Field kFields[] = {
    {Key::Identifier, Reads::u32}, {Key::Time, Reads::u32},  {Key::Type, Reads::kind},
    {Key::Source, Reads::text},    {Key::Event, Reads::text}, {Key::State, Reads::u32},
    {Key::Count, Reads::u64},      {Key::Rate, Reads::real},  {Key::Duration, Reads::u32},
};

// The whole text, nothing before or after it.
template <class T>
bool Whole(const char* text, T& value) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc{} && stop == end && end != text;
}

bool FieldReads(Reads reads, const char* text) {
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    double real = 0;
    switch (reads) {
    case Reads::u32: return Whole(text, u32);
    case Reads::u64: return Whole(text, u64);
    case Reads::kind: return Whole(text, u32) && u32 <= LogEventContainer::ELogRecordTypeInstant;
    case Reads::real:
        return !std::strcmp(text, "NaN") || !std::strcmp(text, "INF") || !std::strcmp(text, "-INF") ||
               Whole(text, real);
    case Reads::text: return true;
    }
    return false;
}

// One "TestLogEvent" element alone, with exactly its nine fields in their
// order, each of text only and reading in its range.
bool IsWholeRecord(const pugi::xml_document& document) {
    const pugi::xml_node record = document.first_child();
    if (record.type() != pugi::node_element || std::strcmp(record.name(), kRecord) != 0 || record.next_sibling())
        return false;
    pugi::xml_node field = record.first_child();
    for (const Field& expected : kFields) {
        if (field.type() != pugi::node_element || std::strcmp(field.name(), expected.name) != 0) return false;
        const pugi::xml_node text = field.first_child();
        if (text && (text.type() != pugi::node_pcdata || text.next_sibling())) return false;
        if (!FieldReads(expected.reads, field.child_value())) return false;
        field = field.next_sibling();
    }
    return !field;
}

// One line that is exactly one record: the cheap test first, then the
// parser; the record is read only from a line that holds nothing else.
bool ParseLine(std::string_view line, LogEventContainer& record) {
    if (line.rfind("<TestLogEvent>", 0) != 0 || !EndsWith(line, kEndTag)) return false;
    auto document = std::make_unique<pugi::xml_document>();
    if (!quor::xml::parse_document(*document, line, pugi::parse_default, pugi::encoding_utf8,
                                   quor::xml::Shape::fragment)
             .ok ||
        !IsWholeRecord(*document))
        return false;
    std::string text(line);
    DbTextStream stream(text.data(), static_cast<std::uint32_t>(text.size()));
    stream.UseParsed(std::move(document));
    record.Deserialize(stream);
    return stream.IsAtEnd();
}

// A file, replaced whole; the temporary has one name, so a write killed
// before its rename leaves no more than one, which the next write reuses.
void Replace(const fs::path& file, std::string_view bytes) {
    quor::win::io::AtomicWrite how;
    how.mode = 0644;
    how.temporary = file.string() + ".tmp";
    if (const int error = quor::win::io::write_atomically(file, bytes, how))
        TraceWarning("Fail to copy file to %s (errno %d)", file.string().c_str(), error);
}

void CutTornTail(const fs::path& file, std::size_t valid_bytes) {
    if (::truncate(file.c_str(), static_cast<off_t>(valid_bytes)) != 0)
        TraceWarning("Fail to cut the damaged end of %s (errno %d)", file.string().c_str(), errno);
}

// A file with damaged lines is kept for a look before it is rewritten.
void SetAside(const DbTestLogFile::Contents& contents, const fs::path& file) {
    if (!contents.damaged_lines) return;
    std::error_code failed;
    fs::rename(file, fs::path(file.string() + ".bad"), failed);
    TraceWarning("DbTestLogFile - %s holds %zu damaged lines, which are skipped; the file is kept as %s.bad%s",
                 file.string().c_str(), contents.damaged_lines, file.string().c_str(),
                 failed ? " (the rename failed)" : "");
}

// Both files hold the winner's whole records and nothing else, unless the
// winner was longer than the bound: what lies past it was never read, so
// neither file is rewritten from it.
void Settle(const DbTestLogFile::Contents& winner, const fs::path& winner_file, const DbTestLogFile::Contents& other,
            const fs::path& other_file) {
    if (winner.over_limit) {
        TraceWarning("DbTestLogFile - %s is longer than %zu bytes; %zu records read, both files left as they are",
                     winner_file.string().c_str(), DbTestLogFile::kReadLimit, winner.records.size());
        return;
    }
    if (winner.damaged_lines) {
        SetAside(winner, winner_file);
        Replace(winner_file, winner.kept);
    } else if (winner.torn) {
        TraceWarning("DbTestLogFile - %s ends in a torn record; %zu records kept", winner_file.string().c_str(),
                     winner.records.size());
        CutTornTail(winner_file, winner.kept.size());
    }
    if (other.exists && other.file_bytes == winner.kept.size() && other.kept == winner.kept) return;
    if (other.exists) SetAside(other, other_file);
    Replace(other_file, winner.kept);
}

}  // namespace

DbTestLogFile::Contents DbTestLogFile::Read(const fs::path& file) {
    Contents contents;
    RegularFileRead read = ReadRegularFile(file, kReadLimit);
    contents.exists = read.error == 0;
    contents.over_limit = read.longer;
    const std::string& bytes = read.bytes;
    contents.file_bytes = bytes.size();
    contents.kept.reserve(bytes.size());
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\n', start);
        // A line without its end was cut by the writer or by the bound.
        if (end == std::string::npos) {
            contents.torn = true;
            break;
        }
        std::string_view line = std::string_view(bytes).substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // written in text mode elsewhere
        LogEventContainer record;
        if (ParseLine(line, record)) {
            contents.records.push_back(record);
            contents.kept.append(bytes, start, end + 1 - start);
        } else {
            ++contents.damaged_lines;
        }
        start = end + 1;
    }
    contents.damaged = contents.torn || contents.damaged_lines != 0;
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
    if (winner.exists)
        Settle(winner, main_wins ? main_file : backup_file, main_wins ? backup : main, main_wins ? backup_file : main_file);
    LogNotif opened(LogNotif::LogOpened);
    Notify(&opened, 0xFF);
    record_counter_ = 0;
    for (const LogEventContainer& record : winner.records) {
        ++record_counter_;
        LogNotif added(LogNotif::RecordAdded, record);
        Notify(&added, 0xFF);
    }
}

// A file that stops taking records (a full or read-only disk, a folder at
// its path) is said once, with its cause: the records after it are not in
// it until the log is cleared.
void DbTestLogFile::StopOutput(Output& output, const fs::path& file, int error) {
    output.failed = true;
    TraceError("DbTestLogFile - cannot write %s: %s; it takes no further records until the log is cleared",
               file.string().c_str(), quor::win::io::file_error_text(error).c_str());
}

bool DbTestLogFile::OpenOutput(Output& output, const fs::path& file) {
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    // Not blocking: a FIFO at the path fails here instead of waiting for a
    // reader; a regular file's writes are not changed by it.
    output.fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat info {};
    if (output.fd >= 0 && ::fstat(output.fd, &info) == 0) {
        output.whole = info.st_size;
        return true;
    }
    StopOutput(output, file, errno);
    return false;
}

void DbTestLogFile::Append(Output& output, const std::string& windows_path, const std::string& line) {
    if (output.failed || windows_path.empty()) return;
    if (output.fd < 0) {
        if (!OpenOutput(output, HostPath(windows_path))) return;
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
            // What part of the record went in is cut again: the file ends
            // in its last whole record.
            const int error = written < 0 ? errno : ENOSPC;
            if (done > 0 && ::ftruncate(output.fd, output.whole) != 0)
                TraceWarning("Fail to cut the damaged end of %s (errno %d)", HostPath(windows_path).c_str(), errno);
            StopOutput(output, HostPath(windows_path), error);
            return;
        }
        done += static_cast<std::size_t>(written);
    }
    output.whole += static_cast<off_t>(line.size());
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
