// The optical loss test set from the command line: creates the instrument
// object (its server and the module controller registered in the machine
// root), initialises it at a module location and prints what it answers.
//   quor-loss-test [CARD LINK UNIT SLOT] [OPTIONS]
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "instruments/loss_test/ferrick_interfaces.h"
#include "outside/controler_wq31/controller_wq31.h"
#include "outside/dorvik/chassis_entry.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "platform/win/program_help.h"
#include "platform/win/text.h"

namespace {

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-loss-test [CARD LINK UNIT SLOT] [OPTIONS]",
    "Creates the optical loss test set's object (QUOR.Ferrick.Ferrick), initialises it at\n"
    "the module location (default 0 0 3 0) with OPTIONS (default \"SIMULATE\") and prints\n"
    "its state, the module's location, serial number, identifier, DSP versions and flag,\n"
    "the power read through its controller, its saved stream, and the state after\n"
    "PrepareForRemoval. The module controller is the stand-in of outside/controler_wq31.\n"
    "A location where the simulated chassis holds no loss test set is refused (exit 1),\n"
    "as is an initialisation that leaves the object in another state than ready.\n"
    "\n"
    "Example: quor-loss-test 0 0 3 0 SIMULATE"};

std::string text(BSTR value) { return value ? quor::win::to_utf8(quor::win::wide_view(value)) : "(null)"; }

// Returns the exit code, so that a caller can report a failure and leave in one statement.
int failed(const char* step, HRESULT result) {
    std::fprintf(stderr, "quor-loss-test: %s failed: 0x%08X\n", step, static_cast<unsigned>(result));
    return 1;
}

// Takes a whole decimal word within the range of a SHORT and leaves `value` alone otherwise. "12x"
// stops at the x, an empty word reads nothing and 32768 is one too large; a number too big for a
// long is clamped by strtol to its limit and so falls outside the range as well.
bool number(const char* word, SHORT& value) {
    char* end = nullptr;
    const long read = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || read < -32768 || read > 32767) return false;
    value = static_cast<SHORT>(read);
    return true;
}

void print_state(Tavrick::IInstrument* instrument) {
    // The results of the two queries are not tested: a call that writes nothing leaves 0 and a
    // null text, printed as "(null)".
    LONG state = 0;
    CComBSTR description;
    instrument->get_State(&state);
    instrument->get_StateText(&description);
    std::printf("State: %d %s\n", static_cast<int>(state), text(description).c_str());
}

// The versions come as an array of texts.
std::string versions_of(SAFEARRAY* versions) {
    std::string joined;
    LONG lower = 0;
    // With 0 and -1 as starting bounds the loop does not run if the bounds cannot be read. An
    // empty array gives the same picture, and both end in an empty text.
    LONG upper = -1;
    SafeArrayGetLBound(versions, 1, &lower);
    SafeArrayGetUBound(versions, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        BSTR version = nullptr;
        // The element is a copy that belongs to this function, hence the free below. An element
        // that cannot be read is left out of the list.
        if (FAILED(SafeArrayGetElement(versions, &i, &version))) continue;
        joined += (joined.empty() ? "" : ", ") + text(version);
        SysFreeString(version);
    }
    return joined;
}

std::string saved_stream(IUnknown* object) {
    CComPtr<IPersistStreamInit> persist;
    CComPtr<IStream> stream;
    if (FAILED(object->QueryInterface(IPersistStreamInit::iid, reinterpret_cast<void**>(&persist))) ||
        FAILED(quor::com::create_memory_stream(&stream)) || FAILED(persist->Save(stream, TRUE)))
        return "(not saved)";
    // Save leaves the position behind the last byte written; without going back to the start the
    // loop would read nothing.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string hex;
    BYTE byte = 0;
    ULONG read = 0;
    // The end of a stream may be reported with a success code, so the count of bytes read is what
    // ends the loop.
    while (SUCCEEDED(stream->Read(&byte, 1, &read)) && read == 1) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", byte);
        hex += (hex.empty() ? "" : " ") + std::string(two);
    }
    return hex;
}

// The loss test set's identity in the chassis files.
constexpr USHORT kLossTestSetId = 0x2301;

// Whether the simulated chassis holds a loss test set at `where` (a chassis
// that cannot be read leaves the answer to the instrument): its controller's
// stand-in would take any place and report a module there.
bool loss_test_set_there(const SHORT (&where)[4]) {
    const std::optional<Dorvik::ChassisEntry> entry = Dorvik::chassis_entry_at(where);
    if (!entry || (entry->identity && entry->identity->id == kLossTestSetId)) return true;
    // From here on the entry exists, so its path can be printed. No identity means an empty place,
    // another identity a module of a different kind; each gets its own message and both refuse the
    // place.
    if (!entry->identity)
        std::fprintf(stderr, "quor-loss-test: no module at %d.%d.%d.%d in the chassis %s\n", where[0], where[1],
                     where[2], where[3], entry->path.c_str());
    else
        std::fprintf(stderr,
                     "quor-loss-test: the module at %d.%d.%d.%d (%s, identity 0x%04X) is no optical loss test set "
                     "(0x%04X) in the chassis %s\n",
                     where[0], where[1], where[2], where[3], entry->identity->serial.c_str(),
                     static_cast<unsigned>(entry->identity->id), static_cast<unsigned>(kLossTestSetId),
                     entry->path.c_str());
    return false;
}

