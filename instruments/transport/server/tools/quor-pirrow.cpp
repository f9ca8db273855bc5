// The transport instrument object from the command line:
//   quor-pirrow demo [tree] | ip ADDRESS | location CARD LINK UNIT SLOT | sections [FILE] | sdt [FILE]
//               | pdh [FILE] | optical [FILE] | vcat [FILE] | pattern [FILE] | gfp [FILE]
//               | physical [FILE] | paths [FILE]
// creates the instrument of the registered server (QUOR.Pirrow.ComPirrow),
// connects a sink to each of its two event sources, initialises it in
// demonstration mode, over the module link to ADDRESS ("/IP:") or at a
// module location of the chassis, prints every event as it comes, then its
// name and location, and holds it until standard input ends; then it is
// released. A refused initialisation exits 1, a bad argument 2. "demo tree"
// walks the test tree of an instrument object of this process instead of
// holding the instrument (pirrow_tree_demo);
// "sections" runs the instrument object of this process over a module peer
// of its own and shows its section layers (pirrow_sections_demo); "sdt"
// its first service disruption receiver on a line of the tree
// (pirrow_sdt_demo); "pdh" its E4, E3, E2, DS3, E1 and DS1 layers over a
// module peer of its own (pirrow_pdh_demo, pirrow_pdh_tributaries);
// "optical" the laser cut-off (pirrow_optical_demo); "vcat" a concatenation
// group of three AU-4 members carrying a GFP client (pirrow_vcat_demo); "pattern" its pattern
// applications and user patterns on a line of the tree (pirrow_pattern_demo); "gfp" its GFP layers on
// a line of the tree (pirrow_gfp_demo); "physical" its external timing
// interface and its first Bantam connector (pirrow_physical_demo); "paths" its path layers on an STM-16 of
// the tree (pirrow_paths_demo).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "instruments/transport/object_model/pirrow_interfaces.h"
#include "instruments/transport/server/com_pirrow.h"
#include "instruments/transport/server/tools/pirrow_gfp_demo.h"
#include "instruments/transport/server/tools/pirrow_sdt_demo.h"
#include "instruments/transport/server/tools/pirrow_pattern_demo.h"
#include "instruments/transport/server/tools/pirrow_paths_demo.h"
#include "instruments/transport/server/tools/pirrow_pdh_demo.h"
#include "instruments/transport/server/tools/pirrow_optical_demo.h"
#include "instruments/transport/server/tools/pirrow_vcat_demo.h"
#include "instruments/transport/server/tools/pirrow_physical_demo.h"
#include "instruments/transport/server/tools/pirrow_sections_demo.h"
#include "instruments/transport/server/tools/pirrow_tree_demo.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/errorinfo.h"
#include "platform/win/program_help.h"

namespace {

std::mutex g_print_lock;

// The instrument's last state, for a walk that waits until it is ready.
std::mutex g_state_lock;
std::condition_variable g_state_changed;
LONG g_state = 0;
bool g_state_told = false;  // the text that follows each state came too

// Ready once state 2 and its text have both been printed, so that nothing
// of the instrument's own comes between the lines of what runs next.
bool WaitUntilReady() {
    std::unique_lock hold(g_state_lock);
    return g_state_changed.wait_for(hold, std::chrono::seconds(30), [] { return g_state == 2 && g_state_told; });
}

template <class... Args>
void Print(const char* format, Args... args) {
    std::lock_guard hold(g_print_lock);
    std::printf(format, args...);
    std::fflush(stdout);
}

class StateSink : public quor::com::ComObject<StateSink, Tavrick::IInstrumentEvents> {
public:
    HRESULT InstrumentStateChanged(LONG state) override {
        Print("InstrumentStateChanged %d\n", static_cast<int>(state));
        {
            std::lock_guard hold(g_state_lock);
            g_state = state;
            g_state_told = false;
        }
        g_state_changed.notify_all();
        return S_OK;
    }
    HRESULT InstrumentStateTextChanged(BSTR text) override {
        Print("InstrumentStateTextChanged \"%s\"\n", quor::com::to_utf8(quor::com::bstr_view(text)).c_str());
        {
            std::lock_guard hold(g_state_lock);
            g_state_told = true;
        }
        g_state_changed.notify_all();
        return S_OK;
    }
};

// The two progress events, each with its progress and its state.
class ProgressSink : public quor::com::ComObject<ProgressSink, quor::transport::IPirrowEvents> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        const char* name = id == quor::transport::DISPID_NotifyFwUpdateProgress     ? "NotifyFwUpdateProgress"
                           : id == quor::transport::DISPID_NotifyPwUpUpdateProgress ? "NotifyPwUpUpdateProgress"
                                                                                    : nullptr;
        if (!name || !params || params->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
        // The arguments come last first: progress, then state.
        Print("%s progress %d state %d\n", name, static_cast<int>(params->rgvarg[1].lVal),
              static_cast<int>(params->rgvarg[0].lVal));
        return S_OK;
    }
};

