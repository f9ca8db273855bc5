/*
 * Checks the byte layout, range limits and failure results of CEcDevice, first against a scripted
 * device registered under the controller's name, then against the simulated chassis. In the first
 * half each opening of the name makes a new device object, but these share one Controller, so a
 * test sets the answer there and reads the logged requests back from it. The second half loads a
 * chassis description and compares what CEcDevice reports with the simulation's own values.
 */
#include "hardware_access/model/ec_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "hardware_access/model/tests/stand_in.h"
#include "outside/ec_driver/ec_driver_control.h"
#include "platform/win/file.h"
#include "platform/win/tests/temp_root.h"

namespace {

using Bytes = std::vector<BYTE>;

// The controller's device: logs every input buffer and answers with the
// value it is told, in as many bytes as it is told.
struct Controller {
    std::mutex lock;
    std::vector<std::pair<DWORD, Bytes>> calls;
    ULONG value = 0;
    // Must not exceed 20, because io_control copies this many bytes out of a 20-byte array when
    // the caller's buffer is large enough.
    DWORD answer_size = 20;
    DWORD error = ERROR_SUCCESS;
};

class ControllerDevice : public quor::win::Device {
public:
    explicit ControllerDevice(std::shared_ptr<Controller> controller) : controller_(std::move(controller)) {}
    DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD& returned) override {
        std::lock_guard guard(controller_->lock);
        const auto* bytes = static_cast<const BYTE*>(in);
        // The request is logged before the error check, so a call that is made to fail still shows
        // up in calls.
        controller_->calls.push_back({code, Bytes(bytes, bytes + in_size)});
        if (controller_->error != ERROR_SUCCESS) return controller_->error;
        BYTE answer[20] = {};
        if (code == CEcDevice::kIoctlVersion) {
            answer[0] = 0x12;
            answer[1] = 0x34;
        }
        // The value goes into the last four bytes, lowest first: 0x01020304 is stored as 04 03 02
        // 01 from offset 16. An answer cut below 20 bytes therefore lacks part of it.
        for (int i = 0; i < 4; ++i) answer[16 + i] = BYTE(controller_->value >> (8 * i));
        returned = std::min(out_size, controller_->answer_size);
        std::memcpy(out, answer, returned);
        return ERROR_SUCCESS;
    }

private:
    std::shared_ptr<Controller> controller_;
};

class EcDeviceTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        // The lambda holds its own shared_ptr, so the Controller lives as long as the registration
        // or a device made from it.
        quor::win::register_device("VKT70ECDevice0", [c = controller_](DWORD, DWORD&) {
            return std::make_shared<ControllerDevice>(c);
        });
    }
    void TearDown() override {
        quor::win::unregister_device("VKT70ECDevice0");
        TempRootTest::TearDown();
    }
    std::shared_ptr<Controller> controller_ = std::make_shared<Controller>();
};

TEST_F(EcDeviceTest, LaysOutTheControlMethodBuffers) {
    CEcDevice device;
    controller_->value = 0x01020304;
    ASSERT_TRUE(device.SetLaserLed(2));
    ULONG status = 0;
    ASSERT_TRUE(device.GetStatus(&status));
    EXPECT_EQ(status, 0x01020304u);
    ASSERT_EQ(controller_->calls.size(), 2u);
    EXPECT_EQ(controller_->calls[0].first, 0x222004u);
    // Twelve bytes: eight that select the method, then the argument 2 as a 32-bit number, low byte
    // first. The getter's request below has no argument and ends after eight.
    EXPECT_EQ(controller_->calls[0].second, (Bytes{0x41, 0x65, 0x69, 0x49, 0x4C, 0x41, 0x5A, 0x53, 0x02, 0, 0, 0}));
    EXPECT_EQ(controller_->calls[1].second, (Bytes{0x41, 0x65, 0x69, 0x42, 0x5F, 0x53, 0x54, 0x41}));
}

TEST_F(EcDeviceTest, RefusesArgumentsAboveTheirRangeWithoutIo) {
    CEcDevice device;
    EXPECT_FALSE(device.SetBacs(101));
    EXPECT_FALSE(device.SetCons(101));
    EXPECT_FALSE(device.SetLaserLed(4));
    EXPECT_FALSE(device.SetChas(128));
    // The empty log shows that the range check comes before the device is asked, not that the
    // device turned the values down.
    EXPECT_TRUE(controller_->calls.empty());
    EXPECT_TRUE(device.SetLaserLed(3));
    EXPECT_TRUE(device.SetChas(127));
    EXPECT_TRUE(device.SetBacs(100));
    EXPECT_EQ(controller_->calls.size(), 3u);
}

