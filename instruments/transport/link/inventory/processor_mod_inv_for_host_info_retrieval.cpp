/*
 * Gathers at construction what the module does not send itself, then merges it into the host
 * inventory on each notification from the internal one. The constructor runs the reads in a fixed
 * order: the instrument version first, then identification, which yields the short name and two
 * page counts, then the boards, which use both. Without the platform transport, fixed entries fill
 * the same members. Update() does no hardware access: it copies the internal inventory, lays the
 * stored members over the copy and sends the result once.
 */
#include "instruments/transport/link/inventory/processor_mod_inv_for_host_info_retrieval.h"

#include <cstdio>
#include <cstring>

#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/field_types.h"
#include "instruments/transport/runtime/hal_instance_id.h"
#include "instruments/transport/runtime/hal_man_info.h"
#include "instruments/transport/runtime/hal_man_info_fields.h"
#include "instruments/transport/runtime/registry.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/dorvik_eeprom_io_drv.h"
#include "instruments/transport/link/dorvik_module_access.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/module.h"

namespace {

constexpr char kShellKey[] = "SOFTWARE\\QUOR\\Shell\\1.0";
constexpr char kInstrumentFile[] = "Pirrow.dll";
constexpr std::uint32_t kPlatformTransport = 2;
// Has to agree with case 2 in BoardName(), since ReadBoard() compares the raw part number with it.
constexpr std::uint16_t kDunlark = 2;

// Parts 0 and 1 share a name, and an unlisted part gives "Unknown" rather than an error, so its
// board still appears in the list with its revision.
const char* BoardName(std::uint16_t part) {
    switch (part) {
        case 0:
        case 1: return "Carrowen";
        case 2: return "Dunlark";
        case 3: return "Fenmarl";
        default: return "Unknown";
    }
}

// The memory extension boards a Dunlark board may carry, in the order they are listed.
struct MemoryBoard {
    // The field ids are held as accessor functions called at reading time, so initializing the
    // table needs only function addresses, not constructed field ids.
    const HalManInfoFieldId<std::uint8_t>& (*available)();
    const HalManInfoFieldId<DDRSnType>& (*serial)();
    const HalManInfoFieldId<std::uint8_t>& (*revision)();
    const char* partNumber;
};
const MemoryBoard kMemoryBoards[] = {
    {ManInfoField::DalbDdrAvailable, ManInfoField::DalbDdrSerialNumber, ManInfoField::DalbDdrRevision, "GWDDR2DALB01"},
    {ManInfoField::KolmDdrAvailable, ManInfoField::KolmDdrSerialNumber, ManInfoField::KolmDdrRevision, "GWDDR2KOLM01"},
};

// Bytes as text up to the first zero, at most `limit` of them.
std::string TextOf(const BYTE* bytes, std::size_t limit) {
    // The limit is tested before the byte, so a field without a terminator is not read past its
    // end: 'A', 'B', 0 gives "AB", while ten nonzero bytes with a limit of 10 give all ten.
    std::size_t length = 0;
    while (length < limit && bytes[length]) ++length;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string Decimal(unsigned value) { return std::to_string(value); }

// The file version of a loaded module of this build, by its path.
bool FileVersion(const std::string& path, std::string& version) {
    const std::u16string name = quor::com::to_utf16(path);
    DWORD handle = 0;
    // A size of 0 means the file is missing or carries no version resource; both count as no
    // version.
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0) return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(name.c_str(), handle, size, block.data())) return false;
    LPVOID text = nullptr;
    UINT length = 0;
    // Only this one language and code page block is looked up, so a file that keeps its version
    // under another block counts as having none.
    if (!VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &text, &length) || !text)
        return false;
    // `text` points into `block`, so it has to be converted to a string of its own before the
    // function returns.
    version = quor::com::to_utf8(static_cast<const char16_t*>(text));
    return !version.empty();
}

}  // namespace

