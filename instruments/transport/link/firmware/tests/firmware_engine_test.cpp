// The firmware update end to end over the transport stand-in's mailbox
// flash: images signed, written, checked and recorded; refusals that write
// nothing; power cut at any point of a two-image update.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "hardware_access/model/tests/stand_in_loader.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/link/firmware/app_info_header.h"
#include "instruments/transport/link/firmware/app_info_table_sector.h"
#include "instruments/transport/link/firmware/firmware_image_file.h"
#include "instruments/transport/link/firmware/firmware_update_zq90.h"
#include "instruments/transport/link/firmware/flash_amd_host.h"
#include "instruments/transport/link/firmware/fw_upgrade_progress_notification.h"
#include "instruments/transport/link/firmware/image_crc.h"
#include "instruments/transport/link/firmware/tests/board_eeprom.h"
#include "instruments/transport/link/firmware/tests/image_fixture.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/qo_socket_dorvik.h"
#include "instruments/transport/link/tests/dorvik_fixture.h"
#include "platform/com/ccombstr.h"
#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/reg_key.h"
#include "platform/win/tests/fifo_in_place.h"
#include "platform/win/tests/file_size_limit.h"

namespace {

using image_testing::Bytes;
using image_testing::HeaderFields;
using image_testing::MakeElf;
using image_testing::MakeHeader;

constexpr ULONG kModule = stand_in::Addr(0, 0, 1, 0);
constexpr std::uint32_t kSector = 8192;      // two devices of 4 KiB blocks
// Eight sectors, 65536 bytes.
constexpr std::uint32_t kFlashSize = 8 * kSector;
// 0x100 + 0x400 + 0x10 bytes; it must follow MakeImage's code size, since ValidImages reads this
// much of the flash to check a CRC.
constexpr std::uint32_t kImageSpan = 0x510;  // header, code, section-information table

struct Image {
    const char* name;
    std::uint32_t type;
    std::uint32_t relocation;
};
// Each image fits in one sector; sector 3, below both, holds the application-information table.
constexpr Image kImages[] = {{"boot.bin", 1, 4 * kSector}, {"app.bin", 2, 6 * kSector}};

Bytes MakeImage(const Image& image, std::uint16_t version) {
    return firmware_image::MakeDemonstrationImage(image.type, image.relocation, version, 0x400);
}

// A key pair made for the test.
class Signer {
public:
    // A failed generation leaves the public key empty; the libcrypto test below checks its length
    // for that.
    Signer() { firmware_image::GenerateKey(key_, public_); }
    std::string PublicKey() const { return public_; }
    Bytes Sign(const Bytes& message) const { return firmware_image::Sign(key_, message); }

private:
    std::array<std::uint8_t, 32> key_{};
    std::string public_;
};

// The module's flash with one sector that never reads blank, and a signal
// for the first submission that finds the job table full.
class TestFlash : public FlashAmdHost {
public:
    using FlashAmdHost::FlashAmdHost;
    // The stuck sector is answered without asking the flash, so it reads as not blank even right
    // after an erase. The default, UINT32_MAX, matches no sector.
    bool BlankCheck(const std::uint32_t& sector) override { return sector != stuck && FlashAmdHost::BlankCheck(sector); }
    std::uint32_t FindFreeJobSlot() const override {
        const std::uint32_t id = FlashAmdHost::FindFreeJobSlot();
        // The exchange lets set_value run once: a second call on the same promise would throw. The
        // members are mutable because the overridden method is const.
        if (id >= kJobs && !told_.exchange(true)) full.set_value();
        return id;
    }