TEST_F(EcDeviceTest, GettersNeedTheWholeAnswerAndSettersIgnoreItsSize) {
    CEcDevice device;
    controller_->value = 0x1AB;
    BYTE value = 0x77;
    EXPECT_TRUE(device.GetBacg(&value));
    // The byte getters keep the low eight bits of 0x1AB, which gives 0xAB, while GetChar returns
    // the whole number.
    EXPECT_EQ(value, 0xAB);
    EXPECT_EQ(device.GetBatg(3), 0xAB);
    EXPECT_EQ(controller_->calls.back().second, (Bytes{0x41, 0x65, 0x69, 0x49, 'B', 'A', 'T', 'G', 3, 0, 0, 0}));
    EXPECT_EQ(device.GetChar(), 0x1ABu);
    BYTE major = 0, minor = 0;
    EXPECT_TRUE(device.GetVersion(&major, &minor));
    EXPECT_EQ(major, 0x12);
    EXPECT_EQ(minor, 0x34);

    // One byte is too short for a getter: outputs keep their old value, GetBatg returns 0xFF and
    // GetChar 0. Setters succeed, as they look only at the error code.
    controller_->answer_size = 1;
    value = 0x77;
    EXPECT_FALSE(device.GetLaserLed(&value));
    EXPECT_EQ(value, 0x77);
    EXPECT_EQ(device.GetBatg(0), 0xFF);
    EXPECT_EQ(device.GetChar(), 0u);
    EXPECT_FALSE(device.GetVersion(&major, &minor));
    EXPECT_TRUE(device.SetLaserLed(0));
    EXPECT_TRUE(device.EvaluateHibe());

    controller_->error = ERROR_GEN_FAILURE;
    EXPECT_FALSE(device.SetLaserLed(0));
    EXPECT_FALSE(device.EvaluateHibe());
}

TEST_F(EcDeviceTest, WithoutTheDeviceEveryOperationFails) {
    // TearDown unregisters the same name once more after this test.
    quor::win::unregister_device("VKT70ECDevice0");
    CEcDevice device;
    EXPECT_EQ(device.GetBatg(0), 0xFF);
    EXPECT_EQ(device.GetChar(), 0u);
    ULONG status = 42;
    EXPECT_FALSE(device.GetStatus(&status));
    EXPECT_EQ(status, 42u);
    EXPECT_FALSE(device.SetLaserLed(2));
    EXPECT_FALSE(device.EvaluateHibe());
}

}  // namespace

namespace {

// The device that the transport stand-in serves for a chassis with an
// embedded controller.
class StandInEcDevice : public stand_in::StandInTest {};

TEST_F(StandInEcDevice, SwitchesTheLaserLedOfTheChassisController) {
    Load(R"(<embedded-controller version="1.2" LAZG="0" _STA="15"/>)");
    CComQIPtr<IEcDriverSimulation> controller(platform_.p);
    ASSERT_NE(controller.p, nullptr);
    CEcDevice device;
    ASSERT_TRUE(device.SetLaserLed(2));
    LONG value = 0;
    ASSERT_EQ(controller->GetValue(CComBSTR(u"LAZG"), &value), S_OK);
    EXPECT_EQ(value, 2);
    BYTE led = 0;
    EXPECT_TRUE(device.GetLaserLed(&led));
    EXPECT_EQ(led, 2);
    BYTE major = 0, minor = 0;
    EXPECT_TRUE(device.GetVersion(&major, &minor));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);

    ULONG status = 7;
    // Cuts only the next answer, to one byte less than the 20 that a getter needs. The first
    // GetStatus leaves 7 in place and the second reads 15 from the description.
    controller->ShortenNext(19);
    EXPECT_FALSE(device.GetStatus(&status));
    EXPECT_EQ(status, 7u);
    EXPECT_TRUE(device.GetStatus(&status));
    EXPECT_EQ(status, 15u);

    controller->Remove();
    EXPECT_EQ(device.GetBatg(0), 0xFF);
    EXPECT_FALSE(device.SetLaserLed(0));
}

}  // namespace