ProcessorModInvForHostInfoRetrieval::ProcessorModInvForHostInfoRetrieval(SubAppModInvHost* subApplication,
                                                                         DbModInv* internalInventory,
                                                                         DbModInv* inventory)
    : internal_(internalInventory), inventory_(inventory), sub_application_(subApplication) {
    // The destructor undoes this registration and the ownership taken next, so both inventories
    // have to outlive this object.
    internal_->Register(this, 4);
    inventory_->RegisterOwner(this);
    // With auto-update off, Update() makes its series of edits and then calls inventory_->Update()
    // itself, once.
    inventory_->SetAutoUpdate(false);
    ReadInstrumentVersion();
    ApfApplication* application = sub_application_ ? sub_application_->GetMainApp() : nullptr;
    QoConnection* connection = nullptr;
    try {
        if (application) connection = application->GetConnection();
    } catch (const ExceptionBase&) {
        // no connection yet: as without the platform transport
    }
    // A non-null connection implies a non-null application, because it was obtained through it;
    // that is why IsDemoMode() can be called here without a test of its own.
    if (connection && connection->GetTransport() == kPlatformTransport && !application->IsDemoMode()) {
        // The EEPROM driver takes parts 0, 2 and 3 of the location, the module access all four.
        const std::uint8_t location[4] = {connection->GetLocation(0), connection->GetLocation(1),
                                          connection->GetLocation(2), connection->GetLocation(3)};
        int further = 0;
        int first = 0;
        // A transport that cannot be reached leaves what was read; the
        // start-up's own checks of the module report it.
        try {
            // Has to run before ReadBoards(), which needs the page counts and puts short_name_
            // into the memory entries. If it throws, no board is read, and the fixed entries are
            // not used in their place.
            ReadModuleIdentification(location, further, first);
            ReadBoards(location, further, first);
        } catch (const _com_error& error) {
            TraceError("ProcessorModInvForHostInfoRetrieval: the module transport failed (0x%08x)",
                       static_cast<unsigned>(error.Error()));
        }
    } else {
        UseFixedEntries();
    }
}

ProcessorModInvForHostInfoRetrieval::~ProcessorModInvForHostInfoRetrieval() {
    internal_->Unregister(this);
    // The ownership is given up only if it is still held here, so an owner that has since taken
    // over is not removed.
    if (inventory_->GetOwner() == this) inventory_->UnregisterOwner(this);
}

void ProcessorModInvForHostInfoRetrieval::ReadInstrumentVersion() {
    std::string folder;
    CRegistry key(HKEY_LOCAL_MACHINE);
    if (key.Open(HKEY_LOCAL_MACHINE, kShellKey) && !key.ReadString("CommonFilesPath", folder)) folder.clear();
    if (folder.size() > 200) folder.resize(200);
    ApfApplication* application = sub_application_ ? sub_application_->GetMainApp() : nullptr;
    std::string file = application ? application->GetInstrumentFileName() : std::string();
    if (file.empty()) file = kInstrumentFile;
    std::string version;
    if (folder.empty() || !FileVersion(folder + "\\Instruments\\" + file, version)) {
        TraceWarning("ProcessorModInvForHostInfoRetrieval: Could not find instrument version.");
        version = kNoVersion;
    }
    instrument_.Set("Instrument", version);
}

// The two halves are independent: failing to open the EEPROM leaves the name at "Unknown" but the
// page counts are still tried. Both counts are zeroed first, so an early return leaves
// ReadBoards() with just page 0 of device 1.
void ProcessorModInvForHostInfoRetrieval::ReadModuleIdentification(const std::uint8_t (&location)[4], int& further,
                                                                   int& first) {
    further = first = 0;
    DorvikEepromIODrv identification;
    if (identification.Open(location[0], location[2], location[3], 0, 0)) {
        // Fits "VKT-", the 11 characters of the longest int and the terminator: 4 + 11 + 1 = 16.
        char name[16];
        std::snprintf(name, sizeof name, "VKT-%d", identification.GetPlatformNumber());
        short_name_ = name;
        DorvikModuleAccess access;
        std::uint16_t word = 0;
        BYTE bytes[10] = {};
        // The connection has to come first in this chain. The description is set only when both
        // reads succeed, so it never holds a number without its text.
        if (access.Connect(location[0], location[1], location[2], location[3]) && access.ReadIdentityWord(word) &&
            access.ReadIdentityBytes(bytes))
            host_description_.Set("", Decimal(word), TextOf(bytes, sizeof bytes), std::uint32_t{0});
    }
    DorvikModuleAccess access;
    if (!access.Connect(location[0], location[1], location[2], location[3])) return;
    BYTE value = 0;
    if (!access.ReadConfigByte(1, value)) return;
    further = value;
    // If this second byte cannot be read, `further` keeps its value and `first` stays 0.
    if (access.ReadConfigByte(0, value)) first = value;
}

