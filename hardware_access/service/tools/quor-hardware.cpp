// quor-hardware: a client of the hardware access service. Its activation
// of "Quor.Ostran.Keldrin" starts the service when it does not run.
//
//   quor-hardware                           lists the platform type, the
//                                           cards, units and modules
//   quor-hardware reserve CARD LINK UNIT SLOT
//                                           reserves the module and holds it
//                                           until standard input ends (or
//                                           gives a line), then releases it
//   quor-hardware release CARD LINK UNIT SLOT
//                                           releases the module
//   quor-hardware events                    prints the events of the service,
//                                           one line each with its time: the
//                                           hardware events the service
//                                           announces (hot-plug, button,
//                                           reservations, as the hub records
//                                           them) and its power and spy
//                                           events, until standard input ends
//   quor-hardware power                     prints the mains and the
//                                           batteries
//
// A reservation belongs to the process that made it: another client's
// release is refused, and the service releases it when its process ends.
// Exits 0 on success, 1 when the service refuses, 2 for a bad argument.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hardware_access/service/ostran_lib.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/errorinfo.h"
#include "platform/com/safearray.h"
#include "platform/win/machine_root.h"
#include "platform/win/program_help.h"

namespace {

using namespace CindralLib;

// One enumerator's value with its spelling, for printing.
struct Name {
    LONG value;
    const char* name;
};
// The stringizing operator turns each enumerator into its own text. The tables are expanded from
// the service's lists, so an enumerator added there gets its printed name here without further
// change.
#define QUOR_NAME_ROW(name, value) {value, #name},
const Name kPlatformTypes[] = {QUOR_PLATFORM_TYPES(QUOR_NAME_ROW)};
const Name kCardTypes[] = {QUOR_CARD_TYPES(QUOR_NAME_ROW)};
const Name kUnitTypes[] = {QUOR_UNIT_TYPES(QUOR_NAME_ROW)};
const Name kModuleTypes[] = {QUOR_MODULE_TYPES(QUOR_NAME_ROW)};
const Name kReservations[] = {QUOR_RESERVATION_STATUSES(QUOR_NAME_ROW)};
#undef QUOR_NAME_ROW

// The array's length is deduced, so the tables need no end mark. A value that no row holds is
// printed as a decimal number, so a newer service's value still shows.
template <std::size_t N>
std::string name_of(const Name (&names)[N], LONG value) {
    for (const Name& n : names)
        if (n.value == value) return n.name;
    return std::to_string(value);
}

// The service's error: where it posted one, its description, and its code
// after the words.
int refused(const char* what, HRESULT result) {
    // Must run soon after the failed call: GetErrorInfo hands over the thread's current error
    // object and clears it. It answers S_FALSE when there is none, which SUCCEEDED would accept,
    // hence the comparison with S_OK.
    std::string description;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text))) description = quor::com::to_utf8(text);
        SysFreeString(text);
        info->Release();
    }
    if (description.empty())
        std::printf("%s: 0x%08X\n", what, static_cast<unsigned>(result));
    else
        std::printf("%s: %s (0x%08X)\n", what, description.c_str(), static_cast<unsigned>(result));
    // Always 1, the exit code for a refusal, so callers can print and return in one statement.
    return 1;
}

// Takes over the string and frees it, so a BSTR may be passed here once and not used afterwards.
// The returned copy lives to the end of the printf that uses it.
std::string text_of(BSTR text) {
    std::string narrow = quor::com::to_utf8(text);
    SysFreeString(text);
    return narrow;
}

// Returns nothing: a refused card list is printed but does not change the exit code, unlike
// refused units or modules.
void list_cards(IKeldrin3* keldrin) {
    SAFEARRAY* cards = nullptr;
    const HRESULT listed = keldrin->GetCardList(&cards);
    if (FAILED(listed)) {
        refused("Cards", listed);
        return;
    }
    const std::vector<LONG> handles = quor::com::take_longs(cards);
    std::printf("Cards: %zu\n", handles.size());
    for (LONG handle : handles) {
        ECardType type{};
        BSTR serial = nullptr;
        LONG version = 0;
        LONG number = 0;
        const HRESULT read = keldrin->GetCardInfo(handle, &type, &serial, &version, &number);
        if (FAILED(read)) {
            // One unreadable card is reported in its place and the rest are still listed.
            refused("  card", read);
            continue;
        }
        std::printf("  card 0x%08X  number %d  type %s  serial \"%s\"\n", static_cast<unsigned>(handle),
                    static_cast<int>(number), name_of(kCardTypes, type).c_str(), text_of(serial).c_str());
    }
}

