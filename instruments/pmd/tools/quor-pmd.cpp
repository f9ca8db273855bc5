// quor-pmd: the PMD analyser of this machine root (QUOR_ROOT) at one module
// location, over the registered server Quellis and its components.
//
// It makes the instrument, connects both of its event sources, initialises
// it, prints every event, the location, serial number, identifier and DSP
// version, runs an offset nulling, reads the power meter, and saves and
// loads the settings; --engineering adds the calibration file and its
// flash write. With `scan DUT ...` it runs one scan instead of the nulling
// and settings steps: a progress line while the instrument is busy, every
// event, the acquisition record's values and, with --plot, the envelope as
// an SVG file. Exits 0 when every step succeeded, 1 otherwise, 2 for a bad
// argument.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/pmd/init_options.h"
#include "instruments/pmd/quellis_interfaces.h"
#include "instruments/pmd/quellis_resources.h"
#include "instruments/pmd/scan_plot.h"
#include "outside/dorvik/chassis_entry.h"
#include "outside/dorvik/dorvik_control.h"
#include "outside/module_kx47/simulation_control.h"
#include "outside/results_kx47/results_kx47.h"
#include "outside/tavrick/instrument.h"
#include "outside/vesk/platform_stand_in.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/com/stream.h"
#include "platform/win/machine_root.h"
#include "platform/win/program_help.h"

namespace {

using namespace Quellis;

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-pmd [--engineering] [--options TEXT] [CARD LINK UNIT SLOT]\n"
    "       [scan DUT [--same] [--process N] [--cancel-after MS] [--pull-after MS] [--plot FILE]\n"
    "            [--acquisition-time MS] [--analysis-time MS]]",
    "Runs the PMD analyser at a module location (default 0 0 2 0) over the registered\n"
    "server and its components, printing each event and answer:\n"
    "  --options TEXT   the initialisation options (default \"SIMULATE\")\n"
    "  --engineering    adds the engineering access code (the machine setting\n"
    "                   EngineeringAccessCode), files the calibration result and\n"
    "                   writes it to the module's flash\n"
    "  scan DUT         runs one scan of the device under test DUT in place of the\n"
    "                   nulling and settings steps, printing its progress, its events\n"
    "                   and the acquisition record's values:\n"
    "    --same           continue the newest DUT of that identification\n"
    "    --process N      the scan process 0 to 8 (engineering mode for any but 0)\n"
    "    --cancel-after MS  cancels the scan after MS ms (the module goes on)\n"
    "    --pull-after MS  the simulated module is gone after MS ms\n"
    "    --plot FILE      writes the PMD envelope and delay as an SVG file (a path of\n"
    "                   this host)\n"
    "    --acquisition-time MS, --analysis-time MS  how long the simulated module's\n"
    "                   acquisition and the simulated analysis take (at most\n"
    "                   2147483647)\n"
    "  Ctrl-C or SIGTERM during a scan cancels it and ends the program.\n"
    "Exits 0 when every step succeeded, 1 otherwise (a scan that leaves the\n"
    "instrument Defective has failed), 128 plus the signal after a stop.\n"
    "\n"
    "Example: quor-pmd 0 0 2 0"};

// Indexed by the DISPID that Invoke receives. The ids start at 1, so slot 0 is a filler, and a new
// event needs its name here as well as a wider range check in Invoke.
constexpr const char* kEventNames[] = {"", "InitCompleted", "AcquisitionCompleted", "AnalysisCompleted",
                                       "AbortCompleted", "SettingCompleted"};

