// quor-pmd: the PMD analyser of this machine root (QUOR_ROOT) at one module
// location, over the registered server Quellis and its components.
//
// It makes the instrument, connects both of its event sources, initialises
// it, prints every event, the location, serial number, identifier and DSP
// version, runs an offset nulling, reads the power meter, and saves and
// loads the settings; --engineering adds the calibration file and its
// flash write. Exits 0 when every step succeeded, 1 otherwise, 2 for a bad
// argument.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/pmd/init_options.h"
#include "instruments/pmd/quellis_interfaces.h"
#include "outside/tavrick/instrument.h"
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
    "usage: quor-pmd [--engineering] [--options TEXT] [CARD LINK UNIT SLOT]",
    "Runs the PMD analyser at a module location (default 0 0 2 0) over the registered\n"
    "server and its components, printing each event and answer:\n"
    "  --options TEXT   the initialisation options (default \"SIMULATE\")\n"
    "  --engineering    adds the engineering access code (the machine setting\n"
    "                   EngineeringAccessCode), files the calibration result and\n"
    "                   writes it to the module's flash\n"
    "Exits 0 when every step succeeded, 1 otherwise.\n"
    "\n"
    "Example: quor-pmd 0 0 2 0"};

constexpr const char* kEventNames[] = {"", "InitCompleted", "AcquisitionCompleted", "AnalysisCompleted",
                                       "AbortCompleted", "SettingCompleted"};