// Gives 1 only when the list itself is refused. A single unit that cannot be read is printed as
// such and the result stays 0.
int list_units(IKeldrin* keldrin) {
    SAFEARRAY* units = nullptr;
    const HRESULT listed = keldrin->GetUnitList(&units);
    if (FAILED(listed)) return refused("Units", listed);
    const std::vector<LONG> handles = quor::com::take_longs(units);
    std::printf("Units: %zu\n", handles.size());
    for (LONG handle : handles) {
        // Every out-pointer: a call across processes takes no null one.
        EUnitType type{};
        BSTR serial = nullptr;
        LONG version = 0, id = 0, display = 0;
        EReservationStatus reservation{};
        ESyncMode sync{};
        const HRESULT read =
            keldrin->GetUnitInfo(handle, &type, &serial, &version, &id, &display, &reservation, &sync);
        if (FAILED(read)) {
            refused("  unit", read);
            continue;
        }
        std::printf("  unit 0x%08X  type %s  serial \"%s\"  reservation %s\n", static_cast<unsigned>(handle),
                    name_of(kUnitTypes, type).c_str(), text_of(serial).c_str(),
                    name_of(kReservations, reservation).c_str());
    }
    return 0;
}

int list_modules(IKeldrin* keldrin) {
    SAFEARRAY* modules = nullptr;
    const HRESULT listed = keldrin->GetModuleList(&modules);
    if (FAILED(listed)) return refused("Modules", listed);
    const std::vector<LONG> handles = quor::com::take_longs(modules);
    std::printf("Modules: %zu\n", handles.size());
    for (LONG handle : handles) {
        LONG card = 0, link = 0, unit = 0, slot = 0;
        EModuleType type{};
        BSTR serial = nullptr;
        LONG version = 0, id = 0;
        EReservationStatus reservation{};
        EModuleStatus status{};
        // The information is asked for only when the address was read, so the code printed below
        // is that of the first call that failed.
        HRESULT read = keldrin->GetModuleAddress(handle, &card, &link, &unit, &slot);
        if (SUCCEEDED(read))
            read = keldrin->GetModuleInfo(handle, &type, &serial, &version, &id, &reservation, &status);
        if (FAILED(read)) {
            refused("  module", read);
            continue;
        }
        // The address is printed as card, link, unit and slot, the order in which reserve and
        // release take it. The id is padded to four hex digits: 0x1A appears as 0x001A.
        std::printf("  module 0x%08X  at %d %d %d %d  id 0x%04X  type %s  serial \"%s\"  reservation %s\n",
                    static_cast<unsigned>(handle), static_cast<int>(card), static_cast<int>(link),
                    static_cast<int>(unit), static_cast<int>(slot), static_cast<unsigned>(id),
                    name_of(kModuleTypes, type).c_str(), text_of(serial).c_str(),
                    name_of(kReservations, reservation).c_str());
    }
    return 0;
}

// The three lists do not depend on each other, so a refusal of one does not keep the next from
// being printed. The exit code comes from the units, or from the modules when the units succeeded;
// the platform type and the cards do not count.
int list(IKeldrin4* keldrin) {
    EPlatformType platform{};
    const HRESULT typed = keldrin->PlatformType(&platform);
    if (SUCCEEDED(typed)) {
        std::printf("Platform type: %s (%d)\n", name_of(kPlatformTypes, platform).c_str(), static_cast<int>(platform));
    } else {
        refused("Platform type", typed);
    }
    list_cards(keldrin);
    const int units = list_units(keldrin);
    const int modules = list_modules(keldrin);
    return units != 0 ? units : modules;
}