// Prints every event; lets the main thread wait for a completion.
class Events : public quor::com::ComObject<Events, Tavrick::IInstrumentEvents, _IPMDKx47InstrumentEvents> {
public:
    // State changes are only printed. They come through the custom interface and neither enter the
    // completion list nor wake a waiting thread.
    HRESULT InstrumentStateChanged(LONG state) override {
        std::printf("state %ld\n", static_cast<long>(state));
        return S_OK;
    }
    HRESULT InstrumentStateTextChanged(BSTR text) override {
        std::printf("state text \"%s\"\n", quor::com::to_utf8(quor::com::bstr_view(text)).c_str());
        return S_OK;
    }
    // Records a completion and wakes the main thread. The event is printed before the lock is
    // taken, so output never holds up a waiter. An id outside 1 to 5 prints as "?" but is still
    // recorded.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        // A completion carries its HRESULT as the single argument. With no parameters, or another
        // number of them, the result counts as 0, that is, as success.
        const LONG result = params && params->cArgs == 1 ? params->rgvarg[0].lVal : 0;
        std::printf("event %s 0x%08X\n", id > 0 && id <= 5 ? kEventNames[id] : "?", static_cast<unsigned>(result));
        std::lock_guard hold(lock_);
        // Kept in a list rather than signalled once, so a completion that arrives before WaitFor
        // is called is still found.
        ended_.push_back({id, result});
        if (id == DISPID_AcquisitionCompleted) acquired_ = true;
        // A scan ends with its analysis, with an abort, or with an acquisition that failed. A
        // successful AcquisitionCompleted only sets acquired_, because the analysis still follows:
        // result 0 keeps RunScan polling, while 0x80004005 is negative as a LONG and ends the
        // wait.
        if (id == DISPID_AnalysisCompleted || id == DISPID_AbortCompleted ||
            (id == DISPID_AcquisitionCompleted && result < 0))
            scanEnded_ = true;
        changed_.notify_all();
        return S_OK;
    }
    // Waits at most `bound` for the end of a scan; true once it has ended.
    bool WaitForScanEnd(std::chrono::milliseconds bound) {
        // The flag is never reset, so one Events object serves one scan; a second wait after the
        // end returns true at once.
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, bound, [&] { return scanEnded_; });
    }
    // RunScan uses this to choose between the acquisition and the analysis progress.
    bool Acquired() {
        std::lock_guard hold(lock_);
        return acquired_;
    }
    // The result of the completion `id`, or E_ABORT after 30 s.
    HRESULT WaitFor(DISPID id) {
        // The predicate runs under the lock, first on entry and then after each notification. It
        // therefore sees completions already stored as well as those that arrive during the wait.
        std::unique_lock hold(lock_);
        // Stays in place when the time runs out. E_ABORT is a failure code, so the caller's Report
        // prints the timeout as a failed step.
        HRESULT result = E_ABORT;
        changed_.wait_for(hold, std::chrono::seconds(30), [&] {
            for (auto it = ended_.begin(); it != ended_.end(); ++it)
                if (it->first == id) {
                    result = it->second;
                    // The completion is consumed, so a later wait for the same id needs a new
                    // event and cannot be satisfied by an old one.
                    ended_.erase(it);
                    return true;
                }
            return false;
        });
        return result;
    }

private:
    // Guards the three fields below, which are written in Invoke and read by the waiting main
    // thread.
    std::mutex lock_;
    std::condition_variable changed_;
    // Completions not yet consumed, in order of arrival, each with its id and result.
    std::vector<std::pair<DISPID, LONG>> ended_;
    bool acquired_ = false, scanEnded_ = false;
};