    std::uint32_t stuck = UINT32_MAX;
    mutable std::promise<void> full;

private:
    mutable std::atomic<bool> told_{false};
};

// The engine over a driver of the test's choosing.
class DriverUpdate : public FirmwareUpdate {
public:
    DriverUpdate(Flash& flash, std::string key) : key_(std::move(key)) { SetFlash(&flash); }
    // Joins the worker while key_ and this class's ProductSetting still exist; in the base
    // destructor both would be gone.
    ~DriverUpdate() override { JoinWorker(); }
    std::string ProductSetting(const char* name) override {
        // Answers the public key and gives an empty string for any other setting, whatever the
        // registry holds.
        return std::string(name) == "FirmwarePublicKey" ? key_ : std::string();
    }

private:
    std::string key_;
};

// The percentages the engine tells while it writes.
class ProgressLog : public Observer {
public:
    void Update(Subject*, Argument* argument) override {
        // The cast gives null for a null argument or another type of notification, which the test
        // below then ignores.
        const auto* told = dynamic_cast<FwUpgradeProgressNotification*>(argument);
        // Notifications arrive on the engine's thread while the test may read the list from its
        // own.
        std::lock_guard<std::mutex> hold(mutex_);
        if (told && told->state == OperationInProgress) progress_.push_back(told->progress);
    }
    std::vector<std::int32_t> Progress() {
        std::lock_guard<std::mutex> hold(mutex_);
        return progress_;
    }

private:
    std::mutex mutex_;
    std::vector<std::int32_t> progress_;
};

using Fifo = quor::win::testing::FifoInPlace;

class FirmwareEngineTest : public dorvik_testing::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        quor::win::clear_trace();
        // Eight sectors of 8 KiB; the module's identifier is 26, its main board part 5.
        LoadChassis("<entry address=\"0.0.0.15\" id=\"0x4001\" version=\"1\" serial=\"C\"/>"
                    "<entry address=\"0.0.1.15\" id=\"0x4000\" version=\"1\" serial=\"U\"/>"
                    "<entry address=\"0.0.1.0\" id=\"0x2101\" version=\"3\" serial=\"TRS-0001\""
                    " options=\"2=0 3=26\"><host-interface>"
                    "<flash file=\"C:\\Flash.bin\" cfi=\"0x2D=7 0x2F=0x10 0x30=0 0x1F=0 0x23=0 0x21=0 0x25=0\"/>"
                    "</host-interface></entry>");
        ASSERT_EQ(simulation->SetRecord(kModule, 1, 0, CComBSTR(firmware_testing::BoardEeprom(5, 1, 0).c_str())), S_OK);
        Setting("AutoFirmwareUpdate", "1");
        Setting("LocalPath", "C:\\Products");
        Setting("ProductName", "Sonet");
        Setting("FirmwarePublicKey", signer.PublicKey().c_str());
        folder = *quor::win::map_path("C:\\Products\\Sonet");
        std::filesystem::create_directories(folder);
        // The temporary stream is closed at the end of this statement, so the list file is
        // complete before an update reads it.
        std::ofstream(folder / "FirmwareZq9x.xml")
            << "<Document><ModuleList><Module><Id>26</Id><Name>M</Name><FileList>"
               "<File><BoardList/><FileName>boot.bin</FileName></File>"
               "<File><BoardList/><FileName>app.bin</FileName></File>"
               "</FileList></Module></ModuleList></Document>";
        WriteImages(1, true);
        ASSERT_TRUE(socket.Open());
    }
    void TearDown() override {
        // The reverse of SetUp: the link is closed before the fixture beneath it is taken down.
        socket.Close();
        StandInTest::TearDown();
    }

    static void Setting(const char* name, const char* value) { firmware_testing::SetProductSetting(name, value); }
    void WriteImages(std::uint16_t version, bool signed_) {
        for (const Image& image : kImages) {
            const Bytes bytes = MakeImage(image, version);
            image_testing::WriteFile(folder / image.name, bytes);
            if (signed_) {
                image_testing::WriteFile(folder / (std::string(image.name) + ".sig"), signer.Sign(bytes));
            } else {
                // A signature left by an earlier call would turn the unsigned case into a badly
                // signed one; removing a file that is not there is no error.
                std::filesystem::remove(folder / (std::string(image.name) + ".sig"));
            }
        }
    }
    Bytes FlashBytes(std::uint32_t offset, std::uint32_t count) {
        BSTR hex = nullptr;
        EXPECT_EQ(simulation->GetFlashBytes(kModule, offset, count, &hex), S_OK);
        const std::string text = quor::com::to_utf8(quor::com::bstr_view(hex));
        // The text has been copied out, and the string returned by the call is the caller's to
        // free.
        SysFreeString(hex);
        Bytes bytes;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        return bytes;
    }
    // The end of a started update, its refusal in `refusal`. A `fifo` is
    // released once the update has ended or 5 s have passed.
    static EOperationState EndOf(FirmwareUpdate& update, std::string* refusal, Fifo* fifo) {
        // With a FIFO the wait is short, so an update that blocks on opening it shows as a wrong
        // state after 5 s; the release then lets it end.
        const EOperationState state = WaitForUpdateEnd(update, std::chrono::seconds(fifo ? 5 : 60));
        if (fifo) fifo->Release();
        // Read after the end of the update, when the worker has no more to refuse.
        if (refusal) *refusal = update.Refusal();
        return state;
    }
    // One update of the product's list, as the instrument starts it.
    EOperationState Update(std::string* refusal = nullptr, Fifo* fifo = nullptr) {
        FirmwareUpdateZq90 update(socket);
        // The update object lives until EndOf has returned, so the worker never outlasts it.
        EXPECT_TRUE(update.StartAutonomousUpdate());
        return EndOf(update, refusal, fifo);
    }
    // One file of the product's folder, as `firmware download` writes it.
    EOperationState DownloadNamed(const std::string& name, std::string* refusal, Fifo* fifo = nullptr) {
        FirmwareUpdateZq90 update(socket);
        EXPECT_TRUE(update.StartDownload("C:\\Products\\Sonet\\" + name));
        return EndOf(update, refusal, fifo);
    }
    // One file written through `flash` as StartDownload writes it.
    EOperationState Download(Flash& flash, const std::string& name, Observer* observer = nullptr) {
        DriverUpdate update(flash, signer.PublicKey());
        // Registered before the start, so that the first notification is not missed.
        if (observer) update.Register(observer, 1);
        EXPECT_TRUE(update.StartDownload("C:\\Products\\Sonet\\" + name));
        const EOperationState state = WaitForUpdateEnd(update, std::chrono::seconds(60));
        if (observer) update.Unregister(observer);
        return state;
    }
    void WriteSigned(const std::string& name, const Bytes& bytes) {
        image_testing::WriteFile(folder / name, bytes);
        // Signs the exact bytes written, so a refusal of such a file comes from its content and
        // not from its signature.
        image_testing::WriteFile(folder / (name + ".sig"), signer.Sign(bytes));
    }
    // The types whose table entry passes its check and whose image in flash has its header's CRC.
    std::vector<std::uint32_t> ValidImages() {
        // Reads the whole sector of the table from the simulated flash, past the driver and its
        // blank-state cache.
        const Bytes table_bytes = FlashBytes(AppInfoTableSector::kSector * kSector, kSector);
        AppInfoTableSector table(table_bytes.data(), table_bytes.size());
        std::vector<std::uint32_t> valid;
        for (const Image& image : kImages) {
            const std::uint8_t* entry = table.Find(image.type);
            // A type without an entry is simply not counted; after a power cut that is a permitted
            // result.
            if (!entry) continue;
            // The size passed is what remains of the sector behind the entry, so the header view
            // cannot read past the copy.
            AppInfoHeader view(entry, table_bytes.data() + table_bytes.size() - entry, true);
            if (!view.Check()) continue;
            // The section table's offsets count from the image's start, so the bytes are read from
            // the relocation address on.
            const Bytes laid = FlashBytes(view.RelocationAddress(), kImageSpan);
            std::uint32_t crc = 0;
            EXPECT_TRUE(ComputeImageCrc(laid, view.SectionTableOffset(), kImageSpan, crc));
            // A recorded image with a wrong CRC fails the test here, even where the caller ignores
            // the returned list.
            EXPECT_EQ(crc, view.ImageCrc()) << "the table names type " << image.type << " with a bad image";
            if (crc == view.ImageCrc()) valid.push_back(image.type);
        }
        return valid;
    }

    Signer signer;
    std::filesystem::path folder;
    // The socket takes the addresses of the pool and the clock; members are destroyed in reverse
    // order, so both must be declared before it.
    PacketBufferPool pool;
    dorvik_testing::StepClock clock;  // the link's settling waits pass at once
    CQoSocketDorvik socket{&pool, 0, 0, 1, 0, &clock};
};

}  // namespace