// The module at an address given as four numbers: one byte each, but the
// slot of a virtual module (card 255) takes two.
bool module_at(IKeldrin* keldrin, char** numbers, LONG* handle, HRESULT* result) {
    // Two outcomes are kept apart: false means a badly written number and that the service was not
    // asked; true means it was asked, and its answer is in *result.
    LONG address[4];
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        // Base 0 takes the prefix into account: "0x10" is 16 and "010" is 8.
        const long value = std::strtol(numbers[i], &end, 0);
        // The card is already stored when the slot is read, because the parts are parsed in order.
        // So 255 0 0 300 is accepted, while 0 0 0 300 is refused.
        const long most = i == 3 && address[0] == 255 ? 0xFFFF : 0xFF;
        // The first test catches text without digits, the second trailing characters as in "12x".
        // A number too large for long comes back as the largest long and fails the range test.
        if (end == numbers[i] || *end != '\0' || value < 0 || value > most) {
            std::fprintf(stderr, "quor-hardware: '%s' is no address part: 0..255, a virtual module's slot 0..65535\n",
                         numbers[i]);
            return false;
        }
        address[i] = static_cast<LONG>(value);
    }
    *result = keldrin->GetModuleHandle(handle, address[0], address[1], address[2], address[3]);
    return true;
}

int reserve(IKeldrin* keldrin, LONG handle) {
    // The reservation belongs to this process, so the process has to stay alive for as long as the
    // module is to be held.
    const HRESULT reserved = keldrin->ReserveModule(handle, RES_STS_IN_USE);
    if (FAILED(reserved)) return refused("Reserve", reserved);
    std::printf("Reserved module 0x%08X; it is released when standard input ends\n", static_cast<unsigned>(handle));
    // Output to a pipe is buffered; without the flush a script waiting for this line would not see
    // it while the module is held.
    std::fflush(stdout);
    std::string line;
    // What the line says does not matter, and neither does whether it was a line or the end of
    // input.
    std::getline(std::cin, line);
    // Released explicitly, although the end of the process would do it too, so that a refusal is
    // reported and reaches the exit code.
    const HRESULT released = keldrin->ReleaseModule(handle);
    if (FAILED(released)) return refused("Release", released);
    std::printf("Released module 0x%08X\n", static_cast<unsigned>(handle));
    return 0;
}

int release(IKeldrin* keldrin, LONG handle) {
    const HRESULT released = keldrin->ReleaseModule(handle);
    if (FAILED(released)) return refused("Release", released);
    std::printf("Released module 0x%08X\n", static_cast<unsigned>(handle));
    return 0;
}

// Event lines come from COM's threads and from the log follower's thread; the lock keeps each line
// whole.
std::mutex g_print_lock;

// The local time of day, to the millisecond, that starts every event line.
std::string time_of_day() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds since the epoch modulo 1000 give the part that time_t drops: 1700000000123
    // leaves 123.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // Fills the caller's structure, where localtime would use one shared by all threads.
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

void print_event(const std::string& line) {
    // The time is taken with the lock held, so the lines stand in the order of their times.
    std::lock_guard hold(g_print_lock);
    std::printf("%s %s\n", time_of_day().c_str(), line.c_str());
    std::fflush(stdout);
}

// Covers short and long integers and booleans. Another type is shown by its number, so a string
// argument, VT_BSTR, prints as "(type 8)".
std::string argument_text(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2:
            return std::to_string(v.iVal);
        case VT_I4:
            return std::to_string(v.lVal);
        case VT_BOOL:
            // VARIANT_TRUE is -1, so the test is for nonzero, not for 1.
            return v.boolVal ? "true" : "false";
        default:
            return "(type " + std::to_string(v.vt) + ")";
    }
}

// Prints every event of its set: the set, the event's name and DISPID, the
// arguments in their order.
template <class Events>
class EventPrinter : public quor::com::ComObject<EventPrinter<Events>, Events> {
public:
    EventPrinter() = default;
    explicit EventPrinter(const char* set) : set_(set) {}