// Prints only failures and returns whether the step succeeded, so calls can be chained with && and
// stop at the first that fails. Success codes other than S_OK, such as S_FALSE, count as success.
bool Report(const char* step, HRESULT hr) {
    if (FAILED(hr)) std::printf("%s failed: 0x%08X\n", step, static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
}

// Returns another interface of the same object. The reference added by QueryInterface belongs to
// the returned pointer and is released with it. The pointer stays null when the object does not
// offer I, so a caller must test it wherever the interface may be absent.
template <class I>
CComPtr<I> As(IUnknown* object) {
    CComPtr<I> out;
    object->QueryInterface(I::iid, reinterpret_cast<void**>(&out));
    return out;
}

// Registers the sink for one event interface of the object. FindConnectionPoint has to succeed
// before point is used, which the && ensures. It is called once for each source interface, with
// the same sink.
bool Connect(IUnknown* object, REFIID iid, Events* events) {
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    return Report("connect", As<IConnectionPointContainer>(object)->FindConnectionPoint(iid, &point)) &&
           Report("connect", point->Advise(events->GetUnknown(), &cookie));
}

// Takes the getter as a member pointer so that one function serves the serial number, the
// identifier and the DSP version. The raw pointer .p is needed because ->* does not work on the
// smart pointer itself.
void PrintText(const char* label, IUnknown* object, HRESULT (Tavrick::IMonoModuleInstrument::*get)(BSTR*)) {
    BSTR text = nullptr;
    if (Report(label, (As<Tavrick::IMonoModuleInstrument>(object).p->*get)(&text)))
        std::printf("%s \"%s\"\n", label, quor::com::to_utf8(quor::com::bstr_view(text)).c_str());
    // The caller owns a returned BSTR. Freeing it here covers the failure path too, where text is
    // still null and SysFreeString does nothing.
    SysFreeString(text);
}

// Saves the settings to memory and loads the same bytes back, so the instrument should end with
// the settings it had. A failure at any step stops the rest.
bool SettingsRoundTrip(IUnknown* object) {
    CComPtr<IPersistStreamInit> persist = As<IPersistStreamInit>(object);
    CComPtr<IStream> stream;
    // TRUE asks the object to clear its dirty flag once the save is done.
    if (!Report("settings", quor::com::create_memory_stream(&stream)) || !Report("save", persist->Save(stream, TRUE)))
        return false;
    std::vector<BYTE> bytes;
    quor::com::stream_bytes(stream, bytes);
    std::printf("settings saved: %zu bytes\n", bytes.size());
    // A second stream is built from the copied bytes, because the first one has been written to
    // and its position is no longer at the start.
    CComPtr<IStream> saved;
    if (!Report("settings", quor::com::create_memory_stream(&saved, bytes)) || !Report("load", persist->Load(saved)))
        return false;
    std::printf("settings loaded\n");
    return true;
}

// Builds the calibration file and then writes that same file to the module's flash. The order
// matters: the && keeps the flash untouched when the file could not be built.
bool Engineering(IUnknown* object) {
    CComPtr<IEngineeringProcess> process = As<IEngineeringProcess>(object);
    std::error_code made;
    // The folder is created on the host at the place the machine path maps to. The error code is
    // not examined; a folder that could not be made shows up as a failure of the file step.
    std::filesystem::create_directories(*quor::win::map_path("C:\\Quor\\PMD"), made);
    BSTR file = quor::com::bstr_from_utf8("C:\\Quor\\PMD\\calibration");
    const bool ok = Report("calibration file", process->BuildCalibrationResultAndSaveToFile(file)) &&
                    Report("flash write", process->WriteCalibrationFileToFlash(file));
    if (ok) std::printf("calibration filed in C:\\Quor\\PMD\\calibration and written to the flash\n");
    SysFreeString(file);
    return ok;
}

// What the command line asked of a scan. The times are in milliseconds, and -1 means not given,
// which keeps 0 usable as a real value: --cancel-after 0 cancels at the first poll.
struct ScanRequest {
    bool wanted = false;
    std::string dut;
    bool same = false;
    LONG process = 0;
    long cancelAfter = -1, pullAfter = -1, acquisitionTime = -1, analysisTime = -1;
    std::string plot;
};

// The progress line: rewritten in place on a terminal, else one line per 10 %.
class ProgressLine {
public:
    void Show(const char* phase, LONG percent) {
        // The carriage return goes back to the start of the line and there is no newline, so line
        // buffering would hold the text back; hence the explicit flush.
        if (terminal_) {
            std::printf("\r%s %3ld %%", phase, static_cast<long>(percent));
            std::fflush(stdout);
            shown_ = true;
            return;
        }
        // Phase and tens digit together form the key. Acquisition at 30 to 39 % gives
        // "acquisition3" and prints once; analysis at 30 % gives "analysis3" and prints again
        // because the phase differs.
        const std::string step = std::string(phase) + std::to_string(percent / 10);
        if (step == last_) return;
        last_ = step;
        std::printf("%s %ld %%\n", phase, static_cast<long>(percent));
    }
    // Call before printing anything else, so that the text does not land on the end of the
    // progress line. It does nothing when no line is open, and so may be called repeatedly.
    void End() {
        if (shown_) std::printf("\n");
        shown_ = false;
    }

private:
    bool terminal_ = isatty(STDOUT_FILENO) != 0;
    bool shown_ = false;
    std::string last_;
};

// Sets one value of a simulation found by name. A negative time means the option was not given and
// leaves the simulation as it is; a simulation that cannot be reached is passed over silently.
void SetSimulated(const std::u16string& name, const char16_t* value, long milliseconds) {
    CComPtr<PmdSimulation::IPmdSimulation> control;
    if (milliseconds >= 0 && SUCCEEDED(PmdSimulation::get_simulation(name.c_str(), &control)))
        control->SetValue(CComBSTR(value), CComVariant(static_cast<LONG>(milliseconds)));
}

// The newest acquisition record of the newest DUT named `dut`.
CComPtr<RESULTSKX47Lib::IAcquisition> LatestRecord(IUnknown* object, const std::string& dut) {
    CComPtr<IUnknown> made;
    CComPtr<RESULTSKX47Lib::IAcquisition> record;
    if (FAILED(As<IInformation>(object)->get_Inspection(&made))) return record;
    CComPtr<RESULTSKX47Lib::IInspection> inspection = As<RESULTSKX47Lib::IInspection>(made);
    LONG count = 0;
    if (!inspection || FAILED(inspection->get_Count(&count))) return record;
    // Positions are 1-based with the newest last, so the search runs downwards and stops at the
    // first record found. With DUTs A, B, A and a search for A, position 3 is tried first; if it
    // holds no records, the search goes on to position 1.
    for (LONG position = count; position >= 1 && !record; --position) {
        CComPtr<RESULTSKX47Lib::IDUT> item;
        BSTR name = nullptr;
        LONG records = 0;
        if (SUCCEEDED(inspection->get_Item(position, &item)) && SUCCEEDED(item->get_Identification(&name)) &&
            quor::com::to_utf8(quor::com::bstr_view(name)) == dut && SUCCEEDED(item->get_Count(&records)) &&
            records > 0)
            item->get_Item(records, &record);
        // Runs on each pass, whether or not the name matched, since every get_Identification hands
        // over a new string.
        SysFreeString(name);
    }
    return record;
}

// Collects the plot's data from the record and writes it as SVG. Only a failing DataGet or a
// failing file write makes it return false; the other values keep their defaults if their getters
// fail.
bool WritePlot(RESULTSKX47Lib::IAcquisition* record, const std::string& dut, const std::string& file) {
    ScanPlot plot;
    plot.dut = dut;
    SAFEARRAY* data = nullptr;
    double center = 0;
    if (!Report("plot", record->DataGet(&plot.abscissStart, &plot.abscissInc, &data))) return false;
    record->get_PMDDelay(&plot.pmdDelay);
    record->get_GaussianComplianceFactor(&plot.gaussianFactor);
    record->GetWavelengthBandInfo(&center, &plot.waveMin, &plot.waveMax);
    VARTYPE type = VT_EMPTY;
    void* values = nullptr;
    // The elements are read as doubles, so the array type must be VT_R8. With another type, or no
    // array, the envelope stays empty and the plot is still written.
    if (data && SUCCEEDED(SafeArrayGetVartype(data, &type)) && type == VT_R8 &&
        SUCCEEDED(SafeArrayAccessData(data, &values))) {
        // Copies the values while the array is locked. The element count comes from the first
        // bound, which takes the array as one-dimensional.
        plot.envelope.assign(static_cast<double*>(values), static_cast<double*>(values) + data->rgsabound[0].cElements);
        SafeArrayUnaccessData(data);
    }
    // DataGet handed the array over, so it is destroyed here, after the copy and after the access
    // has been ended.
    SafeArrayDestroy(data);
    // A file of this host, not of the machine root.
    const std::filesystem::path path(file);
    std::error_code made;
    // A bare file name has no parent path and needs no folder. A failure here is not reported on
    // its own, because opening the file then fails and is caught below.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), made);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << PlotSvg(plot);
    // Closed before the check so that an error in flushing the last buffered bytes is noticed as
    // well. The same check covers a file that could not be opened.
    out.close();
    if (!out) return Report("plot", E_FAIL);
    std::printf("plot written to %s\n", path.string().c_str());
    return true;
}

// Every value starts at 0, so a getter that fails and sets nothing prints as 0 instead of an
// undefined number.
void PrintRecord(RESULTSKX47Lib::IAcquisition* record) {
    DOUBLE pmd = 0, gauss = 0, peak = 0, center = 0, low = 0, high = 0;
    LONG validity = 0;
    record->get_PMDDelay(&pmd);
    record->get_Validity(&validity);
    record->get_GaussianComplianceFactor(&gauss);
    record->get_PeakMagnetude(&peak);
    record->GetWavelengthBandInfo(&center, &low, &high);
    std::printf("record: PMD delay %g, validity 0x%08X, Gaussian factor %g, peak magnitude %g, signal band %g "
                "(%g to %g)\n",
                pmd, static_cast<unsigned>(validity), gauss, peak, center, low, high);
}

// Ctrl-C or SIGTERM during a scan: the scan is cancelled and the program
// ends, whatever it inherited (a script's background job ignores SIGINT).
volatile std::sig_atomic_t g_stop_signal = 0;

// Installs the handlers for its own lifetime and puts the previous ones back in the destructor, so
// every way out of RunScan restores them.
class StopSignalsDuringTheScan {
public:
    StopSignalsDuringTheScan() {
        struct sigaction caught {};
        // The handler only stores the signal number, which is about all that may be done there;
        // the cancelling is done by the polling loop in RunScan.
        caught.sa_handler = [](int signal) { g_stop_signal = signal; };
        sigemptyset(&caught.sa_mask);
        ::sigaction(SIGINT, &caught, &interrupt_);
        ::sigaction(SIGTERM, &caught, &terminate_);
    }
    ~StopSignalsDuringTheScan() {
        ::sigaction(SIGINT, &interrupt_, nullptr);
        ::sigaction(SIGTERM, &terminate_, nullptr);
    }

private:
    struct sigaction interrupt_ {};
    struct sigaction terminate_ {};
};

// One scan, with its progress line, cancel and pull; its record at the end.
bool RunScan(IUnknown* object, Events* events, const ScanRequest& request, const SHORT location[4]) {
    const std::u16string module = u"Quor.ModuleKx47Simulation:" +
                                  quor::com::to_utf16(std::to_string(location[0]) + "." + std::to_string(location[1]) +
                                                      "." + std::to_string(location[2]) + "." +
                                                      std::to_string(location[3]));
    // Both times are set before Start so that they are in place when the scan begins.
    SetSimulated(module, u"AcquisitionTime", request.acquisitionTime);
    SetSimulated(u"Quor.PellmarSimulation:1", u"AnalysisTime", request.analysisTime);
    CComPtr<IControl> control = As<IControl>(object);
    // Process 0 is not set explicitly, so an ordinary scan never touches the engineering
    // interface.
    if (request.process != 0) {
        const HRESULT chosen = As<IEngineeringProcess>(object)->put_ScanProcess(eScanProcess(request.process));
        // Handled apart from other failures so that the user learns which option is missing.
        if (chosen == QUELLIS_E_ENGINEERING_ONLY) {
            std::printf("scan process %ld needs the engineering mode: add --engineering (0x%08X)\n",
                        static_cast<long>(request.process), static_cast<unsigned>(chosen));
            return false;
        }
        if (!Report("scan process", chosen)) return false;
    }
    BSTR dut = quor::com::bstr_from_utf8(request.dut);
    const HRESULT started = control->Start(dut, request.same ? TRUE : FALSE);
    SysFreeString(dut);
    if (!Report("scan", started)) return false;
    // The delays of --cancel-after and --pull-after count from here, after Start has returned.
    const auto begun = std::chrono::steady_clock::now();
    bool cancelled = false, pulled = false;
    ProgressLine line;
    // Declared after a successful Start, so until then the signals keep the handling the program
    // inherited.
    StopSignalsDuringTheScan stop;
    // Each pass waits up to 100 ms and leaves at once when the scan ends. A requested cancel or
    // pull therefore happens at the first poll at or after its time: --cancel-after 250 typically
    // acts at about 300 ms.
    while (!events->WaitForScanEnd(std::chrono::milliseconds(100))) {
        if (g_stop_signal != 0) {
            line.End();
            std::fprintf(stderr, "stopping\n");
            control->Cancel();
            // Gives the abort up to a second to complete and print its event. The outcome is
            // ignored, since main turns the stored signal into the exit status.
            events->WaitForScanEnd(std::chrono::seconds(1));
            return false;
        }
        const long elapsed = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count());
        // Upper bound of two minutes for a whole scan, so a completion that never arrives cannot
        // keep the program running.
        if (elapsed > 120000) return Report("scan", E_ABORT);
        if (request.cancelAfter >= 0 && !cancelled && elapsed >= request.cancelAfter) {
            // Set before the call so that the cancel is sent once. The loop then goes on until the
            // scan reports its end.
            cancelled = true;
            line.End();
            std::printf("cancel: 0x%08X\n", static_cast<unsigned>(control->Cancel()));
        }
        if (request.pullAfter >= 0 && !pulled && elapsed >= request.pullAfter) {
            // Set whether or not the pull succeeds, so it is tried once. The loop keeps running to
            // show how the instrument reacts.
            pulled = true;
            CComPtr<PmdSimulation::IPmdSimulation> simulated;
            line.End();
            if (SUCCEEDED(PmdSimulation::get_simulation(module.c_str(), &simulated)) && SUCCEEDED(simulated->Pull()))
                std::printf("module pulled\n");
        }
        LONG percent = 0;
        const bool acquiring = !events->Acquired();
        // A progress value that cannot be read is skipped without ending the scan, because the end
        // is decided by the events alone.
        if (SUCCEEDED(acquiring ? control->AcquisitionProgressGet(&percent) : control->AnalysisProgressGet(&percent)))
            line.Show(acquiring ? "acquisition" : "analysis", percent);
    }
    line.End();
    LONG state = 0;
    As<Tavrick::IInstrument>(object)->get_State(&state);
    std::printf("state after the scan %ld\n", static_cast<long>(state));
    // An instrument left Defective is a failed step, whatever the record says.
    const bool whole = state != Tavrick::IS_DEFECTIVE;
    if (!whole) std::printf("the scan ended Defective\n");
    CComPtr<RESULTSKX47Lib::IAcquisition> record = LatestRecord(object, request.dut);
    // A scan without a record is not a failure in itself, for instance after a cancel; the result
    // then depends on the state alone.
    if (!record) {
        std::printf("no record of %s\n", request.dut.c_str());
        return whole;
    }
    PrintRecord(record);
    // The plot comes first in the expression, so it is written even when the instrument is
    // Defective, although the scan then still counts as failed.
    return (request.plot.empty() || WritePlot(record, request.dut, request.plot)) && whole;
}

