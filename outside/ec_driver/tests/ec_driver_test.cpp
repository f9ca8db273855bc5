// The embedded-controller device, called through DeviceIoControl as its
// driver's clients call it.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "outside/ec_driver/ec_driver.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"

using quor::outside::ec_driver::EmbeddedController;

namespace {

using Bytes = std::vector<BYTE>;

// Gives the 8-byte form. Four characters are copied without a terminator, so the name must have at
// least four.
Bytes NoArgument(const char* method) {
    Bytes in = {0x41, 0x65, 0x69, 0x42};
    in.insert(in.end(), method, method + 4);
    return in;
}

// Gives the 12-byte form, whose signature differs in its last byte. The argument goes lowest byte
// first, which limits it to 0 to 255 here.
Bytes WithArgument(const char* method, BYTE argument) {
    Bytes in = {0x41, 0x65, 0x69, 0x49};
    in.insert(in.end(), method, method + 4);
    in.insert(in.end(), {argument, 0, 0, 0});
    return in;
}

class EcDevice : public ::testing::Test {
protected:
    void SetUp() override {
        quor::outside::vesk::EmbeddedController initial;
        initial.version = {3, 7};
        initial.values = {{"_STA", 0x0F}, {"BACG", 80}, {"CONG", 50}, {"LAZG", 0},
                          {"CHAG", 60},   {"CHAR", 1234}, {"BATG", 90}};
        // The fixture's own pointer keeps the controller alive up to the open, since registration
        // holds it weakly.
        controller_ = std::make_shared<EmbeddedController>(initial);
        quor::outside::ec_driver::register_ec_device(controller_);
        device_ = CreateFileA("\\\\.\\VKT70ECDevice0", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(device_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        CloseHandle(device_);
        quor::outside::ec_driver::unregister_ec_device(controller_);
    }

    // The bytes answered, or no value when the call failed.
    std::optional<Bytes> Call(DWORD code, Bytes in, DWORD out_size = 20) {
        // Filled with 0xEE so that a byte counted as answered but not written would stand out from
        // the zeros of a real answer. The resize below then cuts the buffer to the count the call
        // reported.
        Bytes out(out_size, 0xEE);
        DWORD returned = 0;
        if (!DeviceIoControl(device_, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                             out.data(), out_size, &returned, nullptr))
            return std::nullopt;
        out.resize(returned);
        return out;
    }
    // Reads offsets 16 to 19, so it needs an answer of the full 20 bytes; a shortened one would be
    // read past its end.
    static DWORD Result(const Bytes& out) {
        return DWORD{out[16]} | DWORD{out[17]} << 8 | DWORD{out[18]} << 16 | DWORD{out[19]} << 24;
    }

    std::shared_ptr<EmbeddedController> controller_;
    HANDLE device_ = INVALID_HANDLE_VALUE;
};

}  // namespace

TEST_F(EcDevice, AnswersVersionAndControlMethods) {
    EXPECT_EQ(Call(IOCTL_EC_VERSION, {}, 2), (Bytes{3, 7}));
    const auto status = Call(IOCTL_EC_EVALUATE, NoArgument("_STA"));
    ASSERT_TRUE(status);
    ASSERT_EQ(status->size(), 20u);
    EXPECT_EQ(Bytes(status->begin(), status->begin() + 4), (Bytes{0x41, 0x65, 0x6F, 0x42}));
    EXPECT_EQ(Result(*status), 0x0Fu);
    // BATG is a getter, so its argument 1 is accepted but not stored, and the answer stays 90.
    EXPECT_EQ(Result(*Call(IOCTL_EC_EVALUATE, WithArgument("BATG", 1))), 90u) << "the battery's number is an argument";

    // A setter keeps the value its getter answers: the laser LED among them.
    ASSERT_TRUE(Call(IOCTL_EC_EVALUATE, WithArgument("LAZS", 2)));
    EXPECT_EQ(Result(*Call(IOCTL_EC_EVALUATE, NoArgument("LAZG"))), 2u);
    EXPECT_EQ(controller_->value("LAZG"), 2);
    ASSERT_TRUE(Call(IOCTL_EC_EVALUATE, NoArgument("HIBE")));

    // The log has one line per device call in order: version, _STA, BATG and then LAZS, which
    // makes LAZS index 3 below. Reading a value straight from the controller adds no line.
    EXPECT_EQ(controller_->log().front(), "222000 in out 03 07");
    // In the answer, 14 00 00 00 is the length 20, and the last four bytes are the result 2, the
    // same value the setter was given.
    EXPECT_EQ(controller_->log()[3], "222004 in 41 65 69 49 4C 41 5A 53 02 00 00 00 out 41 65 6F 42 14 00 00 00 01 00 "
                                     "00 00 00 00 04 00 02 00 00 00");
}

// Most cases stay close to a valid call, so that a refusal points to one check: 19 bytes of output
// where 20 are needed, or the integer signature on an 8-byte input.
TEST_F(EcDevice, RefusesWhatItCannotEvaluate) {
    const struct {
        const char* what;
        DWORD code;
        Bytes in;
        DWORD out_size;
    } cases[] = {
        {"unknown method", IOCTL_EC_EVALUATE, NoArgument("ABCD"), 20},
        {"bad signature", IOCTL_EC_EVALUATE, {0, 0, 0, 0, 0x5F, 0x53, 0x54, 0x41}, 20},
        {"input of another size", IOCTL_EC_EVALUATE, {0x41, 0x65, 0x69, 0x42, 0x5F, 0x53, 0x54, 0x41, 0, 0}, 20},
        {"argument form cut short", IOCTL_EC_EVALUATE, {0x41, 0x65, 0x69, 0x49, 0x4C, 0x41, 0x5A, 0x53}, 20},
        {"output too small", IOCTL_EC_EVALUATE, NoArgument("_STA"), 19},
        {"setter without argument", IOCTL_EC_EVALUATE, NoArgument("LAZS"), 20},
        {"version into one byte", IOCTL_EC_VERSION, {}, 1},
        {"unknown code", 0x222008, {}, 20},
    };
    for (const auto& c : cases) EXPECT_FALSE(Call(c.code, c.in, c.out_size)) << c.what;
    // Two of the refused calls name LAZS. LAZG still at its starting 0 shows that neither stored
    // anything.
    EXPECT_EQ(controller_->value("LAZG"), 0);
}

TEST_F(EcDevice, TestsShortenFailAndRemove) {
    // One byte short of the full answer, the nearest case a client that checks the length must
    // notice.
    controller_->shorten_next(19);
    EXPECT_EQ(Call(IOCTL_EC_EVALUATE, NoArgument("_STA"))->size(), 19u);
    EXPECT_EQ(Call(IOCTL_EC_EVALUATE, NoArgument("_STA"))->size(), 20u) << "the next answer only";

    controller_->fail_next(ERROR_GEN_FAILURE);
    EXPECT_FALSE(Call(IOCTL_EC_VERSION, {}, 2));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    // The log gives the error in decimal, 31 for ERROR_GEN_FAILURE, while the code before it is
    // hexadecimal. The next call succeeds because the planned error was used up.
    EXPECT_EQ(controller_->log().back(), "222000 in failed 31");
    EXPECT_TRUE(Call(IOCTL_EC_VERSION, {}, 2));

    // Removal acts on both paths: the handle opened in SetUp fails at its next call, and a new
    // open is turned away.
    controller_->remove();
    EXPECT_FALSE(Call(IOCTL_EC_VERSION, {}, 2)) << "an open handle fails";
    EXPECT_EQ(CreateFileA("\\\\.\\VKT70ECDevice0", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}
