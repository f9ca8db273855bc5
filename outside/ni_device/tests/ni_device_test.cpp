// The stand-in library's own checks of what the device side gives it: the
// creation block, the buffers it is lent, one device on the bus.
#include <gtest/gtest.h>

#include <cstring>

#include "outside/ni_device/ni_controller.h"

// Drives the library through its exported functions and checks the status of each create, delete
// and buffer call, then reads a response back as the controller. The bus behind the exports is one
// object for the whole process, so state carries over between tests: a test that creates a device
// has to delete it, or the next create is refused. No callbacks are installed, so the tests
// exercise only the paths that work without a handler.
extern "C" nidevice::CreateFunction CreateNiDeviceInterfaceObj;
extern "C" nidevice::DeleteFunction DeleteNiDeviceInterfaceObj;
extern "C" nidevice::ControllerFunction NiDeviceController;

namespace nidevice {
namespace {

// A block the library accepts; tests change single bytes of it.
struct Block {
    // Sets the first byte and zeroes the rest, which reads as the little-endian size 48 and also
    // pads the server name.
    BYTE bytes[kGpibBlockSize] = {48};
    Block() {
        std::memcpy(bytes + kGpibBlockServerName, kGpibServerName, sizeof kGpibServerName);
        bytes[kGpibBlockBusTiming] = 2;
        bytes[kGpibBlockPrimary] = 5;
        bytes[kGpibBlockSecondary] = kNoSecondaryAddress;
    }
};

class NiDeviceStandIn : public ::testing::Test {
protected:
    INiDevice* Create(const Block& block, LONG expected) {
        // Starts at 1, which is none of the library's status values, so a call that leaves the
        // status unwritten fails the check.
        LONG status = 1;
        INiDevice* device = CreateNiDeviceInterfaceObj(block.bytes, &status);
        EXPECT_EQ(status, expected);
        EXPECT_EQ(device != nullptr, expected == kStatusSuccess);
        return device;
    }
    static void Delete(INiDevice* device, LONG expected = kStatusSuccess) {
        LONG status = 1;
        DeleteNiDeviceInterfaceObj(device, &status);
        EXPECT_EQ(status, expected);
    }
};

TEST_F(NiDeviceStandIn, RefusesABadCreationBlock) {
    // Each case spoils one byte of a valid block, so only the check for that field can refuse it.
    // The 'X' replaces the last letter of the server name.
    const struct {
        const char* what;
        std::size_t offset;
        BYTE value;
    } cases[] = {{"size", 0, 47},
                 {"server name", kGpibBlockServerName + 7, 'X'},
                 {"timing 0", kGpibBlockBusTiming, 0},
                 {"timing 4", kGpibBlockBusTiming, 4},
                 {"primary 31", kGpibBlockPrimary, 31},
                 {"secondary 31", kGpibBlockSecondary, 31}};
    for (const auto& c : cases) {
        Block block;
        block.bytes[c.offset] = c.value;
        Create(block, kStatusDeviceSettingsInvalid);
        EXPECT_FALSE(NiDeviceController()->DeviceExists()) << c.what;
    }
    Block secondary;
    // The highest address still accepted, next to the refused 31 above.
    secondary.bytes[kGpibBlockSecondary] = 30;
    Delete(Create(secondary, kStatusSuccess));
}

TEST_F(NiDeviceStandIn, OneDeviceOnTheBus) {
    INiDevice* device = Create(Block{}, kStatusSuccess);
    Create(Block{}, kStatusDeviceAlreadyExists);
    Delete(device);
    // The pointer is only compared with the bus's device, now null, and not followed.
    Delete(device, kStatusDeviceSettingsInvalid);
    NiDeviceController()->FailNextCreate(kStatusHardwareNotFound);
    // The forced failure applies once; the create after it succeeds.
    Create(Block{}, kStatusHardwareNotFound);
    Delete(Create(Block{}, kStatusSuccess));
}

TEST_F(NiDeviceStandIn, ChecksLentBuffers) {
    INiDevice* device = Create(Block{}, kStatusSuccess);
    // The alignment makes `memory + 1` certain to be misaligned.
    alignas(4) BYTE memory[16] = {};
    const struct {
        BYTE* data;
        ULONG capacity;
        LONG status;
    } posts[] = {{nullptr, 8, kStatusMsgBufferInvalid},
                 {memory, 0, kStatusMsgBufferInvalid},
                 {memory + 1, 8, kStatusMsgBufferNotAligned},
                 {memory, 6, kStatusMsgBufferSizeInvalid},
                 {memory, 8, kStatusSuccess},
                 {memory + 8, 8, kStatusInputQueueAlreadyEnabled}};
    // The order matters: refused buffers leave the slot free, the fifth takes it and the sixth
    // finds it taken.
    for (const auto& post : posts) {
        LONG status = 1;
        device->PostInputBuffer(post.data, post.capacity, 0, &status);
        EXPECT_EQ(status, post.status) << post.capacity;
    }
    const struct {
        ULONG length;
        LONG status;
    } responses[] = {{0, kStatusMsgBufferInvalid}, {4, kStatusSuccess}, {4, kStatusResponseAlreadyQueued}};
    for (const auto& response : responses) {
        LONG status = 1;
        device->QueueResponse(memory, response.length, TRUE, &status);
        EXPECT_EQ(status, response.status) << response.length;
    }
    // The controller reads the queued response, its last byte with END.
    const ReadResult read = NiDeviceController()->Read(100, 1000);
    EXPECT_EQ(read.bytes, std::string(4, '\0'));
    EXPECT_TRUE(read.end);
    Delete(device);
}

TEST_F(NiDeviceStandIn, ControllerWithoutADevice) {
    IGpibController* bus = NiDeviceController();
    BYTE status_byte = 0;
    EXPECT_FALSE(bus->Write("*IDN?\n", true));
    EXPECT_FALSE(bus->SerialPoll(&status_byte, 100));
    EXPECT_TRUE(bus->Read(10, 10).bytes.empty());
    EXPECT_TRUE(bus->WaitIdle(10));
}

}  // namespace
}  // namespace nidevice
