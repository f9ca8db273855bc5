#pragma once
// The embedded controller of the portable platform, reached through its
// driver's device: one synchronous I/O control per control method. No
// operation raises; failure is the false, 0 or 0xFF result.
#include "platform/win/wintypes.h"

class CEcDevice {
public:
    static constexpr char kDeviceName[] = "\\\\.\\VKT70ECDevice0";
    static constexpr DWORD kIoctlVersion = 0x222000;
    static constexpr DWORD kIoctlEvaluate = 0x222004;

    CEcDevice();
    virtual ~CEcDevice();
    CEcDevice(const CEcDevice&) = delete;
    CEcDevice& operator=(const CEcDevice&) = delete;

    bool GetVersion(BYTE* first, BYTE* second);
    bool GetStatus(ULONG* status);
    bool GetBacg(BYTE* value);
    bool SetBacs(BYTE value);
    bool GetCong(BYTE* value);
    bool SetCons(BYTE value);
    bool GetLaserLed(BYTE* value);
    bool SetLaserLed(BYTE value);
    bool GetChag(BYTE* value);
    bool SetChas(BYTE value);
    ULONG GetChar();
    bool EvaluateHibe();
    BYTE GetBatg(BYTE argument);

private:
    // One evaluation; the value at offset 16 of the output when `answer` is
    // given, which then also needs exactly 20 bytes back.
    bool Evaluate(const char (&method)[5], const BYTE* argument, ULONG* answer);
    bool GetByte(const char (&method)[5], BYTE* value);
    bool SetByte(const char (&method)[5], BYTE value, BYTE highest);

    HANDLE device_;
};
