// The wrapper's own rules: status translation, event mapping, message
// buffers, and calls without a device.
#include "remote/exchange/ni_device_wrapper.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quor::remote {
namespace {

TEST(NiDeviceWrapper, TranslatesLibraryStatus) {
    const struct {
        LONG library;
        LONG code;
    } cases[] = {{0, 0},     {-300, 1},  {-101, 3},  {-102, 6},  {-1, 13},   {-4, 11},
                 {-200, 14}, {-203, 24}, {-506, 26}, {-1000, 7}, {12345, 7}, {1, 7}};
    // -1000, 1 and 12345 all give 7, so a nonzero library status, even a positive one, must not
    // come out as 0.
    for (const auto& c : cases) EXPECT_EQ(CNiDeviceWrapper::TranslateStatus(c.library), c.code) << c.library;
}

// Several library codes share one event: 2, 8 and 19 all give 0. An event of -1 means that the
// code maps to no handler, as for 0, 14 or 1000.
TEST(NiDeviceWrapper, MapsLibraryEventCodes) {
    const struct {
        LONG code;
        LONG event;
    } cases[] = {{-1, -1}, {0, -1},  {1, -1}, {2, 0},  {3, 1},  {6, 2},   {8, 0},    {9, 1},
                 {10, 3},  {14, -1}, {17, 2}, {18, 3}, {19, 0}, {20, -1}, {1000, -1}};
    for (const auto& c : cases) EXPECT_EQ(CNiDeviceWrapper::HandlerEvent(c.code), c.event) << c.code;
}

TEST(NiMsgBuffer, SizeAndMemory) {
    // None of 2, 6 and 4097 is a multiple of four, while the sizes accepted below, 4096 and 12,
    // are. Zero is a multiple too, so it needs a refusal of its own.
    for (ULONG size : {0u, 2u, 6u, 4097u}) {
        CNiMsgBuffer buffer(size);
        EXPECT_FALSE(buffer.IsValid()) << size;
        EXPECT_EQ(buffer.GetStatus(), CNiMsgBuffer::kInvalidSize) << size;
        EXPECT_EQ(buffer.GetData(), nullptr);
    }
    CNiMsgBuffer own(4096);
    ASSERT_TRUE(own.IsValid());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(own.GetData()) % 4, 0u);
    EXPECT_EQ(own.GetCapacity(), 4096u);

    // The alignment makes memory + 1 certain to be misaligned, and 16 bytes still hold 12 from
    // that offset, so only the address is wrong there.
    alignas(4) BYTE memory[16] = {};
    CNiMsgBuffer given(12, memory);
    EXPECT_TRUE(given.IsValid());
    EXPECT_EQ(given.GetData(), memory);
    CNiMsgBuffer misaligned(12, memory + 1);
    EXPECT_FALSE(misaligned.IsValid());
    EXPECT_EQ(misaligned.GetStatus(), CNiMsgBuffer::kNotAligned);

    // A byte count from the library never passes the capacity.
    given.SetLength(100);
    EXPECT_EQ(given.GetLength(), 12u);
}

class NoHandlers final : public CNiGpibWrapper {
public:
    void InputQueueEventHandler(LONG, CNiMsgBuffer*) override {}
    void OutputQueueEventHandler(LONG, CNiMsgBuffer*) override {}
    void DeviceClearEventHandler() override {}
};

TEST(NiDeviceWrapper, WithoutADevice) {
    NoHandlers wrapper;
    // A valid size and a set length leave the absent device as the reason for the refusals below.
    CNiMsgBuffer buffer(16);
    buffer.SetLength(4);
    EXPECT_EQ(wrapper.PostInputBuffer(&buffer), NIDEVICE_STATUS_DEVICE_NOT_ENABLED);
    EXPECT_EQ(wrapper.QueueResponse(&buffer, true), NIDEVICE_STATUS_DEVICE_NOT_ENABLED);
    EXPECT_EQ(wrapper.RequestService(), NIDEVICE_STATUS_DEVICE_NOT_ENABLED);
    EXPECT_EQ(wrapper.EnableHardwareEvent(), NIDEVICE_STATUS_DEVICE_NOT_ENABLED);
    EXPECT_EQ(wrapper.Delete(), NIDEVICE_STATUS_DEVICE_NOT_ENABLED);
    // Bad settings are refused before the library is looked for.
    EXPECT_EQ(wrapper.Create(31, 0xFF, 0, false, 0, true), NIDEVICE_STATUS_DEVICE_SETTINGS_INVALID);
    // Each call spoils one argument of (1, 0xFF, 0): the first becomes 31, then the second 31,
    // then the third 3.
    EXPECT_EQ(wrapper.Create(1, 31, 0, false, 0, true), NIDEVICE_STATUS_DEVICE_SETTINGS_INVALID);
    EXPECT_EQ(wrapper.Create(1, 0xFF, 3, false, 0, true), NIDEVICE_STATUS_DEVICE_SETTINGS_INVALID);
    // A refused Create must leave the wrapper as it was, without a device.
    EXPECT_FALSE(wrapper.DeviceExists());
}

}  // namespace
}  // namespace quor::remote
