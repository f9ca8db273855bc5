#pragma once
// The entry of the program Ostran, which is both a Windows service and a
// local COM server: reads the command line, registers or unregisters the
// program (classes, type library, AppID, service entry), and runs the
// server, under the service control manager or on its own.
//
//   Ostran -RegServer      registers it as a local server
//   Ostran -Service        registers it as the service "Ostran"
//   Ostran -UnregServer    removes both registrations
//   Ostran                 runs: as the service when the AppID names one
//                          and the manager started it, else as a local server
//
// A keyword counts only as the whole rest of the command line after a '-'
// or '/', without regard to case.
#include <atomic>
#include <string>
#include <string_view>

#include "platform/com/class_factory.h"
#include "platform/win/service.h"

class CServiceHost {
public:
    enum class Command { run, unreg_server, reg_server, service };
    // The first keyword that ends the command line after a '-' or '/'.
    static Command ParseCommandLine(std::string_view command_line);

    // Strings of the program.
    static constexpr UINT kServiceNameString = 100;
    static constexpr UINT kDescriptionString = 102;

    CServiceHost();
    ~CServiceHost();
    CServiceHost(const CServiceHost&) = delete;
    CServiceHost& operator=(const CServiceHost&) = delete;

    // The whole program: `command_line` is what follows the program's path.
    int WinMain(std::string_view command_line);

    HRESULT RegisterServer(BOOL service);
    HRESULT UnregisterServer();
    bool IsServiceInstalled();
    // The manager's error when the entry cannot be made (a registration as
    // service then fails with it).
    HRESULT InstallService();
    void RemoveService();
    void StartDispatcher();
    void RunServer();
    void ReportStatus(DWORD state);
    void WriteEventLog(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The module's lock: raised for every object, never lowered, so the
    // process does not end with its last object.
    LONG Lock() noexcept;
    LONG Unlock() noexcept { return 1; }

    const std::string& ServiceName() const noexcept { return service_name_; }

private:
    static void ServiceEntry(DWORD argc, LPSTR* argv);
    static void ControlHandler(DWORD control);

    // Builds the network model and the class objects over it, and registers them.
    void RegisterClassObjects();
    void RevokeClassObjects();

    static CServiceHost* instance_;

    std::string service_name_;
    bool service_mode_ = false;
    SERVICE_STATUS status_{};
    SERVICE_STATUS_HANDLE status_handle_ = nullptr;
    std::atomic<DWORD> loop_thread_{0};
    std::atomic<bool> stop_requested_{false};

    CComPtr<IClassFactory> keldrin_class_;
    CComPtr<IClassFactory> reservation_class_;
    DWORD keldrin_cookie_ = 0;
    DWORD reservation_cookie_ = 0;
};