// Prints every event; lets the main thread wait for a completion.
class Events : public quor::com::ComObject<Events, Tavrick::IInstrumentEvents, _IPMDKx47InstrumentEvents> {
public:
    HRESULT InstrumentStateChanged(LONG state) override {
        std::printf("state %ld\n", static_cast<long>(state));
        return S_OK;
    }
    HRESULT InstrumentStateTextChanged(BSTR text) override {
        std::printf("state text \"%s\"\n", quor::com::to_utf8(quor::com::bstr_view(text)).c_str());
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        const LONG result = params && params->cArgs == 1 ? params->rgvarg[0].lVal : 0;
        std::printf("event %s 0x%08X\n", id > 0 && id <= 5 ? kEventNames[id] : "?", static_cast<unsigned>(result));
        std::lock_guard hold(lock_);
        ended_.push_back({id, result});
        changed_.notify_all();
        return S_OK;
    }
    // The result of the completion `id`, or E_ABORT after 30 s.
    HRESULT WaitFor(DISPID id) {
        std::unique_lock hold(lock_);
        HRESULT result = E_ABORT;
        changed_.wait_for(hold, std::chrono::seconds(30), [&] {
            for (auto it = ended_.begin(); it != ended_.end(); ++it)
                if (it->first == id) {
                    result = it->second;
                    ended_.erase(it);
                    return true;
                }
            return false;
        });
        return result;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<DISPID, LONG>> ended_;
};

bool Report(const char* step, HRESULT hr) {
    if (FAILED(hr)) std::printf("%s failed: 0x%08X\n", step, static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
}

template <class I>
CComPtr<I> As(IUnknown* object) {
    CComPtr<I> out;
    object->QueryInterface(I::iid, reinterpret_cast<void**>(&out));
    return out;
}

bool Connect(IUnknown* object, REFIID iid, Events* events) {
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    return Report("connect", As<IConnectionPointContainer>(object)->FindConnectionPoint(iid, &point)) &&
           Report("connect", point->Advise(events->GetUnknown(), &cookie));
}

void PrintText(const char* label, IUnknown* object, HRESULT (Tavrick::IMonoModuleInstrument::*get)(BSTR*)) {
    BSTR text = nullptr;
    if (Report(label, (As<Tavrick::IMonoModuleInstrument>(object).p->*get)(&text)))
        std::printf("%s \"%s\"\n", label, quor::com::to_utf8(quor::com::bstr_view(text)).c_str());
    SysFreeString(text);
}

bool SettingsRoundTrip(IUnknown* object) {
    CComPtr<IPersistStreamInit> persist = As<IPersistStreamInit>(object);
    CComPtr<IStream> stream;
    if (!Report("settings", quor::com::create_memory_stream(&stream)) || !Report("save", persist->Save(stream, TRUE)))
        return false;
    std::vector<BYTE> bytes;
    quor::com::stream_bytes(stream, bytes);
    std::printf("settings saved: %zu bytes\n", bytes.size());
    CComPtr<IStream> saved;
    if (!Report("settings", quor::com::create_memory_stream(&saved, bytes)) || !Report("load", persist->Load(saved)))
        return false;
    std::printf("settings loaded\n");
    return true;
}

bool Engineering(IUnknown* object) {
    CComPtr<IEngineeringProcess> process = As<IEngineeringProcess>(object);
    std::error_code made;
    std::filesystem::create_directories(*quor::win::map_path("C:\\Quor\\PMD"), made);
    BSTR file = quor::com::bstr_from_utf8("C:\\Quor\\PMD\\calibration");
    const bool ok = Report("calibration file", process->BuildCalibrationResultAndSaveToFile(file)) &&
                    Report("flash write", process->WriteCalibrationFileToFlash(file));
    if (ok) std::printf("calibration filed in C:\\Quor\\PMD\\calibration and written to the flash\n");
    SysFreeString(file);
    return ok;
}

int Run(const SHORT location[4], const std::string& options) {
    CComPtr<IUnknown> object;
    if (!Report("create", CoCreateInstance(CLSID_Quellis, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                                           reinterpret_cast<void**>(&object))))
        return 1;
    CComPtr<Events> events;
    if (!Report("events", Events::CreateInstance(&events)) ||
        !Connect(object, Tavrick::IInstrumentEvents::iid, events) ||
        !Connect(object, _IPMDKx47InstrumentEvents::iid, events))
        return 1;
    BSTR text = quor::com::bstr_from_utf8(options);
    const HRESULT started = As<Tavrick::IInitializeInstrumentLocation>(object)->Initialize(
        location[0], location[1], location[2], location[3], nullptr, text);
    SysFreeString(text);
    if (!Report("initialise", started) || !Report("initialisation", events->WaitFor(DISPID_InitCompleted)))
        return 1;
    USHORT card = 0, link = 0, unit = 0, slot = 0;
    if (Report("location", As<Tavrick::IMonoModuleInstrument>(object)->GetLocation(&card, &link, &unit, &slot)))
        std::printf("location %u.%u.%u.%u\n", card, link, unit, slot);
    PrintText("serial", object, &Tavrick::IMonoModuleInstrument::get_SerialNumber);
    PrintText("identifier", object, &Tavrick::IMonoModuleInstrument::get_Identifier);
    PrintText("DSP version", object, &Tavrick::IMonoModuleInstrument::get_DSPVersions);
    CComPtr<IControl> control = As<IControl>(object);
    bool ok = Report("offset nulling", control->DoOffsetNulling()) &&
              Report("offset nulling", events->WaitFor(DISPID_SettingCompleted));
    FLOAT power = 0;
    if (Report("power meter", control->put_ActivePowerMode(TRUE)) &&
        Report("power meter", control->get_PowerMeterValue(&power)))
        std::printf("power meter %g\n", static_cast<double>(power));
    else
        ok = false;
    ok = SettingsRoundTrip(object) && ok;
    if (options.find(EngineeringAccessCode()) != std::string::npos) ok = Engineering(object) && ok;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    std::string options = "SIMULATE";
    bool engineering = false;
    std::vector<const char*> numbers;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--engineering") {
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
    if (!numbers.empty() && numbers.size() != 4) return quor::win::usage_error(kHelp);
    SHORT location[4] = {0, 0, 2, 0};
    for (std::size_t i = 0; i < numbers.size(); ++i)
        location[i] = static_cast<SHORT>(static_cast<USHORT>(std::atoi(numbers[i])));
    if (engineering) options += EngineeringAccessCode();
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const int status = Run(location, options);
    CoUninitialize();
    return status;
}
