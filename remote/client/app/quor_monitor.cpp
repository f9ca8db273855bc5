// quor-monitor [--svg FILE]
//
// A viewer of the running executive's traffic monitor: binds the monitor of
// the executive that serves in this machine root (./run.sh --serve), connects
// to its events and prints each record as it arrives, one line each: the
// time, the kind, and what it carries (the message unit received, the
// response sent, the status byte and its enable, ...). It runs until its
// standard input ends or SIGINT/SIGTERM; then, with --svg, it writes a
// timeline of the session's queries and their response times to FILE.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/marshal.h"
#include "platform/com/moniker.h"
#include "platform/com/safearray.h"
#include "platform/win/program_help.h"
#include "platform/win/stop_signals.h"
#include "remote/client/app/query_timeline.h"
#include "remote/monitor/wendril_interfaces.h"

namespace {

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-monitor [--svg FILE]",
    "Views the traffic of the executive that serves in this machine root (QUOR_ROOT; start it\n"
    "with ./run.sh --serve): prints each monitor record as it arrives, one line each with its\n"
    "time, its kind (\">\" a message unit received, \"<\" a response sent, \"stb\" the status\n"
    "byte and its enable, \"esr\", \"end\", ...) and what it carries, until its standard input\n"
    "ends or SIGINT/SIGTERM.\n"
    "  --svg FILE   then writes a timeline of the session's queries and response times to FILE\n"
    "\n"
    "Example: quor-monitor --svg session.svg </dev/tty"};

constexpr char16_t kMonitorName[] = u"Quor.Zoltrane:QUOR.Morvane.KvMain:Monitor";

// How each event is shown: its DISPID and its short name.
struct EventKind {
    DISPID id;
    const char* name;
};
constexpr EventKind kKinds[] = {
    {kEventRemoteState, "remote"}, {kEventLockoutState, "lockout"},   {kEventNewLine, "end"},
    {kEventCommand, ">"},          {kEventResponse, "<"},             {kEventCommandStatus, "result"},
    {kEventConfigDescription, "config"}, {kEventClear, "clear"},     {kEventStatusBytes, "stb"},
    {kEventEventStatus, "esr"},
};

std::string ArgumentText(const VARIANT& value) {
    switch (value.vt) {
        case VT_I2: return std::to_string(value.iVal);
        case VT_UI1: return std::to_string(value.bVal);
        case VT_BSTR: return quor::com::to_utf8(quor::com::bstr_view(value.bstrVal));
        case VT_ARRAY | VT_UI1: {
            const SAFEARRAY* array = value.parray;
            if (!array || array->cDims != 1) return {};
            std::string text(static_cast<const char*>(array->pvData), array->rgsabound[0].cElements);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            return text;
        }
        default: return {};
    }
}

class Session {
public:
    void Record(DISPID id, const std::vector<std::string>& arguments) {
        const double at = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
        const char* name = "?";
        for (const EventKind& kind : kKinds)
            if (kind.id == id) name = kind.name;
        std::string line = Stamp() + "  " + name;
        for (const std::string& argument : arguments) line += "  " + argument;
        std::lock_guard hold(lock_);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (id == kEventCommand && !arguments.empty() && arguments[0].find('?') != std::string::npos)
            queries_.push_back({at, -1, arguments[0]});
        if (id == kEventResponse)
            for (quor::remote::client::TimedQuery& query : queries_)
                if (query.answered_ms < 0) query.answered_ms = at;
    }

    bool WriteTimeline(const std::string& path) {
        std::lock_guard hold(lock_);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << quor::remote::client::QueryTimelineSvg(queries_);
        return static_cast<bool>(out);
    }

private:
    using Clock = std::chrono::steady_clock;

    static std::string Stamp() {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(millis));
        return text;
    }

    std::mutex lock_;
    const Clock::time_point start_ = Clock::now();
    std::vector<quor::remote::client::TimedQuery> queries_;
};

class Viewer : public quor::com::ComObject<Viewer, _IKvMonitoringEvents> {
public:
    // Shared, so that an event still in flight after Unadvise finds it.
    std::shared_ptr<Session> session;

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (flags != DISPATCH_METHOD || !params || !session) return DISP_E_MEMBERNOTFOUND;
        std::vector<std::string> arguments;
        // Arguments arrive last first.
        for (UINT i = params->cArgs; i-- > 0;) arguments.push_back(ArgumentText(params->rgvarg[i]));
        session->Record(id, arguments);
        return S_OK;
    }
};

// Until standard input ends or a stop signal comes (both blocked in every
// thread, so that only this wait takes them).
void WaitForTheEnd(const sigset_t& signals) {
    std::thread([] {
        char buffer[256];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        ::kill(::getpid(), SIGTERM);
    }).detach();
    quor::win::wait_for_stop_signal(signals);
}

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "quor-monitor: %s (0x%08X)\n", what, static_cast<unsigned>(hr));
    return 1;
}

// Whether the executive's monitor runs in the shared running object table:
// binding its name would otherwise make an executive of this process, whose
// traffic nobody sends.
bool MonitorServed() {
    CComPtr<IBindCtx> context;
    CComPtr<IMoniker> name;
    CComPtr<IRunningObjectTable> table;
    ULONG eaten = 0;
    return SUCCEEDED(CreateBindCtx(0, &context.p)) &&
           SUCCEEDED(MkParseDisplayName(context, kMonitorName, &eaten, &name.p)) &&
           SUCCEEDED(GetRunningObjectTable(0, &table.p)) && table->IsRunning(name) == S_OK;
}

int Run(const std::string& svg, const sigset_t& signals) {
    quor::com::share_running_object_table();
    if (!MonitorServed())
        return Fail("no executive serves in this machine root: start ./run.sh --serve there first", MK_E_UNAVAILABLE);
    CComPtr<IUnknown> monitor;
    if (const HRESULT hr = CoGetObject(kMonitorName, nullptr, IUnknown::iid, reinterpret_cast<void**>(&monitor));
        FAILED(hr))
        return Fail("no executive serves in this machine root: start ./run.sh --serve there first", hr);
    CComQIPtr<IConnectionPointContainer> container(monitor);
    CComPtr<IConnectionPoint> point;
    HRESULT hr = container ? container->FindConnectionPoint(_IKvMonitoringEvents::iid, &point) : E_NOINTERFACE;
    const auto session = std::make_shared<Session>();
    CComPtr<Viewer> viewer;
    if (SUCCEEDED(hr)) hr = Viewer::CreateInstance(&viewer);
    DWORD cookie = 0;
    if (SUCCEEDED(hr)) {
        viewer->session = session;
        hr = point->Advise(viewer->GetUnknown(), &cookie);
    }
    if (FAILED(hr)) return Fail("the monitor refused the viewer", hr);
    std::fprintf(stderr, "quor-monitor: viewing; the end of input or Ctrl-C stops\n");
    WaitForTheEnd(signals);
    point->Unadvise(cookie);
    if (!svg.empty() && !session->WriteTimeline(svg)) {
        std::fprintf(stderr, "quor-monitor: cannot write %s\n", svg.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    std::string svg;
    if (argc == 3 && std::string(argv[1]) == "--svg") svg = argv[2];
    else if (argc != 1) return quor::win::usage_error(kHelp);
    const sigset_t signals = quor::win::block_stop_signals();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int status = Run(svg, signals);
    CoUninitialize();
    return status;
}