    // Called on a COM thread while the main thread waits for input. It answers S_OK even for an
    // unknown event, so the sender sees no failure from this client.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        // Null for an id that the interface's table does not hold; the line then says "event" and
        // still shows the id.
        const auto* member = quor::com::dispatch_table<Events>().find(id, DISPATCH_METHOD);
        // For SpyFanSpeed with fan 2 and speed 1400, rgvarg[0] is 1400 and rgvarg[1] is 2.
        // Counting down from cArgs puts them back in declaration order, "2 1400".
        std::string line = std::string(set_) + " " + (member ? std::string(member->name()) : "event") + " (" +
                           std::to_string(id) + ")";
        // The arguments come last first.
        for (UINT i = params ? params->cArgs : 0; i > 0; --i) line += " " + argument_text(params->rgvarg[i - 1]);
        print_event(line);
        return S_OK;
    }

private:
    // The pointer is kept, not the text, so the name must outlive the printer; the callers pass
    // literals.
    const char* set_ = "";
};

// An advised printer, unadvised when it goes.
class Listening {
public:
    // A constructor has no result to return, so the outcome is kept and the caller must ask
    // result() before relying on the connection.
    Listening(IUnknown* source, REFIID events, IUnknown* sink) {
        CComQIPtr<IConnectionPointContainer> container(source);
        result_ = container ? container->FindConnectionPoint(events, &point_) : E_NOINTERFACE;
        // The cookie stays 0 unless Advise succeeds, and the destructor takes 0 to mean that there
        // is nothing to undo.
        if (SUCCEEDED(result_)) result_ = point_->Advise(sink, &cookie_);
    }
    ~Listening() {
        if (cookie_) point_->Unadvise(cookie_);
    }
    HRESULT result() const { return result_; }

private:
    CComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
    HRESULT result_ = S_OK;
};

