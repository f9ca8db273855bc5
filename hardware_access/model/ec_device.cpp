/*
 * Sends control-method evaluations to a driver device, each as one synchronous DeviceIoControl
 * call. The getters and setters go through GetByte, SetByte or straight to Evaluate, which builds
 * the input, sends it and decodes the answer. The handle is opened once in the constructor, which
 * does not report a failure; the later calls then fail instead.
 */
#include "hardware_access/model/ec_device.h"

#include <cstring>

#include "platform/win/file.h"
#include "platform/win/handle.h"

namespace {

constexpr ULONG kNoArgumentSignature = 0x42696541;  // "AeiB"
constexpr ULONG kIntegerSignature = 0x49696541;     // "AeiI"
constexpr DWORD kOutputSize = 20;
constexpr size_t kValueOffset = 16;

// Least significant byte first whatever the host order: 0x49696541 is stored as 41 65 69 49.
void put_le32(BYTE* at, ULONG value) {
    for (int i = 0; i < 4; ++i) at[i] = BYTE(value >> (8 * i));
}

ULONG get_le32(const BYTE* at) {
    return ULONG{at[0]} | ULONG{at[1]} << 8 | ULONG{at[2]} << 16 | ULONG{at[3]} << 24;
}

}  // namespace

CEcDevice::CEcDevice()
    : device_(CreateFileA(kDeviceName, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}

CEcDevice::~CEcDevice() {
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, not as null.
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
    device_ = INVALID_HANDLE_VALUE;
}

bool CEcDevice::GetVersion(BYTE* first, BYTE* second) {
    BYTE out[2] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(device_, kIoctlVersion, nullptr, 0, out, sizeof out, &returned, nullptr)) return false;
    if (returned != sizeof out) return false;
    *first = out[0];
    *second = out[1];
    return true;
}

bool CEcDevice::Evaluate(const char (&method)[5], const BYTE* argument, ULONG* answer) {
    // Bytes 0 to 3 hold the signature, 4 to 7 the method name without its terminator, 8 to 11 the
    // argument widened to 32 bits. Without an argument only the first 8 bytes are sent.
    BYTE in[12] = {};
    put_le32(in, argument ? kIntegerSignature : kNoArgumentSignature);
    std::memcpy(in + 4, method, 4);
    if (argument) put_le32(in + 8, *argument);
    BYTE out[kOutputSize] = {};
    DWORD returned = 0;
    const DWORD in_size = argument ? 12 : 8;
    if (!DeviceIoControl(device_, kIoctlEvaluate, in, in_size, out, kOutputSize, &returned, nullptr)) return false;
    // When no answer is wanted, the returned size does not matter.
    if (!answer) return true;
    if (returned != kOutputSize) return false;
    *answer = get_le32(out + kValueOffset);
    return true;
}

// Keeps the low byte of the 32-bit answer: 0x164 gives 0x64.
bool CEcDevice::GetByte(const char (&method)[5], BYTE* value) {
    ULONG answer = 0;
    if (!Evaluate(method, nullptr, &answer)) return false;
    *value = BYTE(answer);
    return true;
}

bool CEcDevice::SetByte(const char (&method)[5], BYTE value, BYTE highest) {
    // A value above the limit is refused before the driver is called: with 100 as highest, 101
    // returns false.
    return value <= highest && Evaluate(method, &value, nullptr);
}

bool CEcDevice::GetStatus(ULONG* status) {
    ULONG answer = 0;
    if (!Evaluate("_STA", nullptr, &answer)) return false;
    *status = answer;
    return true;
}

bool CEcDevice::GetBacg(BYTE* value) { return GetByte("BACG", value); }
bool CEcDevice::SetBacs(BYTE value) { return SetByte("BACS", value, 100); }
bool CEcDevice::GetCong(BYTE* value) { return GetByte("CONG", value); }
bool CEcDevice::SetCons(BYTE value) { return SetByte("CONS", value, 100); }
bool CEcDevice::GetLaserLed(BYTE* value) { return GetByte("LAZG", value); }
bool CEcDevice::SetLaserLed(BYTE value) { return SetByte("LAZS", value, 3); }
bool CEcDevice::GetChag(BYTE* value) { return GetByte("CHAG", value); }
bool CEcDevice::SetChas(BYTE value) { return SetByte("CHAS", value, 127); }

ULONG CEcDevice::GetChar() {
    ULONG answer = 0;
    return Evaluate("CHAR", nullptr, &answer) ? answer : 0;
}

bool CEcDevice::EvaluateHibe() { return Evaluate("HIBE", nullptr, nullptr); }

BYTE CEcDevice::GetBatg(BYTE argument) {
    ULONG answer = 0;
    return Evaluate("BATG", &argument, &answer) ? BYTE(answer) : 0xFF;
}
