/*
 * Works out which boards a module carries and turns the product's firmware list into the image
 * files that the base engine has yet to write. The constructor copies the socket's four location
 * numbers and reads the main board; only when that succeeds does it create the flash driver that
 * the base works through. Each later board query opens its own short-lived access object from
 * those numbers, so no connection is shared between calls. buildFileList joins the two sides:
 * board identities and revisions come from the hardware, the folder from the machine's registry,
 * and the list's parser picks the candidates.
 */
#include "instruments/transport/link/firmware/firmware_update_zq90.h"

#include <algorithm>
#include <cstdio>

#include "instruments/transport/runtime/hal_instance_id.h"
#include "instruments/transport/runtime/hal_man_info.h"
#include "instruments/transport/runtime/registry.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/dorvik_eeprom_io_drv.h"
#include "instruments/transport/link/dorvik_module_access.h"
#include "instruments/transport/link/firmware/firmware_init_parser.h"
#include "instruments/transport/link/firmware/flash_amd_host.h"
#include "instruments/transport/link/firmware/native_path.h"
#include "instruments/transport/link/qo_socket_dorvik.h"
#include "platform/com/com_error.h"
#include "platform/win/machine_root.h"

namespace {

// The boards whose revisions the list may constrain, by part number.
struct KnownBoard {
    std::uint16_t partNumber;
    const char* name;
};
constexpr KnownBoard kKnownBoards[] = {{2, "DunLark"}, {3, "FenMarl"}};

const HalManInfoFieldId<std::uint16_t> kPartNumber(0, 2, "Board part number", 0);
const HalManInfoFieldId<std::uint8_t> kBareBoardRevision(2, 1, "Bare board revision", 0);
const HalManInfoFieldId<std::uint8_t> kAssemblyRevision(3, 1, "Assembly revision", 0);

// A failed read clears whatever was left in the text, so callers see an absent value and an empty
// one alike.
std::string ReadSetting(CRegistry& key, const char* name) {
    std::string text;
    if (!key.ReadString(name, text)) text.clear();
    return text;
}

// A listed file name that would leave the list's folder: "..", a root, a
// drive or a UNC name.
bool LeavesFolder(const std::string& name) {
    // An empty name is refused too, since joined to the folder it would name the folder itself.
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) return true;
    std::size_t start = 0;
    // The bound includes the size itself: after a trailing separator the last part is empty, and
    // substr at the end is still valid. For "a\..\b" the parts are "a" and then "..", which
    // refuses the name; "a..b" is a single part and passes.
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("\\/", start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::string SettingsKey(const char* productKey) { return std::string(FirmwareUpdateZq90::kProductsKey) + productKey; }

}  // namespace

FirmwareUpdateZq90::FirmwareUpdateZq90(CQoSocketDorvik& socket) : receiver_(socket.GetReceiver()) {
    for (int i = 0; i < 4; ++i) location_[static_cast<std::size_t>(i)] = socket.GetLocation(i);
    BoardRecord main;
    // The part number is tested only after a successful read, and without a receiver there is
    // nothing to drive the flash through, so the base then keeps its null driver.
    has_flash_ = ReadMainBoardInfo(main) && main.partNumber >= 1 && receiver_ != nullptr;
    if (has_flash_) {
        flash_ = std::make_unique<FlashAmdHost>(0, 2, 16, receiver_);
        SetFlash(flash_.get());
    }
}

FirmwareUpdateZq90::~FirmwareUpdateZq90() {
    // Must come first: the base holds only a plain pointer to the driver, which this class owns
    // and frees below.
    JoinWorker();  // the update's thread uses the driver
    SetFlash(nullptr);
    flash_.reset();
}

std::string FirmwareUpdateZq90::ProductSetting(const char* name) {
    CRegistry key(HKEY_LOCAL_MACHINE);
    if (!key.Open(HKEY_LOCAL_MACHINE, SettingsKey(kProductKey))) return {};
    return ReadSetting(key, name);
}

bool FirmwareUpdateZq90::IsAutoUpdateEnabled(const char* productKey) {
    CRegistry key(HKEY_LOCAL_MACHINE);
    if (!key.Open(HKEY_LOCAL_MACHINE, SettingsKey(productKey))) return false;
    // Only the exact text "1" turns it on; a missing key, a missing value or "01" leaves it off.
    return ReadSetting(key, "AutoFirmwareUpdate") == "1";
}

std::string FirmwareUpdateZq90::GetProductFolder(const char* productKey, bool useDefault) {
    std::string folder;
    if (useDefault) {
        folder = std::string("C:\\Program Files\\QUOR\\Lusmere Lite\\") + productKey + "\\";
    } else {
        CRegistry key(HKEY_LOCAL_MACHINE);
        if (key.Open(HKEY_LOCAL_MACHINE, SettingsKey(productKey)))
            folder = ReadSetting(key, "LocalPath") + "\\" + ReadSetting(key, "ProductName");
    }
    // Callers append file names directly, so a folder that is not empty ends in a backslash. Empty
    // means the product's key could not be opened.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

// Both counts are zeroed first and set as they are read, so a failure at the second byte still
// leaves device1 filled in.
bool FirmwareUpdateZq90::GetBoardCounts(int& device1, int& device0) {
    device1 = device0 = 0;
    try {
        DorvikModuleAccess access;
        BYTE further = 0;
        BYTE first = 0;
        if (!access.Connect(location_[0], location_[1], location_[2], location_[3])) return false;
        if (!access.ReadConfigByte(1, further)) return false;
        device1 = further;
        if (!access.ReadConfigByte(0, first)) return false;
        device0 = first;
        return true;
    } catch (const _com_error&) {
        return false;
    }
}

bool FirmwareUpdateZq90::ReadModuleIdentifier(std::uint16_t& identifier) {
    DorvikModuleAccess access;
    BYTE record[DorvikModuleAccess::kRecordSize] = {};
    if (!access.Connect(location_[0], location_[1], location_[2], location_[3]) || !access.ReadIdentityRecord(record))
        return false;
    // The identifier is stored high byte first: bytes 0x12 and 0x34 give 0x1234.
    identifier = static_cast<std::uint16_t>(record[16] << 8 | record[17]);
    return true;
}

// The board's manufacturing information; its image is never written back.
bool FirmwareUpdateZq90::ReadBoard(ULONG device, BYTE page, BoardRecord& board) {
    // Declared before the info object that keeps its address, so it is destroyed after it. COM
    // errors are not caught here; the callers turn them into false.
    DorvikEepromIODrv driver;
    if (!driver.Open(location_[0], location_[2], location_[3], device, page)) return false;
    HalManInfo info(ManInfoInstanceId(), "ManInfoFwUpdate", &driver, DorvikEepromIODrv::kDataSize);
    info.Initialize();
    info.ReadField(kPartNumber, &board.partNumber);
    info.ReadField(kBareBoardRevision, &board.bareBoardRevision);
    info.ReadField(kAssemblyRevision, &board.assemblyRevision);
    return true;
}

bool FirmwareUpdateZq90::ReadMainBoardInfo(BoardRecord& board) {
    try {
        // The identifier is read first, and a failure there skips the board read. Device 1, page 0
        // is the main board.
        return ReadModuleIdentifier(board.moduleIdentifier) && ReadBoard(1, 0, board);
    } catch (const _com_error& error) {
        TraceError("FirmwareUpdateZq90: the main board cannot be read (0x%08x)", static_cast<unsigned>(error.Error()));
        return false;
    }
}

bool FirmwareUpdateZq90::GetBoardsInfo(std::vector<BoardRecord>& boards) {
    boards.clear();
    int device1 = 0;
    int device0 = 0;
    GetBoardCounts(device1, device0);
    try {
        std::uint16_t identifier = 0;
        if (!ReadModuleIdentifier(identifier)) return false;
        std::vector<std::pair<ULONG, BYTE>> places;
        // Page 0 of device 1 is included even when both counts are zero, so the main board always
        // comes first. Device 0 starts at page 1. Counts of 2 and 1 give (1,0), (1,1), (1,2),
        // (0,1).
        for (int page = 0; page <= device1; ++page) places.emplace_back(1, static_cast<BYTE>(page));
        for (int page = 1; page <= device0; ++page) places.emplace_back(0, static_cast<BYTE>(page));
        places.resize(std::min(places.size(), kMaxBoards));
        for (const auto& [device, page] : places) {
            BoardRecord& board = boards.emplace_back();
            board.moduleIdentifier = identifier;
            // One unreadable board fails the whole query, and the entries gathered so far stay in
            // the vector, so callers must not use it after false.
            if (!ReadBoard(device, page, board)) return false;
        }
        return true;
    } catch (const _com_error&) {
        return false;
    }
}

EOperationState FirmwareUpdateZq90::buildFileList(std::vector<std::string>& files) {
    files.clear();
    std::vector<BoardRecord> boards;
    if (!GetBoardsInfo(boards) || boards.empty()) return OperationHardwareFailure;
    const std::string folder = GetProductFolder(kProductKey, false);
    FirmwareInitParser parser;
    if (!parser.Parse(firmware::NativePath(folder + kListFile))) {
        TraceError("buildFileList: Error reading .xml file");
        return OperationMissingFileFailure;
    }
    // A path given by the list replaces the product folder. Names are joined to it below without a
    // separator, so it has to end in one.
    const std::string files_folder = parser.GetFilePath().empty() ? folder : parser.GetFilePath();
    std::vector<FirmwareInitParser::InstalledBoard> installed;
    // Starts at 1 because the main board takes part through its module identifier, not as an
    // installed board. Boards with other part numbers are left out of the parser's input.
    for (std::size_t i = 1; i < boards.size(); ++i) {
        for (const KnownBoard& known : kKnownBoards) {
            if (known.partNumber != boards[i].partNumber) continue;
            char revision[16];
            // Part number 3 with bare board revision 2 and assembly revision 1 becomes "FenMarl"
            // with "2.1".
            std::snprintf(revision, sizeof revision, "%d.%d", boards[i].bareBoardRevision, boards[i].assemblyRevision);
            installed.emplace_back(known.name, revision);
        }
    }
    for (const std::string& candidate : parser.SelectFiles(boards[0].moduleIdentifier, installed)) {
        if (LeavesFolder(candidate)) {
            TraceError("buildFileList: %s leaves the firmware folder, skipped", candidate.c_str());
            continue;
        }
        const std::string file = files_folder + candidate;
        // True means the flash already holds this version, so only differing files are listed.
        // When all match, the result is an empty list with OperationCompleted, not a failure.
        if (!compareFileVersion(file)) files.push_back(file);
    }
    return OperationCompleted;
}
