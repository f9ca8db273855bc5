// The central event log stand-in: an in-process server whose one class
// keeps every sentence it is given, in memory for the tests of this process
// and appended to <root>/logs/EventLog.log for a human reader. A log file
// that cannot be written (a folder at its path, a full disk) fails the
// call, and standard error names it and the cause once for each cause.
#include "outside/event_log/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/com/class_factory.h"
#include "platform/win/file_io.h"
#include "platform/com/registrar.h"
#include "platform/win/clock.h"
#include "platform/win/machine_root.h"

namespace quor::outside {

namespace {

std::mutex records_lock;
std::vector<EventLogRecord> records;

std::string Utf8(BSTR text) { return com::to_utf8(com::bstr_view(text)); }

// One line per sentence: the local time (to the millisecond), the event
// type, the category and the text, with line breaks of the text escaped so
// that a sentence stays one line.
std::string Line(const EventLogRecord& record) {
    std::string text;
    for (char c : record.text) {
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04u/%02u/%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return std::string(stamp) + ' ' + std::to_string(record.event_type) + ' ' + std::to_string(record.category) + ' ' +
           text + '\n';
}

// 0, or the errno of the step that failed; one write, so that a line is
// whole beside the lines of other processes.
int Write(const std::filesystem::path& file, std::string_view line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return errno;
    const ssize_t written = ::write(fd, line.data(), line.size());
    const int error = written < 0 ? errno : static_cast<std::size_t>(written) < line.size() ? ENOSPC : 0;
    ::close(fd);
    return error;
}

// Called under the records' lock.
HRESULT Append(const EventLogRecord& record) {
    static int reported = 0;  // the cause last said
    std::error_code ignored;
    const std::filesystem::path folder = win::machine_root() / "logs";
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path file = folder / "EventLog.log";
    const int error = Write(file, Line(record));
    if (error != 0 && error != reported)
        std::fprintf(stderr, "event log: cannot write %s: %s; its sentences are not kept there\n", file.c_str(),
                     win::io::file_error_text(error).c_str());
    reported = error;
    return error == 0 ? S_OK : HRESULT_FROM_WIN32(win::io::error_from_errno(error));
}

class EventLogObject
    : public com::ComObject<EventLogObject, QUORLOGLib::IEventLog, QUORLOGLib::ICentralizedEventLog> {
public:
    static constexpr CLSID clsid = QUORLOGLib::EventLog::clsid;

    HRESULT LogMessage(LONG event_type, LONG category, BSTR text) override {
        EventLogRecord record{event_type, category, Utf8(text)};
        std::lock_guard hold(records_lock);
        const HRESULT written = Append(record);
        records.push_back(std::move(record));
        return written;
    }
    // Event types as the system's event log numbers them.
    HRESULT LogInformation(LONG id, BSTR text) override { return LogMessage(4, id, text); }
    HRESULT LogWarning(LONG id, BSTR text) override { return LogMessage(2, id, text); }
    HRESULT LogError(LONG id, BSTR text) override { return LogMessage(1, id, text); }
    HRESULT get_UseCentralizedLog(VARIANT_BOOL* use) override {
        if (!use) return E_POINTER;
        *use = centralized_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_UseCentralizedLog(VARIANT_BOOL use) override {
        centralized_ = use != VARIANT_FALSE;
        return S_OK;
    }

private:
    std::atomic<bool> centralized_{false};
};

const com::ClassRegistration kClasses[] = {{
    .clsid = QUORLOGLib::EventLog::clsid,
    .description = "QUOR central event log",
    .prog_id = "QuorLog.EventLog.1",
    .version_independent_prog_id = "QuorLog.EventLog",
    .programmable = true,
    .threading_model = com::ThreadingModel::both,
    .type_library = std::nullopt,
}};

}  // namespace

std::vector<EventLogRecord> event_log_records() {
    std::lock_guard hold(records_lock);
    return records;
}

void clear_event_log_records() {
    std::lock_guard hold(records_lock);
    records.clear();
}

HRESULT create_event_log(QUORLOGLib::IEventLog** log) {
    return EventLogObject::CreateInstance(QUORLOGLib::IEventLog::iid, reinterpret_cast<void**>(log));
}

}  // namespace quor::outside

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::com::GetClassObjectOf<quor::outside::EventLogObject>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::kClasses); }
