#pragma once
// The platform layer's module broker and instrument moniker, served in this
// process over a chassis description.
//
// The broker selects a module by its logical number and reports its physical
// address. The moniker "QUOR.instrument:addr(<address>!<class id>):" binds
// the instrument object of class <class id> (a ProgID or a braced CLSID) at
// a module of the chassis: made on the first bind and initialised then, once
// (by the "options" text of its chassis entry when it has one and the object
// answers Tavrick::IInitializeInstrument, else at its module's address when
// it answers Tavrick::IInitializeInstrumentLocation; a failed initialisation
// fails the bind), the same object after.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/vesk/chassis_hardware.h"
#include "platform/win/wintypes.h"

namespace quor::outside::vesk {

struct ChassisInstrument {
    std::u16string name;
    LONG identifier = 0;
    bool mono = true;
    bool exec_adapter = false;
    std::u16string class_id;
    bool enable = true;
    // Given to the bound object's IInitializeInstrument; empty: the object
    // is initialised at its module's address.
    std::u16string options{};
};

struct ChassisModule {
    LONG logical_number = 0;
    std::u16string physical_address;
    std::u16string user_given_name;
    std::optional<ChassisInstrument> instrument;
};

// A unit of the rack: its model (a CindralLib::EUnitType value) and serial.
struct ChassisUnit {
    LONG type = 0;
    std::u16string serial_number;
};

struct Chassis {
    std::vector<ChassisModule> modules;
    std::vector<ChassisUnit> units;
    // The platform's one Boolean option.
    bool option_enabled = false;
    // What the transport stand-in serves.
    ChassisHardware hardware;
};

// The chassis the stand-in serves from now on; the bound instruments are dropped.
void SetChassis(Chassis chassis);
Chassis CurrentChassis();
// Which chassis is served: the number changes with each SetChassis, so that
// what is made from a chassis can be kept until then.
std::uint64_t ServedChassisNumber();

// Registers the broker's and the moniker's class objects in this process and
// the moniker's ProgID in the registry; Revoke undoes the class objects.
HRESULT RegisterPlatformClasses();
void RevokePlatformClasses();

// What the executive set through the platform object: the remote modes
// (oldest first) and the option, which starts as the chassis says.
std::vector<LONG> RemoteModesSet();
bool OptionEnabled();
// What the platform object records of those calls.
void NoteRemoteMode(LONG mode);
void NoteOption(bool enabled);

// Every display name the moniker bound, oldest first.
std::vector<std::u16string> BoundDisplayNames();

}  // namespace quor::outside::vesk

#include "platform/com/unknown.h"

namespace quor::outside::vesk {

// A new platform object (IBasicPlatform, IBasicPlatform2, IPlatformOption)
// over the current chassis: its module collection enumerates one module
// (IModuleEx2) per chassis module, whose InstrumentEx is the module's
// instrument description or null; its unit collection one IUnitEx per unit.
HRESULT CreatePlatform(IUnknown** platform);

}  // namespace quor::outside::vesk

namespace quor::outside::vesk {

// Reads a chassis description:
//   <chassis><module logical="2" address="0.0.2.0" name="Slot 2">
//     <instrument name=".." identifier="11" mono="true" adapter="false"
//                 classid="QUOR.Pirrow.ComPirrow" enable="true" options="/DEMO"/></module>
//     <unit type="0" serial="R0001"/><option enabled="false"/>
//     <hardware>...</hardware></chassis>
// The hardware records, one entry per address (numbers decimal or 0x-hex):
//   <entry address="0.0.1.2" id="0x2101" version="3" serial="M0001"
//          options="1=0x40 4=5" kind="5" registers="7=0x58" unreadable="false">
//     <board group="0" position="1" id="0x2101" options="1=0x40" unreadable="false"/>
//   </entry>
//   <backplane><entry .../></backplane>    entries served only while register 0
//                                           of the entry 1.0.1.14 holds 3
//   <embedded-controller version="1.2" _STA="15" BACG="80" CONG="50" LAZG="0"
//                        CHAG="60" CHAR="0" BATG="90"/>
// A missing or unreadable file, a malformed one or one beyond the stand-in's
// bounds gives a failure, with "<path>:<line>: <reason>" in `reason`, and
// leaves `chassis` as it was.
HRESULT LoadChassis(const std::string& path, Chassis* chassis, std::string* reason = nullptr);

// Reads one <entry .../> element of the hardware records (a hot-plugged
// entry); a fault gives a failure with "entry:<line>: <reason>".
HRESULT ReadHardwareEntry(std::string_view xml, HardwareEntry* entry, std::string* reason = nullptr);

// The demonstration chassis of the data folder, served until SetChassis.
std::string DemoChassisPath();

}  // namespace quor::outside::vesk