// Device 1 is read from page 0 and device 0 from page 1, both up to and including the count:
// further = 1 and first = 2 read (1,0), (1,1), (0,1), (0,2). The first board that cannot be opened
// ends the whole listing, the second loop included.
void ProcessorModInvForHostInfoRetrieval::ReadBoards(const std::uint8_t (&location)[4], int further, int first) {
    for (int page = 0; page <= further; ++page)
        if (!ReadBoard(location, 1, static_cast<std::uint8_t>(page))) return;
    for (int page = 1; page <= first; ++page)
        if (!ReadBoard(location, 0, static_cast<std::uint8_t>(page))) return;
}

bool ProcessorModInvForHostInfoRetrieval::ReadBoard(const std::uint8_t (&location)[4], unsigned long device,
                                                    std::uint8_t page) {
    DorvikEepromIODrv driver;
    const DWORD size = driver.Open(location[0], location[2], location[3], static_cast<ULONG>(device), page);
    if (!size) return false;
    // `info` is given the address of `driver`, so the driver is declared before it and destroyed
    // after it.
    HalManInfo info(ManInfoInstanceId(), "ManInfo", &driver, size);
    info.Initialize();
    std::uint16_t part = 0;
    std::uint8_t bare = 0;
    std::uint8_t assembly = 0;
    info.ReadField(ManInfoField::BoardPartNumber(), &part);
    info.ReadField(ManInfoField::BareBoardRevision(), &bare);
    info.ReadField(ManInfoField::AssemblyRevision(), &assembly);
    char revision[16];
    // Two bytes give at most "255.255", 8 characters with the terminator. Bare board 1 with
    // assembly 2 becomes "1.2".
    std::snprintf(revision, sizeof revision, "%d.%d", bare, assembly);
    boards_.emplace_back(BoardName(part), revision);
    if (part != kDunlark) return true;
    for (const MemoryBoard& memory : kMemoryBoards) {
        std::uint8_t available = 0;
        info.ReadField(memory.available(), &available);
        if (!available) continue;
        DDRSnType serial;
        std::uint8_t level = 0;
        info.ReadFieldObject(memory.serial(), serial);
        info.ReadField(memory.revision(), &level);
        memory_.emplace_back(short_name_, memory.partNumber, TextOf(serial.GetBytes(), serial.GetSize()),
                             Decimal(level));
    }
    return true;
}

// short_name_ is left at "Unknown", the module name these memory entries carry as well.
void ProcessorModInvForHostInfoRetrieval::UseFixedEntries() {
    host_description_.Set("", kOnlyOnBus, kOnlyOnBus, std::uint32_t{0});
    boards_ = {SoftwarePackageContainer("Carrowen", "1.0"), SoftwarePackageContainer("Dunlark", "1.0"),
               SoftwarePackageContainer("Fenmarl", "1.0")};
    memory_ = {DeviceContainer("Unknown", "GWDDR2DALB01", "", "1"), DeviceContainer("Unknown", "GWDDR2KOLM01", "", "1")};
}

void ProcessorModInvForHostInfoRetrieval::Update(Subject*, Argument*) {
    // The copy comes first because the edits below start from the lists it brings in.
    inventory_->CopyMembers(*internal_);
    // Each member changed on a copy of its list, which then replaces it.
    const auto change = [](auto& member, const auto& edit) {
        auto value = member.GetValue();
        edit(value.GetList());
        member.SetValue(value);
    };
    // The module's own packages stay and the instrument is appended, whereas the memory and board
    // lists further down are replaced outright, even by empty ones.
    change(inventory_->GetSoftwarePackageList(), [&](auto& packages) { packages.push_back(instrument_); });
    // Only the first description takes the host's name and identity; with an empty list there is
    // nothing to fill in, and none is created.
    change(inventory_->GetModuleDescriptionList(), [&](auto& descriptions) {
        if (descriptions.empty()) return;
        ModuleDescriptionContainer& first = descriptions.front();
        first.SetText(ModuleDescriptionFields::Name, short_name_);
        for (const std::size_t field : {ModuleDescriptionFields::Revision, ModuleDescriptionFields::SerialNumber})
            first.SetText(field, host_description_.Text(field));
    });
    change(inventory_->GetDdrDeviceList(), [&](auto& memory) {
        memory = memory_;
        for (DeviceContainer& device : memory) device.SetText(DeviceFields::HostingModuleShortName, short_name_);
    });
    // The SFP entries remain as the module sent them, apart from the module name.
    change(inventory_->GetSfpDeviceList(), [&](auto& devices) {
        for (SfpDeviceContainer& device : devices) device.SetText(SfpDeviceFields::HostingModuleShortName, short_name_);
    });
    change(inventory_->GetBoardRevisionList(), [&](auto& boards) { boards = boards_; });
    inventory_->Update();
}
