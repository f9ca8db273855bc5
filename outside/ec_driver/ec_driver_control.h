#pragma once
// How tests drive the embedded-controller device "\\.\VKT70ECDevice0" that
// the transport stand-in registers when its chassis has an embedded
// controller. The stand-in's hardware object answers this interface too:
//
//     CComQIPtr<IEcDriverSimulation> ec(platform);
//     ec->ShortenNext(19);            // the next answer carries 19 bytes
//     ... CEcDevice::GetStatus fails ...
//     EXPECT_EQ(ec_driver_log(ec)[0], "222004 in 41 65 69 42 5F 53 54 41 out ...");
//
// I/O controls: 0x222000 answers the two version bytes; 0x222004 evaluates a
// control method (8-byte input without argument, 12-byte input with one)
// and answers the 20-byte output buffer, the result at offset 16. The
// controller keeps one value per getter: _STA, BACG, CONG, LAZG (the laser
// LED), CHAG, CHAR and BATG; BACS, CONS, LAZS and CHAS set BACG, CONG,
// LAZG and CHAG; HIBE only answers.
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"

inline constexpr char kEcDeviceName[] = "VKT70ECDevice0";
inline constexpr DWORD IOCTL_EC_VERSION = 0x222000;
inline constexpr DWORD IOCTL_EC_EVALUATE = 0x222004;

struct IEcDriverSimulation : IUnknown {
    static constexpr IID iid = "{6D1C2B7E-4F0A-4E5B-9C3D-8A7B6E5F4D22}"_guid;
    // Unregisters the device: opening it fails, and handles already open
    // fail every call (ERROR_DEVICE_NOT_CONNECTED).
    virtual HRESULT Remove() = 0;
    // The next answer carries only `bytes` bytes of its output.
    virtual HRESULT ShortenNext(LONG bytes) = 0;
    // The next call fails with this Win32 error.
    virtual HRESULT FailNext(LONG win32_error) = 0;
    // The value a getter method answers ("LAZG", "_STA", ...).
    virtual HRESULT GetValue(BSTR method, LONG* value) = 0;
    virtual HRESULT SetValue(BSTR method, LONG value) = 0;
    // One line per call, each ended by "\n": the code in hexadecimal, then
    // "in" and the input bytes, "out" and the bytes answered (or "failed"
    // and the error).
    virtual HRESULT GetBufferLog(BSTR* lines) = 0;
    virtual HRESULT ClearBufferLog() = 0;

protected:
    ~IEcDriverSimulation() = default;
};

inline std::vector<std::string> ec_driver_log(IEcDriverSimulation* ec) {
    BSTR text = nullptr;
    std::vector<std::string> lines;
    if (!ec || FAILED(ec->GetBufferLog(&text))) return lines;
    std::istringstream in(quor::com::to_utf8(quor::com::bstr_view(text)));
    SysFreeString(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IEcDriverSimulation>();