// A sink connected to one source of the instrument for the sink's life.
class Connection {
public:
    Connection(IUnknown* instrument, REFIID source, IUnknown* sink) {
        CComQIPtr<IConnectionPointContainer> container(instrument);
        if (container && SUCCEEDED(container->FindConnectionPoint(source, &point_)) &&
            FAILED(point_->Advise(sink, &cookie_)))
            point_.Release();
    }
    ~Connection() {
        if (point_) point_->Unadvise(cookie_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return point_ != nullptr; }

private:
    CComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

// The object's error: its description where it posted one, and its code.
int Refused(const char* what, HRESULT result) {
    std::string description;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text))) description = quor::com::to_utf8(quor::com::bstr_view(text));
        SysFreeString(text);
        info->Release();
    }
    if (description.empty())
        Print("%s: 0x%08X\n", what, static_cast<unsigned>(result));
    else
        Print("%s: %s (0x%08X)\n", what, description.c_str(), static_cast<unsigned>(result));
    return 1;
}

// One part of a module location, 0..255; false (reported) otherwise.
bool LocationPart(const char* text, SHORT* part) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 255) {
        std::fprintf(stderr, "quor-pirrow: '%s' is no location part: 0..255\n", text);
        return false;
    }
    *part = static_cast<SHORT>(value);
    return true;
}

HRESULT InitializeByText(IUnknown* instrument, const std::string& options) {
    CComQIPtr<Tavrick::IInitializeInstrument> initialize(instrument);
    if (!initialize) return E_NOINTERFACE;
    CComBSTR name(u"Transport Test Set"), text(quor::com::to_utf16(options).c_str());
    return initialize->Initialize(name, text);
}

HRESULT InitializeAtLocation(IUnknown* instrument, const SHORT (&location)[4]) {
    CComQIPtr<Tavrick::IInitializeInstrumentLocation> initialize(instrument);
    if (!initialize) return E_NOINTERFACE;
    CComBSTR none;
    return initialize->Initialize(location[0], location[1], location[2], location[3], none, none);
}

void PrintNameAndLocation(IUnknown* instrument) {
    CComQIPtr<Tavrick::INamedInstrument> named(instrument);
    BSTR name = nullptr;
    if (named && SUCCEEDED(named->get_Name(&name)))
        Print("Name: \"%s\"\n", quor::com::to_utf8(quor::com::bstr_view(name)).c_str());
    SysFreeString(name);
    CComQIPtr<Tavrick::IMonoModuleInstrument> mono(instrument);
    USHORT card = 0, link = 0, unit = 0, slot = 0;
    if (mono && SUCCEEDED(mono->GetLocation(&card, &link, &unit, &slot)))
        Print("Location: %u %u %u %u\n", unsigned{card}, unsigned{link}, unsigned{unit}, unsigned{slot});
}

