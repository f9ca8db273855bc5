#pragma once
// The automatic firmware update of the transport module over the platform
// transport: which boards the module carries at which revisions (from its
// identity record and the boards' manufacturing information), where the
// product's firmware list lies (its product settings), and which listed
// images the update would write.
//
// A module without main-board information, or with part number 0, has no
// flash to update: the automatic update then ends in OperationNoUpdate.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/link/firmware/firmware_update.h"
#include "instruments/transport/link/firmware/flash.h"
#include "platform/win/wintypes.h"

class CDorvik;
class CQoSocketDorvik;

class FirmwareUpdateZq90 : public FirmwareUpdate {
public:
    static constexpr char kProductKey[] = "DirovAduZizerode";
    static constexpr char kProductsKey[] = "SOFTWARE\\QUOR\\Platform\\1.0\\Installed Products\\Products\\";
    static constexpr char kListFile[] = "FirmwareZq9x.xml";
    static constexpr std::size_t kMaxBoards = 5;

    struct BoardRecord {
        std::uint16_t moduleIdentifier = 0;
        std::uint16_t partNumber = 0;
        std::uint8_t bareBoardRevision = 0;
        std::uint8_t assemblyRevision = 0;
    };

    explicit FirmwareUpdateZq90(CQoSocketDorvik& socket);
    ~FirmwareUpdateZq90() override;

    // The listed images that differ from the flash; OperationCompleted with
    // the list (maybe empty). A file name that leaves the list's folder is
    // skipped.
    EOperationState buildFileList(std::vector<std::string>& files) override;
    bool IsAutoUpdateOn() override { return IsAutoUpdateEnabled(kProductKey); }
    std::string ProductSetting(const char* name) override;
    // "LocalPath\ProductName\" of the product's settings (empty when they
    // cannot be opened), or the default folder.
    static std::string GetProductFolder(const char* productKey, bool useDefault);
    // Only an "AutoFirmwareUpdate" of exactly "1".
    static bool IsAutoUpdateEnabled(const char* productKey);
    // Configuration bytes 1 (further boards on device 1) and 0 (boards on device 0).
    bool GetBoardCounts(int& device1, int& device0);
    bool GetBoardsInfo(std::vector<BoardRecord>& boards);
    bool ReadMainBoardInfo(BoardRecord& board);
    bool HasFlashDriver() const { return has_flash_; }

private:
    bool ReadModuleIdentifier(std::uint16_t& identifier);
    bool ReadBoard(ULONG device, BYTE page, BoardRecord& board);

    std::array<BYTE, 4> location_{};
    CDorvik* receiver_ = nullptr;
    bool has_flash_ = false;
    std::unique_ptr<Flash> flash_;
};