// The hardware events that the service gives the platform's event hub
// reach it in the service's process, which records each as a line
// "<name> <dispid> <handle in hex> thread <id>" of logs/HardwareEvents.log:
// the lines added from now on, each printed with its type and item.
class HardwareEventFollower {
public:
    // Starting at the present size skips the events recorded earlier. When the size cannot be
    // read, as for a log not yet created, file_size returns a huge value, so the offset is set
    // back to 0 and a log created later is read from its beginning.
    HardwareEventFollower() : path_(quor::win::machine_root() / "logs" / "HardwareEvents.log") {
        std::error_code error;
        offset_ = std::filesystem::file_size(path_, error);
        if (error) offset_ = 0;
        // Started last, when the path, the offset and the stop flag it uses are all set.
        thread_ = std::thread([this] { Follow(); });
    }
    ~HardwareEventFollower() {
        stop_ = true;
        // The wait is short: at most about one 50 ms pause and a last read.
        thread_.join();
    }

private:
    void Follow() {
        while (!stop_) {
            ReadNewLines();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // One more pass after the stop, for lines written during the last pause.
        ReadNewLines();
    }
    void ReadNewLines() {
        // Opened anew at each pass, so a log that appears later is found and no end-of-file state
        // remains. Binary mode keeps the offset a count of bytes.
        std::ifstream file(path_, std::ios::binary);
        if (!file) return;
        file.seekg(static_cast<std::streamoff>(offset_));
        std::string line;
        while (std::getline(file, line)) {
            if (file.eof()) break;  // a line still being written: read again next time
            // Moves on by complete lines only: 30 characters count as 31 with the newline. After
            // the constructor only this thread uses the offset, so it needs no lock.
            offset_ += line.size() + 1;
            Print(line);
        }
    }
    // "UnitAdded 5 1A thread 7" becomes "Hardware UnitAdded unit 0x0000001A": the DISPID and the
    // thread are dropped, while text from " failed " on is kept.
    static void Print(const std::string& line) {
        std::istringstream words(line);
        std::string name, dispid, handle;
        // A line of fewer than three words is no event record and is passed over.
        if (!(words >> name >> dispid >> handle)) return;
        // Apart from these two events, the handle is taken to be a module's.
        const bool unit = name == "UnitAdded" || name == "UnitRemoved";
        char item[24];
        const unsigned long value = std::strtoul(handle.c_str(), nullptr, 16);
        // The longer word with eight hex digits takes 18 characters, which fits the 24 of the
        // buffer.
        std::snprintf(item, sizeof item, " %s 0x%08lX", unit ? "unit" : "module", value);
        std::string text = "Hardware " + name + item;
        if (const auto failed = line.find(" failed "); failed != std::string::npos) text += line.substr(failed);
        print_event(text);
    }

    std::filesystem::path path_;
    std::uintmax_t offset_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

int events(IKeldrin4* keldrin) {
    // The printers are declared before the connections, so on return the connections are undone
    // first, while the printers still exist.
    CComPtr<EventPrinter<_IKeldrinEvents>> power;
    CComPtr<EventPrinter<_IKeldrinSpyEvents>> spy;
    if (FAILED(EventPrinter<_IKeldrinEvents>::ComObject::CreateInstance(&power.p, "Events")) ||
        FAILED(EventPrinter<_IKeldrinSpyEvents>::ComObject::CreateInstance(&spy.p, "Spy")))
        return refused("Events", E_OUTOFMEMORY);
    // A connection made here is undone by its destructor on every early return below.
    const Listening power_events(keldrin, _IKeldrinEvents::iid, power->GetUnknown());
    if (FAILED(power_events.result())) return refused("Events", power_events.result());
    const Listening spy_events(keldrin, _IKeldrinSpyEvents::iid, spy->GetUnknown());
    if (FAILED(spy_events.result())) return refused("Spy events", spy_events.result());
    const HardwareEventFollower hardware_events;
    {
        // Printed once both connections and the log follower are in place, so a script that waits
        // for this line can cause an event and see it. The follower's thread already runs, hence
        // the lock.
        std::lock_guard hold(g_print_lock);
        std::printf("Listening to the service's events until standard input ends\n");
        std::fflush(stdout);
    }
    std::string line;
    // Lines are read and dropped; unlike in reserve, only the end of input stops the listening.
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

int power(IKeldrin4* keldrin) {
    // The power interface is asked of the same object; a service without it gives a null pointer
    // and is reported as a refusal.
    CComQIPtr<IPowerManagement> power(keldrin);
    if (!power) return refused("IPowerManagement", E_NOINTERFACE);
    VARIANT_BOOL on_line = 0;
    LONG count = 0, capacity = 0, left = 0;
    HRESULT read = power->get_AcLineStatus(&on_line);
    // Each call is made only while the ones before it succeeded, so read keeps the first failure.
    // The same chain is used for each battery below.
    if (SUCCEEDED(read)) read = power->get_DeviceQuantity(&count);
    if (SUCCEEDED(read)) read = power->get_CurrentCapacity(&capacity);
    if (SUCCEEDED(read)) read = power->get_EstimatedTimeLeft(&left);
    if (FAILED(read)) return refused("Power", read);
    std::printf("Mains: %s\nBatteries: %d  capacity %d %%  time left %d s\n", on_line ? "on line" : "off line",
                static_cast<int>(count), static_cast<int>(capacity), static_cast<int>(left));
    // Indexes run from 0 to count - 1. A battery that cannot be read ends the command with 1,
    // where the card, unit and module lists go on.
    for (LONG index = 0; index < count; ++index) {
        VARIANT_BOOL present = 0;
        BSTR name = nullptr, maker = nullptr, chemistry = nullptr;
        LONG designed = 0, full = 0, current = 0, state = 0;
        read = power->get_BatteryPresent(index, &present);
        if (SUCCEEDED(read)) read = power->get_BatteryName(index, &name);
        if (SUCCEEDED(read)) read = power->get_BatteryManufacturer(index, &maker);
        if (SUCCEEDED(read)) read = power->get_BatteryChemistry(index, &chemistry);
        if (SUCCEEDED(read)) read = power->get_BatteryDesignedCapacity(index, &designed);
        if (SUCCEEDED(read)) read = power->get_BatteryFullChargedCapacity(index, &full);
        if (SUCCEEDED(read)) read = power->get_BatteryCurrentCapacity(index, &current);
        if (SUCCEEDED(read)) read = power->get_BatteryPowerState(index, &state);
        // Done before the result is checked, so that strings already received are freed when a
        // later call failed.
        const std::string texts[] = {text_of(name), text_of(maker), text_of(chemistry)};
        if (FAILED(read)) return refused("  battery", read);
        std::printf("  battery %d  %s  \"%s\"  %s  %s  designed %d mW  full %d mW  now %d mW  state %d\n",
                    static_cast<int>(index), present ? "present" : "absent", texts[0].c_str(), texts[1].c_str(),
                    texts[2].c_str(), static_cast<int>(designed), static_cast<int>(full), static_cast<int>(current),
                    static_cast<int>(state));
    }
    return 0;
}

// One text serves both a request for help and a wrong command line, so a new command has to be
// added here as well as in main.
constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-hardware\n"
    "       quor-hardware reserve|release CARD LINK UNIT SLOT\n"
    "       quor-hardware events\n"
    "       quor-hardware power",
    "The client of the hardware access service Ostran (started on first use).\n"
    "  (none)            lists the platform type, the cards, units and modules\n"
    "  reserve ADDRESS   reserves the module and holds it until standard input ends\n"
    "  release ADDRESS   releases the module\n"
    "  events            prints the service's events until standard input ends\n"
    "  power             prints the mains and the batteries\n"
    "\n"
    "Example: quor-hardware reserve 0 0 1 0"};

int usage() { return quor::win::usage_error(kHelp); }

}  // namespace

int main(int argc, char** argv) {
    // Comes before the check of the arguments, so that a request for help is not treated as a
    // wrong command.
    quor::win::answer_help(argc, argv, kHelp);
    const std::string_view command = argc > 1 ? argv[1] : "";
    const bool by_address = command == "reserve" || command == "release";
    const bool listen = command == "events";
    const bool for_power = command == "power" && argc == 2;
    // The program's name counts in argc: "reserve 0 0 1 0" makes 6, "events" and "power" make 2.
    // An unknown command fits none of the cases.
    if (!(argc == 1 || for_power || (by_address && argc == 6) || (listen && argc == 2))) return usage();
    (void)kMarshalledOstran;  // the service's interfaces travel to and from this process
    (void)kMarshalledOstranPower;
    // In the multithreaded apartment COM delivers events on its own threads, so the main thread
    // may block on standard input without pumping messages.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int code = 0;
    {
        // The inner block ends this pointer's life before CoUninitialize; releasing it afterwards
        // would call into COM when it is already shut down.
        CComPtr<IKeldrin4> keldrin;
        // Only a server in its own process is accepted, as the service is shared between clients.
        const HRESULT created = CoCreateInstance(CLSID_Keldrin, nullptr, CLSCTX_LOCAL_SERVER, IKeldrin4::iid,
                                                 reinterpret_cast<void**>(&keldrin));
        if (FAILED(created)) {
            code = refused("Quor.Ostran.Keldrin", created);
        } else if (listen) {
            code = events(keldrin);
        } else if (for_power) {
            code = power(keldrin);
        } else if (!by_address) {
            // Reached only without arguments, because the check above has turned away whatever
            // else is no command.
            code = list(keldrin);
        } else {
            LONG handle = 0;
            HRESULT found = S_OK;
            // The address starts after the program's name and the command.
            if (!module_at(keldrin, argv + 2, &handle, &found)) {
                code = usage();
            } else if (found == E_HANDLE) {
                // The service knows no module at a well-formed address.
                std::printf("Module: there is no module at %s %s %s %s\n", argv[2], argv[3], argv[4], argv[5]);
                code = 1;
            } else if (FAILED(found)) {
                code = refused("Module", found);
            } else {
                // Both commands need the handle found from the address, so a wrong address is
                // reported before either acts.
                code = command == "reserve" ? reserve(keldrin, handle) : release(keldrin, handle);
            }
        }
    }
    CoUninitialize();
    return code;
}