// The interface pointers are locals of this function, so they are released when it returns, before
// main closes COM. Its result is the exit code of the program.
int run(const SHORT (&where)[4], const std::string& options) {
    // The place is checked before anything is created, so a refused location leaves no object
    // behind.
    if (!loss_test_set_there(where)) return 1;
    CComPtr<Tavrick::IInitializeInstrumentLocation> location;
    HRESULT result = CoCreateInstance(Ferrick::CLSID_Ferrick, nullptr, CLSCTX_INPROC_SERVER,
                                      Tavrick::IInitializeInstrumentLocation::iid, reinterpret_cast<void**>(&location));
    if (FAILED(result)) return failed("creating QUOR.Ferrick.Ferrick", result);
    CComPtr<Ferrick::IFerrick> ferrick;
    CComPtr<Tavrick::IInstrument> instrument;
    CComPtr<Tavrick::IMonoModuleInstrument> module;
    location->QueryInterface(Ferrick::IFerrick::iid, reinterpret_cast<void**>(&ferrick));
    location->QueryInterface(Tavrick::IInstrument::iid, reinterpret_cast<void**>(&instrument));
    location->QueryInterface(Tavrick::IMonoModuleInstrument::iid, reinterpret_cast<void**>(&module));
    // The three requests above are not tested one by one: an interface that was refused leaves its
    // pointer empty and is caught here.
    if (!ferrick || !instrument || !module) return failed("asking for its interfaces", E_NOINTERFACE);
    CComPtr<IUnknown> controller;
    // The controller is asked for before the initialisation, so the line printed shows whether the
    // new object already holds one. The pointer is kept for the power reading further down.
    ferrick->get_Controller(&controller);
    std::printf("Controller: %s\n", controller ? "set" : "not set");

    CComBSTR words;
    // Attach takes over the new BSTR without copying it, and `words` frees it at the end.
    words.Attach(quor::com::bstr_from_utf8(options));
    location->Initialize(where[0], where[1], where[2], where[3], nullptr, words);
    std::printf("Initialized at %d.%d.%d.%d with \"%s\"\n", where[0], where[1], where[2], where[3], options.c_str());
    print_state(instrument);
    // The object answers S_OK whatever happened: its state tells.
    LONG state = 0;
    instrument->get_State(&state);
    // 2 is the ready state. Any other ends the run here, before the module is asked for its data.
    if (state != 2) {
        std::fprintf(stderr, "quor-loss-test: the module did not become ready (state %d)\n", static_cast<int>(state));
        return 1;
    }

    USHORT at[4] = {};
    module->GetLocation(&at[0], &at[1], &at[2], &at[3]);
    std::printf("Location: %u.%u.%u.%u\n", at[0], at[1], at[2], at[3]);
    CComBSTR serial;
    CComBSTR identifier;
    module->get_SerialNumber(&serial);
    module->get_Identifier(&identifier);
    std::printf("Serial number: %s\nIdentifier: %s\n", text(serial).c_str(), text(identifier).c_str());
    SAFEARRAY* versions = nullptr;
    // The method declares a BSTR slot but passes an array through it, hence the cast. The array is
    // then owned here and destroyed once it has been printed.
    module->get_DSPVersions(reinterpret_cast<BSTR*>(&versions));
    std::printf("DSP versions: %s\n", versions ? versions_of(versions).c_str() : "(none)");
    if (versions) SafeArrayDestroy(versions);
    VARIANT_BOOL flag = VARIANT_FALSE;
    module->get_ModuleFlag(&flag);
    // VARIANT_TRUE is -1, so the flag is tested for being non-zero and not compared with 1.
    std::printf("Module flag: %s\n", flag ? "true" : "false");

    CComPtr<ControlerWq31::IController> own;
    DOUBLE dbm = 0;
    LONG wavelength = 0;
    // Wavelength and power are printed together or not at all: one failing step in the chain, or
    // no controller, leads to "not read".
    if (controller && SUCCEEDED(controller->QueryInterface(ControlerWq31::IController::iid,
                                                           reinterpret_cast<void**>(&own))) &&
        SUCCEEDED(own->get_ActiveWavelength(&wavelength)) && SUCCEEDED(own->get_Power(&dbm)))
        std::printf("Power: %.2f dBm at %d nm\n", dbm, static_cast<int>(wavelength));
    else
        std::printf("Power: not read\n");

    std::printf("Saved stream: %s\n", saved_stream(location).c_str());
    // The result is printed as an answer of the object and does not alter the exit code.
    result = module->PrepareForRemoval();
    std::printf("PrepareForRemoval: 0x%08X\n", static_cast<unsigned>(result));
    print_state(instrument);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The request for help is answered before the words are counted, as a lone word beginning with
    // a dash would otherwise end in a usage error.
    quor::win::answer_help(argc, argv, kHelp);
    SHORT where[4] = {0, 0, 3, 0};
    std::string options = "SIMULATE";
    const int words = argc - 1;
    // The words are either none, the options alone, the four numbers, or the four numbers and the
    // options: "0 0 3 0 SIMULATE" makes five. Two or three words would be an incomplete location.
    if (words != 0 && words != 1 && words != 4 && words != 5) return quor::win::usage_error(kHelp);
    if (words == 1 && argv[1][0] == '-') return quor::win::usage_error(kHelp);
    // With fewer than four words the loop does not run and the default location stands.
    for (int i = 0; words >= 4 && i < 4; ++i)
        if (!number(argv[1 + i], where[i])) return quor::win::usage_error(kHelp);
    // In both forms that carry options they are the last word. An empty word is accepted and
    // replaces the default SIMULATE.
    if (words == 1 || words == 5) options = argv[argc - 1];
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int code = run(where, options);
    CoUninitialize();
    return code;
}