// `initialize` is called with the created object; the object is held until
// standard input ends, or given to `walk` when there is one.
// The tree walk reads the records its nodes wrote, so its instrument is the
// object of this process, not the registered server's.
template <class Initialize>
int Run(Initialize initialize, bool walk_tree = false) {
    CComPtr<IUnknown> instrument;
    CComPtr<quor::transport::ComPirrow> own;
    HRESULT hr = S_OK;
    if (walk_tree) {
        hr = quor::transport::ComPirrow::CreateInstance(&own.p);
        if (FAILED(hr)) return Refused("Creating the instrument object", hr);
        instrument = static_cast<quor::transport::IPirrow*>(own.p);
    } else {
        CLSID clsid{};
        hr = CLSIDFromProgID(u"QUOR.Pirrow.ComPirrow", &clsid);
        if (SUCCEEDED(hr)) hr = instrument.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER);
        if (FAILED(hr)) return Refused("Creating QUOR.Pirrow.ComPirrow (is Pirrow registered?)", hr);
    }
    int status = 0;
    {
        CComPtr<StateSink> states;
        CComPtr<ProgressSink> progress;
        StateSink::CreateInstance(&states);
        ProgressSink::CreateInstance(&progress);
        Connection state_events(instrument, Tavrick::IInstrumentEvents::iid,
                                static_cast<Tavrick::IInstrumentEvents*>(states.p));
        Connection progress_events(instrument, quor::transport::IPirrowEvents::iid,
                                   static_cast<quor::transport::IPirrowEvents*>(progress.p));
        if (!state_events.ok() || !progress_events.ok()) return Refused("Connecting the event sinks", E_FAIL);
        hr = initialize(instrument.p);
        if (FAILED(hr)) {
            status = Refused("Initialize", hr);
        } else {
            Print("Initialize: S_OK\n");
            PrintNameAndLocation(instrument);
            if (walk_tree) {
                status = WaitUntilReady() ? RunTreeDemo(*own, [](const std::string& line) { Print("%s\n", line.c_str()); })
                                          : Refused("The instrument did not become ready", E_FAIL);
                instrument.Release();
                own.Release();
                return status;
            }
            Print("Holding the instrument until standard input ends\n");
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        }
    }
    instrument.Release();
    Print("Released the instrument\n");
    return status;
}

// Ends the process once the instrument is released. Its initialisation
// thread holds the object for its whole run and may make the last release
// itself: released during its start, the instrument is still being built
// there (or waits on its module) when this process ends. Ending through the
// exit handlers would destroy the server library's static objects under that
// thread (a crash, or both threads waiting on each other for ever), so the
// process ends by quick_exit, which leaves them be (its output flushed first:
// quick_exit does not).
[[noreturn]] void EndAfterRelease(int status) {
    std::fflush(nullptr);
    std::quick_exit(status);
}

}  // namespace

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-pirrow demo [tree] | ip ADDRESS | location CARD LINK UNIT SLOT | sections [FILE] | sdt [FILE]\n"
    "                   | pdh [FILE] | optical [FILE] | vcat [FILE]\n"
    "                   | pattern [FILE] | gfp [FILE] | physical [FILE] | paths [FILE]",
    "The transport instrument object of the registered server Pirrow: creates it,\n"
    "connects to its state and progress events, initialises it and prints every\n"
    "event, then its name and location; it is held until standard input ends.\n"
    "  demo                 demonstration mode, no module\n"
    "  demo tree            an instrument object of this program in demonstration\n"
    "                       mode, then through the test configuration: the tree's\n"
    "                       keys, a BNC interface added with its paths and children,\n"
    "                       the test saved to C:\\Quor\\Config\\TestTree.xml, cleared,\n"
    "                       restored and its keys again; then the signal layers\n"
    "                       (STM-16, AU-4, TU-12, E1; a group of three AU-3v) with\n"
    "                       what their records hold, mounted, saved and restored\n"
    "  ip ADDRESS           over the module link to ADDRESS (quor-module-peer stands in)\n"
    "  location C L U S     at a module of the chassis, through the hardware access\n"
    "                       service, which reserves the module\n"
    "  sections [FILE]      the instrument object of this process over a module peer of\n"
    "                       its own (settings FILE, default data/ModulePeer.xml) with\n"
    "                       its error performance module: the section transmitters and\n"
    "                       receiver joined and mounted for an STM-16, their key counts,\n"
    "                       J0/Z0, K1 and K2 after an APS command, and the G.829 near-end\n"
    "                       counters after 5 clean, 10 severely errored, 15 clean seconds\n"
    "  sdt [FILE]           the same instrument, its tree given an STM-16 receive line\n"
    "                       with a pattern payload: the first service disruption\n"
    "                       receiver's layers, its triggers on the multiplex section\n"
    "                       and the disruptions the peer reports\n"
    "  pdh [FILE]           the same with its E3 and E2 layers placed as a TU-3 places an E3\n"
    "                       carrying an E2, coupled: key counts, framings, alarm types,\n"
    "                       the coupled copy, the E3 triggers, LOF and the masked spare bit;\n"
    "                       then an E1 of a TU-12 and a DS1 of a TU-11: key counts, E1 types\n"
    "                       and Sa mask by framing, E1 triggers, the second E1 receiver by\n"
    "                       test mode, the DS1 CRC-6 rate maximum\n"
    "  optical [FILE]       the same with an STM-16 line on the optical connector: the\n"
    "                       laser cut-off with the peer's SFP and once it announces STM-4\n"
    "  vcat [FILE]          the same with a group of three AU-4 members of an STM-16 placed\n"
    "                       in both directions, a GFP client below it: the designation,\n"
    "                       the members, their names and sequence indicators, and the\n"
    "                       apply refused once members 2 and 3 share one\n"
    "  pattern [FILE]       the same, its tree given an STM-16 on the optical connector with\n"
    "                       a pattern payload on an AU-4: the pattern keys, the offered\n"
    "                       patterns, user pattern 3, the receiver's triggers and its G.821\n"
    "                       counters after 5 clean, 10 errored and 15 clean seconds\n"
    "  gfp [FILE]           the same, its tree given an STM-16 with an AU-4 carrying GFP\n"
    "                       over the external Ethernet interface: the GFP layers' keys,\n"
    "                       the channel's error types and the adapter's largest packet\n"
    "                       with ExtensionMode 0 and 1, the data frames' UPI and a\n"
    "                       counter the peer reports\n"
    "  physical [FILE]      the same: its external timing receive interface types\n"
    "                       before and after the transmitter takes DS1, then its tree\n"
    "                       given the first Bantam connector carrying a DS1: line\n"
    "                       codings, line build-outs, the EXZ rate cap with B8ZS and\n"
    "                       AMI, the receive triggers and a frequency the peer reports\n"
    "  paths [FILE]         the same with an STM-16 of the tree, a TU-12 with an E1 in its first\n"
    "                       AU-4 and a TU-3 with an E3 in its second: the path layers' keys,\n"
    "                       labels and caps, a J2 trace and AIS from the peer, the pointer\n"
    "                       it reports and an increment sent\n"
    "A refused initialisation exits 1.\n"
    "\n"
    "Example: quor-pirrow ip 127.0.0.1 </dev/null"};

