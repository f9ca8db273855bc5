// The GPIB board restart against the device manager stand-in: devices are
// registry instances under SYSTEM\CurrentControlSet\Enum with a setup class
// and hardware identifiers.
#include "remote/exchange/gpib_board_restart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win/registry.h"
#include "platform/win/tests/temp_root.h"
#include "remote/exchange/tests/gpib_bus.h"

namespace quor::remote {
namespace {

using testing::TakeStateChanges;

constexpr char kGpibClass[] = "{386E9FED-CB67-4E93-81D5-B505CECCE17D}";
constexpr char kOtherClass[] = "{4D36E978-E325-11CE-BFC1-08002BE10318}";

class GpibBoardRestart : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        quor::win::set_module_folder(testing::StandInFolder());
        TakeStateChanges();
    }
    void TearDown() override {
        quor::win::set_module_folder({});
        TempRootTest::TearDown();
    }

    // One device instance; `hardware_ids` as a REG_MULTI_SZ list ("" for no value).
    static void AddDevice(const std::string& instance, const char* setup_class, const std::string& hardware_ids) {
        HKEY key = nullptr;
        const std::string path = std::string(setupapi::kEnumKey) + instance;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegSetValueExA(key, "ClassGUID", 0, REG_SZ, reinterpret_cast<const BYTE*>(setup_class),
                       static_cast<DWORD>(std::strlen(setup_class) + 1));
        if (!hardware_ids.empty()) {
            const std::string list = hardware_ids + '\0';
            RegSetValueExA(key, "HardwareID", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                           static_cast<DWORD>(list.size() + 1));
        }
        RegCloseKey(key);
    }
};

TEST_F(GpibBoardRestart, CyclesOnlyThePcmciaCardOfTheGpibClass) {
    // The card's identifier in another case, with a compatible identifier after it.
    AddDevice("PCMCIA\\NATIONAL_INSTRUMENTS-PCMCIA-GPIB-6927\\1", kGpibClass,
              std::string("pcmcia\\national_instruments-pcmcia-gpib-6927") + '\0' + "PCMCIA\\GPIB");
    // Another GPIB board; the card's identifier only as a second entry.
    AddDevice("PCI\\VEN_1093&DEV_C801\\2", kGpibClass,
              std::string("PCI\\VEN_1093&DEV_C801") + '\0' + kPcmciaGpibHardwareId);
    // The card's identifier in a device of another class.
    AddDevice("USB\\VID_3923\\3", kOtherClass, kPcmciaGpibHardwareId);
    // A device without hardware identifiers is skipped.
    AddDevice("ROOT\\GPIB\\4", kGpibClass, "");

    EXPECT_TRUE(RestartGpibBoard(kGpibBoardSetupClass));
    EXPECT_EQ(TakeStateChanges(),
              (std::vector<std::string>{"PCMCIA\\NATIONAL_INSTRUMENTS-PCMCIA-GPIB-6927\\1:disable",
                                        "PCMCIA\\NATIONAL_INSTRUMENTS-PCMCIA-GPIB-6927\\1:enable"}));
}

TEST_F(GpibBoardRestart, EveryCardOfTheClassInEnumerationOrder) {
    AddDevice("PCMCIA\\CARD\\B", kGpibClass, kPcmciaGpibHardwareId);
    AddDevice("PCMCIA\\CARD\\A", kGpibClass, kPcmciaGpibHardwareId);
    EXPECT_TRUE(RestartGpibBoard(kGpibBoardSetupClass));
    EXPECT_EQ(TakeStateChanges(), (std::vector<std::string>{"PCMCIA\\CARD\\A:disable", "PCMCIA\\CARD\\A:enable",
                                                            "PCMCIA\\CARD\\B:disable", "PCMCIA\\CARD\\B:enable"}));
}

TEST_F(GpibBoardRestart, NothingToRestart) {
    // No devices at all, then a hardware identifier longer than the 255 bytes read.
    EXPECT_TRUE(RestartGpibBoard(kGpibBoardSetupClass));
    AddDevice("PCMCIA\\LONG\\1", kGpibClass, kPcmciaGpibHardwareId + std::string(300, 'x'));
    EXPECT_TRUE(RestartGpibBoard(kGpibBoardSetupClass));
    EXPECT_TRUE(TakeStateChanges().empty());
}

// In a fresh process (the functions stay bound once found): with no device
// manager in the module folder the restart reports that it could do nothing.
TEST(GpibBoardRestartAlone, WithoutTheDeviceFunctionsNothingHappens) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            quor::win::set_module_folder(std::filesystem::temp_directory_path() / "quor-no-such-folder");
            std::exit(RestartGpibBoard(kGpibBoardSetupClass) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quor::remote