// Whether the simulated chassis holds a module at `location` (a chassis
// that cannot be read leaves the answer to the instrument).
bool ModuleThere(const SHORT location[4]) {
    // Returns false only when the chassis entry was read and has no identity. This gives a plain
    // message before any instrument is created.
    const std::optional<Dorvik::ChassisEntry> entry = Dorvik::chassis_entry_at(location);
    if (!entry || entry->identity) return true;
    std::printf("no module at %d.%d.%d.%d in the chassis %s\n", location[0], location[1], location[2], location[3],
                entry->path.c_str());
    return false;
}

// Runs the steps in order and returns the exit status. Failures up to the end of initialisation
// stop the run, because the later steps need an initialised instrument.
int Run(const SHORT location[4], const std::string& options, const ScanRequest& scan) {
    if (!ModuleThere(location)) return 1;
    CComPtr<IUnknown> object;
    if (!Report("create", CoCreateInstance(CLSID_Quellis, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                                           reinterpret_cast<void**>(&object))))
        return 1;
    CComPtr<Events> events;
    // Both sources are connected before Initialize, so the completion of the initialisation cannot
    // be missed.
    if (!Report("events", Events::CreateInstance(&events)) ||
        !Connect(object, Tavrick::IInstrumentEvents::iid, events) ||
        !Connect(object, _IPMDKx47InstrumentEvents::iid, events))
        return 1;
    BSTR text = quor::com::bstr_from_utf8(options);
    const HRESULT started = As<Tavrick::IInitializeInstrumentLocation>(object)->Initialize(
        location[0], location[1], location[2], location[3], nullptr, text);
    SysFreeString(text);
    // Initialize succeeding only means that the work was accepted; the real result comes with
    // InitCompleted.
    if (!Report("initialise", started) || !Report("initialisation", events->WaitFor(DISPID_InitCompleted)))
        return 1;
    USHORT card = 0, link = 0, unit = 0, slot = 0;
    if (Report("location", As<Tavrick::IMonoModuleInstrument>(object)->GetLocation(&card, &link, &unit, &slot)))
        std::printf("location %u.%u.%u.%u\n", card, link, unit, slot);
    PrintText("serial", object, &Tavrick::IMonoModuleInstrument::get_SerialNumber);
    PrintText("identifier", object, &Tavrick::IMonoModuleInstrument::get_Identifier);
    PrintText("DSP version", object, &Tavrick::IMonoModuleInstrument::get_DSPVersions);
    // A scan ends the run here, so the nulling, the settings and the calibration steps below are
    // not reached, even with --engineering.
    if (scan.wanted) return RunScan(object, events, scan, location) ? 0 : 1;
    CComPtr<IControl> control = As<IControl>(object);
    // From here on a failure is remembered in ok, but the remaining steps still run. The
    // completion is awaited only if the nulling could be started.
    bool ok = Report("offset nulling", control->DoOffsetNulling()) &&
              Report("offset nulling", events->WaitFor(DISPID_SettingCompleted));
    FLOAT power = 0;
    if (Report("power meter", control->put_ActivePowerMode(TRUE)) &&
        Report("power meter", control->get_PowerMeterValue(&power)))
        std::printf("power meter %g\n", static_cast<double>(power));
    else
        ok = false;
    // The call stands before ok on purpose: with the operands swapped, an earlier failure would
    // skip the step. The same holds for the engineering step below.
    ok = SettingsRoundTrip(object) && ok;
    // Tests the options text, not the --engineering flag, so an access code typed within --options
    // also enables this step.
    if (options.find(EngineeringAccessCode()) != std::string::npos) ok = Engineering(object) && ok;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first so that a request for help is answered before any argument is checked or COM is
    // started.
    quor::win::answer_help(argc, argv, kHelp);
    // Progress and events reach a pipe as they come, not at the end.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string options = "SIMULATE";
    bool engineering = false;
    std::vector<const char*> numbers;
    ScanRequest scan;
    // A count of milliseconds, which the simulated module takes as a 32-bit value.
    const auto number = [&](int& i, long& to) {
        if (i + 1 >= argc) return false;
        const char* text = argv[++i];
        char* end = nullptr;
        // strtol sets errno only on overflow and never clears it, so an old ERANGE would be taken
        // for a new one.
        errno = 0;
        to = std::strtol(text, &end, 10);
        if (end == text || *end != '\0') return false;
        // Both tests are needed where long has 64 bits: 3000000000 converts without ERANGE yet
        // exceeds 2147483647.
        if (errno == ERANGE || to < 0 || to > 0x7FFFFFFF) {
            std::fprintf(stderr, "quor-pmd: %s %s is out of range (0 to %ld)\n", argv[i - 1], text,
                         static_cast<long>(0x7FFFFFFF));
            return false;
        }
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        long value = 0;
        // The scan options are recognised only after "scan DUT"; placed before it, they fall
        // through to the usage error.
        if (scan.wanted && argument == "--same") {
            scan.same = true;
        } else if (scan.wanted && argument == "--process") {
            // Negative values have already been refused by number, so only the upper limit of 8 is
            // left to check.
            if (!number(i, value) || value > 8) return quor::win::usage_error(kHelp);
            scan.process = static_cast<LONG>(value);
        } else if (scan.wanted && argument == "--cancel-after") {
            if (!number(i, scan.cancelAfter)) return quor::win::usage_error(kHelp);
        } else if (scan.wanted && argument == "--pull-after") {
            if (!number(i, scan.pullAfter)) return quor::win::usage_error(kHelp);
        } else if (scan.wanted && argument == "--acquisition-time") {
            if (!number(i, scan.acquisitionTime)) return quor::win::usage_error(kHelp);
        } else if (scan.wanted && argument == "--analysis-time") {
            if (!number(i, scan.analysisTime)) return quor::win::usage_error(kHelp);
        } else if (scan.wanted && argument == "--plot" && i + 1 < argc) {
            scan.plot = argv[++i];
        } else if (argument == "scan" && !scan.wanted && i + 1 < argc) {
            scan.wanted = true;
            scan.dut = argv[++i];
        } else if (argument == "--engineering") {
            engineering = true;
        } else if (argument == "--options" && i + 1 < argc) {
            options = argv[++i];
        } else if (!argument.empty() && argument.find_first_not_of("0123456789") == std::string::npos &&
                   argument.size() <= 5 && std::atoi(argument.c_str()) <= 65535) {
            numbers.push_back(argv[i]);
        } else {
            return quor::win::usage_error(kHelp);
        }
    }
    // The location is given in full or not at all; one to three numbers, or more than four, are an
    // error.
    if (!numbers.empty() && numbers.size() != 4) return quor::win::usage_error(kHelp);
    SHORT location[4] = {0, 0, 2, 0};
    for (std::size_t i = 0; i < numbers.size(); ++i)
        location[i] = static_cast<SHORT>(static_cast<USHORT>(std::atoi(numbers[i])));
    // Appended after all arguments are read, so an --options that follows --engineering does not
    // drop the code.
    if (engineering) options += EngineeringAccessCode();
    // In the multithreaded apartment events can be delivered without a message loop, so the main
    // thread may block in the waits of Events.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    // The COM pointers live inside Run and are released when it returns, before CoUninitialize.
    const int status = Run(location, options, scan);
    CoUninitialize();
    // A stop outranks the status of the run: SIGINT, number 2, gives 130 and SIGTERM, number 15,
    // gives 143.
    return g_stop_signal != 0 ? 128 + g_stop_signal : status;
}