// The demonstrations over a module peer of this process: a mode, then the
// peer's settings file (data/ModulePeer.xml when left out).
using LayerDemo = int (*)(const std::string& config, const std::function<void(const std::string&)>& print);
constexpr std::pair<const char*, LayerDemo> kLayerDemos[] = {
    {"sections", &RunSectionsDemo}, {"sdt", &RunSdtDemo},         {"pdh", &RunPdhDemo},
    {"optical", &RunOpticalDemo},   {"vcat", &RunVcatDemo},       {"pattern", &RunPatternDemo},
    {"gfp", &RunGfpDemo},           {"physical", &RunPhysicalDemo}, {"paths", &RunPathsDemo}};

LayerDemo LayerDemoOf(const std::string& mode) {
    for (const auto& [name, run] : kLayerDemos)
        if (mode == name) return run;
    return nullptr;
}

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    const std::string mode = argc > 1 ? argv[1] : "";
    SHORT location[4] = {};
    const bool tree = mode == "demo" && argc == 3 && std::strcmp(argv[2], "tree") == 0;
    const bool demo = (mode == "demo" && argc == 2) || tree;
    const bool ip = mode == "ip" && argc == 3;
    const bool at = mode == "location" && argc == 6;
    const LayerDemo layers = argc <= 3 ? LayerDemoOf(mode) : nullptr;
    if (!demo && !ip && !at && !layers) return quor::win::usage_error(kHelp);
    for (int i = 0; at && i < 4; ++i)
        if (!LocationPart(argv[2 + i], &location[i])) return 2;
    // The server would take the call, say "initializing" and only then
    // refuse the address: refused here before anything starts.
    if (ip && !quor::transport::ReadModuleAddress(argv[2])) {
        std::fprintf(stderr, "quor-pirrow: '%s' is no module address: up to four numbers 0..255 (127.0.0.1)\n",
                     argv[2]);
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const auto line = [](const std::string& text) { Print("%s\n", text.c_str()); };
    if (layers) {
        const int status = layers(argc == 3 ? argv[2] : "data/ModulePeer.xml", line);
        CoUninitialize();
        return status;
    }
    if (at) EndAfterRelease(Run([&](IUnknown* instrument) { return InitializeAtLocation(instrument, location); }));
    EndAfterRelease(Run([&](IUnknown* instrument) {
        return InitializeByText(instrument, demo ? std::string("/DEMO") : "/IP:" + std::string(argv[2]));
    }, tree));
}
