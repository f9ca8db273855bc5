// quor-platform [--serial]
//
// The platform application stand-in: it hosts the remote-control executive
// as the platform's shell does. It creates the executive's main object,
// initialises it with the platform object over the demonstration chassis,
// and then either
//   - serves program messages from its standard input through the SCPI
//     access object (Quor.Gorsatt.KvSCPIAccess, which binds the executive
//     of this process; communication type COM): each input line is one
//     program message; a line that holds a query is answered on standard
//     output; the end of input stops the executive; or
//   - with --serial, lets the executive serve its serial line (as the
//     settings name it) until SIGINT or SIGTERM.
// Failures go to standard error; the exit status is 0 after a clean stop.
// At its end it closes the exception-log viewer of its session.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/win/registry.h"
#include "platform/win/window.h"
#include "remote/client/gorsatt_interfaces.h"
#include "remote/executive/telemand_interfaces.h"

namespace {

using namespace MorvaneLib;

// The platform's installed version, which the identification reports.
void RecordPlatformVersion() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Platform\\1.0\\Installed Products\\YVS Manager", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    static const char kVersion[] = "1.0";
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(kVersion), sizeof kVersion);
    RegCloseKey(key);
}

// The session's exception-log viewer, if a module started one, goes with it.
void CloseLogViewer() {
    if (HWND viewer = FindWindowA("FELMARK", "Felmark")) PostMessage(viewer, WM_CLOSE, 0, 0);
}

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "quor-platform: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return 1;
}

// One program message; the response when the message holds a query.
void Serve(GorsattLib::IKvSCPIAccess& access, const std::string& line) {
    const std::u16string text = quor::com::to_utf16(line);
    BSTR message = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    HRESULT hr = access.Write(message);
    SysFreeString(message);
    if (FAILED(hr)) {
        Fail("Write", hr);
        return;
    }
    if (line.find('?') == std::string::npos) return;
    BSTR response = nullptr;
    if (hr = access.get_Read(&response); FAILED(hr)) {
        Fail("Read", hr);
        return;
    }
    std::cout << quor::com::to_utf8(std::u16string_view(response, SysStringLen(response))) << '\n' << std::flush;
    SysFreeString(response);
}

int ServeInput() {
    CComPtr<GorsattLib::IKvSCPIAccess> access;
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(GorsattLib::kKvSCPIAccessProgId, &clsid);
    if (SUCCEEDED(hr)) hr = access.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return Fail("the SCPI access (is the communication type COM?)", hr);
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) Serve(*access, line);
    }
    return 0;  // the access object goes before the executive is uninitialised
}

void WaitForStopSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    int received = 0;
    sigwait(&signals, &received);
}

int Run(bool serial) {
    if (HRESULT hr = quor::outside::vesk::RegisterPlatformClasses(); FAILED(hr)) return Fail("the platform classes", hr);
    RecordPlatformVersion();
    CComPtr<IUnknown> platform;
    if (HRESULT hr = quor::outside::vesk::CreatePlatform(&platform); FAILED(hr)) return Fail("the platform object", hr);
    CLSID clsid{};
    if (HRESULT hr = CLSIDFromProgID(u"QUOR.Morvane.KvMain", &clsid); FAILED(hr))
        return Fail("finding the executive (is Morvane registered?)", hr);
    CComPtr<IKvTelemand> main;
    if (HRESULT hr = main.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER); FAILED(hr))
        return Fail("creating the executive", hr);
    if (HRESULT hr = main->InitializeSubsystem(platform); FAILED(hr)) return Fail("InitializeSubsystem", hr);
    const int status = serial ? (WaitForStopSignal(), 0) : ServeInput();
    if (HRESULT hr = main->UninitializeSubsystem(); FAILED(hr)) return Fail("UninitializeSubsystem", hr);
    main.Release();
    quor::outside::vesk::RevokePlatformClasses();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const bool serial = argc == 2 && std::strcmp(argv[1], "--serial") == 0;
    if (argc > 2 || (argc == 2 && !serial)) {
        std::fprintf(stderr, "usage: %s [--serial]\n", argv[0]);
        return 2;
    }
    if (serial) {
        // Blocked before any thread starts, so that only sigwait takes them.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int status = Run(serial);
    CloseLogViewer();
    CoUninitialize();
    return status;
}