namespace {

bool Mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    // The slash in front matches the start of a file name, and since no end is tested, a library
    // with a version suffix matches too.
    return text.find("/" + library) != std::string::npos;
}

}  // namespace

// libcrypto is loaded when a signature is first made or checked, not with
// the instrument's libraries.
TEST(FirmwareCrypto, LibcryptoIsLoadedWhenASignatureIsFirstMade) {
    // The threadsafe style starts the test program anew for the child, so a libcrypto loaded by an
    // earlier test of this process is not in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit codes tell the failures apart: 2 for loaded too early, 3 for no key, 4 for not
    // loaded after use.
    EXPECT_EXIT(
        {
            if (Mapped("libcrypto.so")) std::_Exit(2);
            const Signer signer;
            if (signer.PublicKey().size() != 64) std::_Exit(3);
            std::_Exit(Mapped("libcrypto.so") ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FirmwareEngineTest, SignedImagesAreWrittenRecordedAndThenUpToDate) {
    EXPECT_EQ(Update(), OperationCompleted);
    EXPECT_EQ(ValidImages(), (std::vector<std::uint32_t>{1, 2}));
    // The code starts at 0x100 behind the header, and byte i is i * 7 + type: for type 1 that
    // gives 1, 8, 15, 22.
    EXPECT_EQ(FlashBytes(kImages[0].relocation + 0x100, 4), (Bytes{1, 8, 15, 22}));
    EXPECT_EQ(Update(), OperationNoUpdate) << "the versions in flash are the files'";
    // The new number goes into the header's fourth version part, while the code bytes stay the
    // same, so the version alone makes the update write.
    WriteImages(2, true);
    EXPECT_EQ(Update(), OperationCompleted) << "a new version is written";
    EXPECT_EQ(ValidImages(), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(FirmwareEngineTest, ARefusedImageWritesNothing) {
    // The whole flash is compared, not just the refused image's sectors, so writing the other,
    // valid image would also fail the test.
    const Bytes blank = FlashBytes(0, kFlashSize);
    const auto refused = [&](const char* what) {
        quor::win::clear_trace();
        EXPECT_EQ(Update(), OperationMissingFileFailure) << what;
        EXPECT_TRUE(quor::win::wait_for_trace("refused", 1000)) << what;
        EXPECT_EQ(FlashBytes(0, kFlashSize), blank) << what;
    };
    // The mode without signatures is off here, as SetUp sets no AllowUnsignedFirmware.
    WriteImages(1, false);
    refused("unsigned");
    Bytes image = MakeImage(kImages[1], 1);
    Bytes signature = signer.Sign(image);
    WriteImages(1, true);
    // Just app.bin's signature is damaged; boot.bin comes first in the list and is correctly
    // signed, yet it must not be written either.
    signature[10] ^= 1;
    image_testing::WriteFile(folder / "app.bin.sig", signature);
    refused("a flipped byte of the signature");
    // One byte short of the 64 of an ed25519 signature.
    image_testing::WriteFile(folder / "app.bin.sig", Bytes(63, 0));
    refused("a signature of another size");
    // Flipping the same bit again restores the signature, so that this time the image is the
    // changed part.
    signature[10] ^= 1;
    image[image.size() / 2] ^= 1;
    image_testing::WriteFile(folder / "app.bin", image);
    image_testing::WriteFile(folder / "app.bin.sig", signature);
    refused("a flipped byte of the image");

    WriteImages(1, false);
    // The same files that were refused at the start are now accepted, with a trace in place of the
    // refusal.
    Setting("AllowUnsignedFirmware", "1");
    quor::win::clear_trace();
    EXPECT_EQ(Update(), OperationCompleted) << "unsigned images allowed";
    EXPECT_TRUE(quor::win::wait_for_trace("is not signed", 1000));
}

TEST_F(FirmwareEngineTest, ARefusalSaysWhichImageAndWhy) {
    const struct {
        const char* what;
        std::function<void()> make;
        const char* refusal;
    } cases[] = {
        {"unsigned", [&] { WriteImages(1, false); }, "app.bin refused: not signed"},
        {"badly signed",
         [&] {
             // The signature is made for the right bytes and then changed in one bit, so its
             // length is still correct.
             Bytes signature = signer.Sign(MakeImage(kImages[1], 1));
             signature[3] ^= 1;
             image_testing::WriteFile(folder / "app.bin.sig", signature);
         },
         "app.bin refused: bad signature"},
        {"too large", [&] { std::filesystem::resize_file(folder / "app.bin", FirmwareImageFile::kMaxFileSize + 1); },
         "app.bin refused: it is larger than 268435456 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores both images and signatures, so the damage of one case does not reach the next.
        WriteImages(1, true);
        c.make();
        std::string refusal;
        EXPECT_EQ(DownloadNamed("app.bin", &refusal), OperationMissingFileFailure);
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
    WriteImages(1, true);
    // A value that no update would give, so that the comparison below proves the refusal was read
    // and is empty.
    std::string refusal = "unset";
    EXPECT_EQ(Update(&refusal), OperationCompleted);
    EXPECT_EQ(refusal, "") << "an update that refused nothing says nothing";
}

// What lies where an image or its signature belongs and is no regular file
// (a FIFO that nobody writes, a link) is refused at once and writes nothing.
TEST_F(FirmwareEngineTest, NoRegularFileWhereAnImageOrItsSignatureBelongsIsRefusedAtOnce) {
    const Bytes blank = FlashBytes(0, kFlashSize);
    const struct {
        const char* name;
        bool fifo;  // a FIFO, or a link to the file that was there
        const char* refusal;
    } cases[] = {
        {"app.bin.sig", true, "app.bin refused: its signature "},
        {"app.bin", true, "app.bin refused: "},
        {"boot.bin.sig", false, "boot.bin refused: its signature "},
        {"boot.bin", false, "boot.bin refused: "},
    };
    // Both ways in are run: the product's list and the download of a single file. They differ
    // where the image itself cannot be opened.
    for (const bool automatic : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (automatic ? " in the product's update" : " downloaded"));
            WriteImages(1, true);
            const std::filesystem::path path = folder / c.name;
            // Lives for one round, so the FIFO's holder is gone before the next case writes its
            // files.
            std::optional<Fifo> fifo;
            if (c.fifo) {
                fifo.emplace(path);
            } else {
                // The link leads to the genuine file with its valid content, so being a link is
                // the one reason for a refusal.
                std::filesystem::rename(path, folder / "linked");
                std::filesystem::create_symlink(folder / "linked", path);
            }
            Fifo* held = fifo ? &*fifo : nullptr;
            // Cuts the name behind ".bin": "app.bin.sig" has it at 3, and 3 + 4 = 7 characters
            // give "app.bin".
            const std::string image = std::string(c.name).substr(0, std::string(c.name).find(".bin") + 4);
            const bool signature = image != c.name;
            std::string refusal;
            const EOperationState state = automatic ? Update(&refusal, held) : DownloadNamed(image, &refusal, held);
            // Takes the FIFO or link away, so that WriteImages puts a regular file there in the
            // next round and does not write through it.
            std::filesystem::remove(path);
            if (automatic && !signature) {
                // The update's list passes over an image it cannot open, as over a missing one.
                EXPECT_EQ(state, OperationCompleted);
                EXPECT_TRUE(quor::win::wait_for_trace(image + " cannot be opened: counted as up to date", 0));
                EXPECT_EQ(ValidImages().size(), 1u) << "the other image is written";
                // This case did write the flash; it is set back to 0xFF, two digits a byte,
                // because later rounds compare it with the blank state.
                ASSERT_EQ(simulation->SetFlashBytes(kModule, 0, CComBSTR(std::string(2 * kFlashSize, 'F').c_str())),
                          S_OK);
                // The checks below are for a refusal, and here nothing was refused.
                continue;
            }
            EXPECT_EQ(state, OperationMissingFileFailure);
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("is not a regular file"), std::string::npos) << refusal;
            EXPECT_EQ(FlashBytes(0, kFlashSize), blank);
        }
}

TEST_F(FirmwareEngineTest, APowerCutLeavesOnlyValidEntriesAndTheNextUpdateCompletes) {
    // Each count cuts a different step: the first image's code, its table
    // entry, the second image, the table's rewrite.
    for (const long long words : {40LL, 700LL, 1000LL, 1500LL}) {
        SCOPED_TRACE(words);
        // Starts each count from a blank flash, so that the same number of words reaches the same
        // step whatever the round before left.
        ASSERT_EQ(simulation->SetFlashBytes(kModule, 0, CComBSTR(std::string(2 * kFlashSize, 'F').c_str())), S_OK);
        // The power fails after this many words; -1 below brings it back.
        ASSERT_EQ(simulation->CutFlashPower(kModule, words), S_OK);
        const EOperationState cut = Update();
        ASSERT_EQ(simulation->CutFlashPower(kModule, -1), S_OK);
        // Which failure is reported depends on the step that was cut, so the test asks just that
        // it is not success.
        EXPECT_NE(cut, OperationCompleted);
        // Called for the check inside it, that no entry names a bad image; which images are
        // present differs with the cut, so the result is not compared.
        ValidImages();
        // Runs on what the cut left in the flash, without blanking it first.
        EXPECT_EQ(Update(), OperationCompleted);
        EXPECT_EQ(ValidImages(), (std::vector<std::uint32_t>{1, 2}));
    }
}

TEST_F(FirmwareEngineTest, TheDriverReadsTheGeometryAndSendsTheCommandsOnTheBus) {
    FlashAmdHost flash(0, 2, 16, socket.GetReceiver());
    // CFI word 0x2D holds the number of blocks less one, so 7 gives 8. Words 0x2F and 0x30 give
    // the block size in units of 256 bytes: 0x10 * 256 = 4096, doubled by two devices side by
    // side.
    EXPECT_EQ(flash.SectorCount(), 8u);
    EXPECT_EQ(flash.SectorSize(), kSector);
    // CFI words 0x21 and 0x25 are exponents, both 0 here: 2^0 ms typical, times 2^0 for the
    // maximum.
    EXPECT_EQ(flash.EraseTimeout(), 1u);
    EXPECT_EQ(flash.ProgramTimeout(), 10u) << "at least 1 ms of words, times 1, times 10";
    Flash::FlashLock lock(flash);
    ASSERT_TRUE(lock.IsLocked());
    quor::win::clear_trace();
    const std::uint32_t sector = 1;
    // The buffer holds 8 bytes, more than the size asks for, so the refusal is about the size and
    // not about the memory.
    EXPECT_FALSE(flash.Write(sector, 0, 6, Bytes(8).data(), true));
    EXPECT_TRUE(quor::win::wait_for_trace("Flash::Write: Invalid size 6 (must be 4-bytes multiplicator and max 8192)",
                                          1000));
    // One byte more than a sector holds.
    EXPECT_FALSE(flash.Read(sector, 0, kSector + 1, Bytes(kSector + 4).data()));

    // 128 words go as a packet of 127 and one of 1 word (16 bytes).
    Bytes words(128 * 4);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint8_t>(i);
    // Empties the log, so that the packets counted below belong to this write.
    simulation->ClearLog();
    ASSERT_TRUE(flash.Write(sector, 0, static_cast<std::uint32_t>(words.size()), words.data(), true));
    EXPECT_EQ(FlashBytes(kSector, static_cast<std::uint32_t>(words.size())), words);
    std::vector<std::size_t> packets;
    // A program packet is known by its first pair, address 0 with data 0x00A000A0. In the log a
    // byte takes three characters, a space and two digits, hence the division by 3.
    for (const std::string& line : Dorvik::simulation_log(simulation))
        if (line.starts_with("WriteRegister 0.0.1.0 4 00 00 00 00 00 A0 00 A0"))
            packets.push_back((line.size() - std::string("WriteRegister 0.0.1.0 4").size()) / 3);
    // A word takes two pairs of 8 bytes: the single word gives 16, while 127 words give 2032, of
    // which the log shows 256.
    EXPECT_EQ(packets, (std::vector<std::size_t>{256, 16})) << "the log keeps 256 bytes of a packet";

    // The last word 0xFFFFFFFE is not blank, and stays so without a read.
    ASSERT_EQ(simulation->SetFlashBytes(kModule, 3 * kSector - 4, CComBSTR(u"FFFFFFFE")), S_OK);
    // The word set above is the last one of sector 2, so the check has to read the sector to its
    // end. This first call fills the cache.
    EXPECT_FALSE(flash.BlankCheck(2));
    // Cleared between the two calls, so that a read by the second one would stand out.
    simulation->ClearLog();
    EXPECT_FALSE(flash.BlankCheck(2));
    const auto log = Dorvik::simulation_log(simulation);
    EXPECT_EQ(std::count(log.begin(), log.end(), "WriteRegister 0.0.1.0 7 E0"), 0) << "the cached state is not read again";
    // The erase must drop the cached "not blank", or the check after it would still answer false.
    EXPECT_TRUE(flash.EraseSector(2, true));
    EXPECT_TRUE(flash.BlankCheck(2)) << "an erase forgets the cached state";
}

TEST_F(FirmwareEngineTest, ACommandSlowerThanItsTimeOutFails) {
    FlashAmdHost flash(0, 2, 16, socket.GetReceiver());
    Flash::FlashLock lock(flash);
    ASSERT_EQ(simulation->CutFlashPower(kModule, 0), S_OK);  // busy for good
    quor::win::clear_trace();
    // The erase is waited for, so the failure of the job on the driver's thread comes back as this
    // call's result.
    EXPECT_FALSE(flash.EraseSector(1, true));
    EXPECT_TRUE(quor::win::wait_for_trace("Flash: Command completion timeout", 1000));
    ASSERT_EQ(simulation->CutFlashPower(kModule, -1), S_OK);
}

TEST_F(FirmwareEngineTest, ALockThatTimedOutStillUnlocksAndSaysTheFlashWasNotLocked) {
    FlashAmdHost held(0, 2, 16, socket.GetReceiver());
    // Needs no transport: it never gets the lock and so never sends a command. The test also shows
    // that two driver objects exclude each other.
    FlashAmdHost waiting(0, 2, 16, nullptr);
    // Milliseconds; a short wait keeps the test quick.
    waiting.SetLockWait(20);
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        // Held until the test sets release, which it does after the other lock has timed out.
        Flash::FlashLock lock(held);
        locked = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    quor::win::clear_trace();
    {
        // The guard's destructor calls Unlock although Lock failed; the second trace expected
        // below comes from that.
        Flash::FlashLock lock(waiting);
        EXPECT_FALSE(lock.IsLocked());
    }
    // Set after the block above has closed, so the waiting driver cannot have got the lock by
    // chance.
    release = true;
    holder.join();
    EXPECT_TRUE(quor::win::wait_for_trace("FlashAmdHost::Lock: Timeout while waiting for the flash to be unlocked", 1000));
    EXPECT_TRUE(quor::win::wait_for_trace("FlashAmdHost::Unlock: Flash is not locked", 1000));
}

namespace {

// An image of type 1 at sector 6 without a section-information table: its
// header and two sections of 744 and 1000 bytes, 2000 bytes in all.
Bytes UncheckedImage() {
    // table_offset keeps its default of 0, which stands for no table, so the image CRC in the
    // header is not used.
    HeaderFields fields;
    fields.relocation = 6 * kSector;
    // The sections lie end to end: the header to 256, this one to 256 + 744 = 1000, the second to
    // 2000.
    Bytes first(744, 0x11);
    Bytes second(1000, 0x22);
    return MakeElf({{"appinfo", 1, 6, 0, MakeHeader(fields)},
                    {"text", 1, 6, 256, first},
                    {"data", 1, 6, 1000, second}});
}

}  // namespace

TEST_F(FirmwareEngineTest, AnImageWithoutATableIsWrittenUncheckedAndRecordedWithItsProgress) {
    WriteSigned("half.bin", UncheckedImage());
    TestFlash flash(0, 2, 16, socket.GetReceiver());
    ProgressLog log;
    quor::win::clear_trace();
    // The whole is 65536 + 2000 = 67536. The erase gives 65536 / 67536 = 97 %, the header 65792
    // still 97 %, the first section 66536 gives 98 % and the second 100 %, each rounded down.
    EXPECT_EQ(Download(flash, "half.bin", &log), OperationCompleted);
    // One erase weighs 65536 bytes: after it, the header, 1000 of 2000 bytes, all.
    EXPECT_EQ(log.Progress(), (std::vector<std::int32_t>{97, 97, 98, 100}));
    // Offset 1000 is where the second section starts, so its pattern shows that it was put at its
    // own address.
    EXPECT_EQ(FlashBytes(6 * kSector + 1000, 4), (Bytes{0x22, 0x22, 0x22, 0x22}));
    const Bytes table_bytes = FlashBytes(AppInfoTableSector::kSector * kSector, kSector);
    AppInfoTableSector table(table_bytes.data(), table_bytes.size());
    const std::uint8_t* entry = table.Find(1);
    ASSERT_NE(entry, nullptr) << "recorded";
    EXPECT_EQ(AppInfoHeader(entry, 256, true).SectionTableOffset(), 0u);
    // A time of 0 looks at what has been traced so far; the download has already ended.
    EXPECT_FALSE(quor::win::wait_for_trace("Bad CRC", 0));
}

TEST_F(FirmwareEngineTest, AFirstSectorThatStaysSetRemovesTheEntryAndFails) {
    // Installs both images first, so that there is an entry to remove and another to keep.
    ASSERT_EQ(Update(), OperationCompleted);
    WriteImages(2, true);
    TestFlash flash(0, 2, 16, socket.GetReceiver());
    // Sector 6, where the app image starts.
    flash.stuck = kImages[1].relocation / kSector;
    quor::win::clear_trace();
    EXPECT_EQ(Download(flash, kImages[1].name), OperationHardwareFailure);
    for (const char* told : {"WARNING: ", "Sector 6 Not Blank", " from Download File task"})
        EXPECT_TRUE(quor::win::wait_for_trace(told, 1000)) << told;
    // The engine may not keep an entry for an image whose first sector it could not erase.
    EXPECT_EQ(ValidImages(), (std::vector<std::uint32_t>{1})) << "the image's entry is gone, the other kept";
}

TEST_F(FirmwareEngineTest, ARefusedDownloadWritesNothing) {
    HeaderFields off;
    // Four bytes past the start of sector 6: a word boundary, but not a sector boundary.
    off.relocation = 6 * kSector + 4;
    HeaderFields odd;
    // A correct place, so the cases using this header fail for the reason they name.
    odd.relocation = 6 * kSector;
    const struct {
        const char* what;
        Bytes image;
        const char* reason;
    } cases[] = {
        {"no appinfo", MakeElf({{"text", 1, 6, 0, Bytes(64, 1)}}), "no application information"},
        {"a name that is not exactly appinfo", MakeElf({{"appinfo2", 1, 6, 0, MakeHeader(odd)}}),
         "no application information"},
        {"off a sector boundary", MakeElf({{"appinfo", 1, 6, 0, MakeHeader(off)}}),
         "its start is no sector boundary"},
        {"a size not a multiple of 4",
         MakeElf({{"appinfo", 1, 6, 0, MakeHeader(odd)}, {"text", 1, 6, 256, Bytes(6, 1)}}),
         "section text is not a multiple of 4 bytes"},
    };
    TestFlash flash(0, 2, 16, socket.GetReceiver());
    const Bytes blank = FlashBytes(0, kFlashSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All four images are properly signed; the refusal must come from their layout.
        WriteSigned("refused.bin", c.image);
        quor::win::clear_trace();
        EXPECT_EQ(Download(flash, "refused.bin"), OperationMissingFileFailure);
        EXPECT_TRUE(quor::win::wait_for_trace(c.reason, 1000));
        EXPECT_EQ(FlashBytes(0, kFlashSize), blank);
    }
}

TEST_F(FirmwareEngineTest, AnUnwaitedJobPastTheTableWaitsForAFreeEntry) {
    TestFlash flash(0, 2, 16, socket.GetReceiver());
    Flash::FlashLock lock(flash);
    ASSERT_TRUE(lock.IsLocked());
    std::promise<void> held;
    // Written by the blocker and read after its join, so it needs no atomic.
    bool filled = false;
    std::thread blocker([&] {
        // The worker stops at its first job's mailbox command until the table is full.
        auto transmit = socket.GetReceiver()->LockTransmit();
        held.set_value();
        // Waits at most 10 s and then lets go of the transmit lock, so a table that never fills
        // fails the test instead of hanging it.
        filled = flash.full.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    // The lock must be held before the first job is submitted, or the worker could finish jobs and
    // the table would not fill.
    held.get_future().wait();
    Bytes words(4 * (Flash::kJobs + 1));
    // Word n is filled with the low byte of n, so a word that is lost or written to the wrong
    // place shows in the comparison.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint8_t>(i / 4);
    // One job of one word for each entry and one more. None is waited for, so the words vector
    // must outlive them all.
    for (std::uint32_t job = 0; job <= Flash::kJobs; ++job)
        EXPECT_TRUE(flash.Write(1, 4 * job, 4, words.data() + 4 * job, false));
    blocker.join();
    EXPECT_TRUE(filled) << "the last job found every entry taken";
    Bytes read(words.size());
    ASSERT_TRUE(flash.Read(1, 0, static_cast<std::uint32_t>(read.size()), read.data()));
    EXPECT_EQ(read, words) << "the 201st job was written too";
}

TEST_F(FirmwareEngineTest, AnImageWithAGapIsErasedOverItsSpanAndVerifies) {
    // Code at 0x100 and data two sectors on, named by the table at 0x200.
    const Bytes code(0x100, 0x5A);
    const Bytes data(0x100, 0xA5);
    Bytes table;
    for (const std::uint32_t word : {0u, 0x100u, 0x100u, 0x100u, 2 * kSector, 0xFFFFFFFFu})
        image_testing::Append32(table, word);
    HeaderFields fields;
    fields.relocation = 4 * kSector;
    fields.table_offset = 0x200;
    // The CRC runs over the regions in the order of the table's records, code before data, and
    // leaves out the gap and the table.
    fields.image_crc = Crc32Final(Crc32Update(Crc32Update(Crc32Init(), code.data(), 0x100), data.data(), 0x100));
    WriteSigned("gap.bin", MakeElf({{"appinfo", 1, 6, 0, MakeHeader(fields)},
                                    {"text", 1, 6, 0x100, code},
                                    {"secinfo", 1, 6, 0x200, table},
                                    {"data", 1, 6, 2 * kSector, data}}));
    // Bits only fall when programmed: a sector left unerased cannot take the image.
    ASSERT_EQ(simulation->SetFlashBytes(kModule, 4 * kSector, CComBSTR(std::string(6 * kSector, '0').c_str())), S_OK);
    TestFlash flash(0, 2, 16, socket.GetReceiver());
    // The line above clears 6 * kSector hex digits, which are three sectors of zeros: 4, 5 and 6,
    // the whole span of the image.
    EXPECT_EQ(Download(flash, "gap.bin"), OperationCompleted);
    // No section touches sector 5; it lies between the code in sector 4 and the data in sector 6.
    EXPECT_EQ(FlashBytes(5 * kSector, kSector), Bytes(kSector, 0xFF)) << "the gap is erased";
    EXPECT_EQ(FlashBytes(6 * kSector, 0x100), data);
}

namespace {

// The stand-in's log line of address and data pairs written to the mailbox.
std::string MailboxLine(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> pairs) {
    std::string line = "WriteRegister 0.0.1.0 4";
    char byte[4];
    for (const auto& [address, data] : pairs)
        for (const std::uint32_t word : {address, data})
            for (int shift = 24; shift >= 0; shift -= 8) {
                std::snprintf(byte, sizeof byte, " %02X", (word >> shift) & 0xFF);
                line += byte;
            }
    return line;
}

}  // namespace

TEST_F(FirmwareEngineTest, AnEraseIsItsSixBusCyclesBetweenResets) {
    FlashAmdHost flash(0, 2, 16, socket.GetReceiver());
    Flash::FlashLock lock(flash);
    // Cleared after the lock is taken, so that the setup of the driver does not count.
    simulation->ClearLog();
    ASSERT_TRUE(flash.EraseSector(2, true));
    std::vector<std::string> mailbox;
    for (const std::string& line : Dorvik::simulation_log(simulation))
        if (line.starts_with("WriteRegister 0.0.1.0 4")) mailbox.push_back(line);
    // Word addresses 0x555 and 0x2AA on a 32-bit bus of two devices, both unlocked at once.
    const std::string reset = MailboxLine({{0, 0x00F000F0}});
    // The bus counts in bytes: 0x555 * 4 = 0x1554 and 0x2AA * 4 = 0xAA8. Each command stands in
    // both halves of the data word, one for each device, and the sixth pair names the sector.
    EXPECT_EQ(mailbox, (std::vector<std::string>{
                           reset,
                           MailboxLine({{0x1554, 0x00AA00AA}, {0x0AA8, 0x00550055}, {0x1554, 0x00800080},
                                        {0x1554, 0x00AA00AA}, {0x0AA8, 0x00550055}, {2 * kSector, 0x00300030}}),
                           reset}));
}

namespace {

// Renames one file over another at the first notification of a running
// update: the moment a checked image could be swapped before it is written.
class SwapAtFirstProgress : public Observer {
public:
    SwapAtFirstProgress(std::filesystem::path from, std::filesystem::path to)
        : from_(std::move(from)), to_(std::move(to)) {}
    void Update(Subject*, Argument* argument) override {
        const auto* told = dynamic_cast<FwUpgradeProgressNotification*>(argument);
        // The exchange limits the swap to the first notification; a second rename would find no
        // source file and throw.
        if (told && told->state == OperationInProgress && !swapped.exchange(true)) std::filesystem::rename(from_, to_);
    }
    std::atomic<bool> swapped{false};

private:
    std::filesystem::path from_, to_;
};

// The peak resident size of the process so far, in KiB.
long PeakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports this in KiB, and it is a peak, so it never falls.
    return usage.ru_maxrss;
}

}  // namespace

TEST_F(FirmwareEngineTest, AnImageSwappedAfterItsCheckIsNotWritten) {
    // Another app image, unsigned, swapped in while the boot image is written.
    const Bytes evil = firmware_image::MakeDemonstrationImage(2, kImages[1].relocation, 9, 0x800);
    // Written without a signature, and with twice the code of the genuine image, so the two cannot
    // compare as equal.
    image_testing::WriteFile(folder / "evil.bin", evil);
    const Bytes signed_app = MakeImage(kImages[1], 1);
    // A second copy of the checked image, because app.bin itself is replaced during the update and
    // cannot serve for the comparison.
    image_testing::WriteFile(folder / "signed-app.bin", signed_app);
    SwapAtFirstProgress swap(folder / "evil.bin", folder / "app.bin");
    {
        FirmwareUpdateZq90 update(socket);
        update.Register(&swap, 0xFF);
        ASSERT_TRUE(update.StartAutonomousUpdate());
        EXPECT_EQ(WaitForUpdateEnd(update, std::chrono::seconds(60)), OperationCompleted);
        update.Unregister(&swap);
    }
    // Without this the test would also pass if the swap had never happened.
    ASSERT_TRUE(swap.swapped);
    EXPECT_EQ(ValidImages(), (std::vector<std::uint32_t>{1, 2}));
    FirmwareUpdateZq90 compare(socket);
    EXPECT_EQ(compare.CompareFile("C:\\Products\\Sonet\\signed-app.bin"), OperationCompleted)
        << "the flash holds the image that was checked";
    // The file now at app.bin is the swapped one and must differ from the flash.
    EXPECT_EQ(compare.CompareFile("C:\\Products\\Sonet\\app.bin"), OperationFileCompareFailed);
}

TEST_F(FirmwareEngineTest, AFarSpreadImageIsRefusedBeforeItIsLaidOut) {
    // Two 4-byte sections 1 GiB and nearly 4 GiB apart: a few hundred bytes of
    // file that would take the whole span in memory to check its CRC.
    HeaderFields fields;
    fields.relocation = 6 * kSector;
    fields.table_offset = 0x100;
    const struct {
        const char* what;
        // The address of the third section, which alone stretches the span.
        std::uint32_t far;
        bool signed_;
        const char* reason;
    } cases[] = {
        {"1 GiB, unsigned", 1u << 30, false, "not signed"},
        {"4 GiB, unsigned", 0xFFFFFF00u, false, "not signed"},
        {"1 GiB, signed", 1u << 30, true, "leave the flash"},
        {"4 GiB, signed", 0xFFFFFF00u, true, "leave the flash"},
    };
    TestFlash flash(0, 2, 16, socket.GetReceiver());
    const Bytes blank = FlashBytes(0, kFlashSize);
    // The difference of two peaks is taken, so memory used before this test does not count.
    const long before = PeakResidentKiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes image = MakeElf({{"appinfo", 1, 6, 0, MakeHeader(fields)},
                                     {"secinfo", 1, 6, 0x100, Bytes{0, 0, 0, 0}},
                                     {"far", 1, 6, c.far, Bytes{1, 2, 3, 4}}});
        if (c.signed_) {
            WriteSigned("far.bin", image);
        } else {
            image_testing::WriteFile(folder / "far.bin", image);
            // Removes the signature an earlier round may have left, so that the case is truly
            // unsigned.
            std::filesystem::remove(folder / "far.bin.sig");
        }
        quor::win::clear_trace();
        EXPECT_EQ(Download(flash, "far.bin"), OperationMissingFileFailure);
        EXPECT_TRUE(quor::win::wait_for_trace(c.reason, 1000));
    }
    // 64 MiB, far below the 1 GiB of the smallest span. As the peak never falls, one reading after
    // the loop covers all the cases.
    EXPECT_LT(PeakResidentKiB() - before, 64 * 1024) << "no span was laid out";
    EXPECT_EQ(FlashBytes(0, kFlashSize), blank);
}

TEST_F(FirmwareEngineTest, AnImageOutsideItsPlaceIsRefusedBeforeTheFirstErase) {
    ASSERT_EQ(Update(), OperationCompleted);  // boot in sectors 4 and 5, app from sector 6
    HeaderFields near_top;
    near_top.type = 3;
    near_top.flags = 0x01;  // the relocation's full 32 bits
    near_top.relocation = 0xFFFFE000;
    // The sectors follow from start and size. Code of 3 * 8192 bytes from sector 2 ends in sector
    // 5 and so crosses sector 3; code of 8192 bytes plus header and table from sector 7 needs a
    // ninth sector, number 8. The last case is 0x100000000 / 8192 = 524288, which 32-bit sums
    // would take for sector 0.
    const struct {
        const char* what;
        Bytes image;
        const char* reason;
    } cases[] = {
        {"over the table", firmware_image::MakeDemonstrationImage(3, 3 * kSector, 1, 0x400),
         "cover the table's sector 3"},
        {"over the app", firmware_image::MakeDemonstrationImage(3, 6 * kSector, 1, 0x400),
         "overlaps the installed image of type 2 in sectors 6 to 6"},
        {"running into the boot image", firmware_image::MakeDemonstrationImage(3, 2 * kSector, 1, 3 * kSector),
         "cover the table's sector 3"},
        {"an app past the flash's end", firmware_image::MakeDemonstrationImage(2, 7 * kSector, 2, kSector),
         "its sectors 7 to 8 leave the flash of 8 sectors"},
        // 0xFFFFE000 + 0x2000 is sector 0 in 32 bits.
        {"a relocation near 4 GiB", MakeElf({{"appinfo", 1, 6, 0x2000, MakeHeader(near_top)}}),
         "its sectors 524288 to 524288 leave the flash"},
    };
    TestFlash flash(0, 2, 16, socket.GetReceiver());
    // Taken after the update, so the comparison covers the installed images and the table.
    const Bytes before = FlashBytes(0, kFlashSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSigned("placed.bin", c.image);
        quor::win::clear_trace();
        EXPECT_EQ(Download(flash, "placed.bin"), OperationMissingFileFailure);
        EXPECT_TRUE(quor::win::wait_for_trace(c.reason, 1000));
        EXPECT_EQ(FlashBytes(0, kFlashSize), before) << "nothing erased";
    }
    EXPECT_EQ(ValidImages(), (std::vector<std::uint32_t>{1, 2}));
    // The same type 3 that was refused elsewhere: its 0x510 bytes stay within sector 2, which
    // nothing uses.
    WriteSigned("placed.bin", firmware_image::MakeDemonstrationImage(3, 2 * kSector, 1, 0x400));
    EXPECT_EQ(Download(flash, "placed.bin"), OperationCompleted) << "a free place below the table";
}

TEST_F(FirmwareEngineTest, TheLastNotificationComesBeforeTheEndIsSeen) {
    // Whoever sees the final state may destroy the engine: the worker has told
    // its observers by then.
    class FinalLog : public Observer {
    public:
        void Update(Subject* subject, Argument* argument) override {
            const auto* told = dynamic_cast<FwUpgradeProgressNotification*>(argument);
            if (!told || told->state != OperationCompleted) return;
            std::int32_t progress = 0;
            // Asks the engine from inside its own notification: if it already reports the final
            // state here, a waiting thread could destroy it while observers are still being told.
            seen_final_before = static_cast<FirmwareUpdate*>(subject)->GetOperationState(progress) == told->state;
            told_final = true;
        }
        std::atomic<bool> told_final{false};
        std::atomic<bool> seen_final_before{false};
    } log;
    TestFlash flash(0, 2, 16, socket.GetReceiver());
    // The order depends on how two threads run, so it is tried many times.
    for (int round = 0; round < 20; ++round) {
        auto update = std::make_unique<DriverUpdate>(flash, signer.PublicKey());
        update->Register(&log, 0xFF);
        // Reset before the start, so that a notification of the round before cannot satisfy this
        // one.
        log.told_final = false;
        ASSERT_TRUE(update->StartDownload("C:\\Products\\Sonet\\app.bin"));
        ASSERT_EQ(WaitForUpdateEnd(*update, std::chrono::seconds(60)), OperationCompleted);
        // Checked as soon as the end is seen, without a further wait: the notification must
        // already have come.
        EXPECT_TRUE(log.told_final);
        EXPECT_FALSE(log.seen_final_before);
        update.reset();  // at once, while the worker may still be ending
    }
}

// A disk that takes no more of the flash's file: the download fails, says
// why, and the file keeps what it held, a blank flash's none.
TEST_F(FirmwareEngineTest, AFlashWhoseFileCannotBeWrittenFailsTheDownloadAndKeepsTheOldFile) {
    const std::filesystem::path file = *quor::win::map_path("C:\\Flash.bin");
    const auto contents = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto refused = [&](const char* what) {
        quor::win::clear_trace();
        // Lasts until the lambda returns, so the limit is in force during the refused download and
        // gone for the successful one below.
        quor::win::testing::FileSizeLimit full(0);
        EXPECT_EQ(DownloadNamed("app.bin", nullptr), OperationHardwareFailure) << what;
        EXPECT_TRUE(quor::win::wait_for_trace(
            "cannot write " + file.string() + ": There is not enough space on the disk.", 0))
            << what;
    };
    refused("a blank flash");
    // The failed write must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(DownloadNamed("app.bin", nullptr), OperationCompleted);
    const std::string before = contents();
    ASSERT_EQ(before.size(), kFlashSize);
    // The file holds version 1 now; the second refusal tries to replace it with version 2.
    WriteImages(2, true);
    refused("a written flash");
    EXPECT_EQ(contents(), before);
    // Just app.bin was downloaded, so type 2 is the one image recorded.
    EXPECT_EQ(ValidImages(), (std::vector<std::uint32_t>{2})) << "the flash holds what its file holds";
}
