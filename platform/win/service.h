#pragma once
// The service control manager and the event log.
//
// "W" functions take UTF-16, "A" functions UTF-8; there are no unsuffixed
// aliases. Only the local machine's manager exists: another machine name
// gives RPC_S_SERVER_UNAVAILABLE.
//
// Installed services are registry keys,
// HKLM\SYSTEM\CurrentControlSet\Services\<name>, with the values Type, Start,
// ErrorControl, ImagePath (REG_EXPAND_SZ), DisplayName, ObjectName (the
// account; "LocalSystem" by default), DependOnService (REG_MULTI_SZ) and
// Description. The account is recorded, not used: every service runs as the
// user who starts it; a password is neither stored nor logged. Dependencies
// are recorded, not started (what the services depend on belongs to the
// host). Nothing starts SERVICE_AUTO_START services at boot; they start when
// StartService asks.
//
// ImagePath is the program, an absolute POSIX path or a Windows path mapped
// into the machine root, then its arguments, separated by spaces; a path or
// argument with spaces is quoted ("..."). Environment variables in it are not
// expanded. StartService starts the program in a session of its own, with
// QUOR_SERVICE_NAME (and two descriptors the manager hands over) in its
// environment, and returns once it has called StartServiceCtrlDispatcher
// (ERROR_SERVICE_REQUEST_TIMEOUT when it exits first or takes over 30 s).
// Arguments given to StartService are not passed on; ServiceMain gets the
// service name alone.
//
// A running service holds a lock in the run folder for its lifetime, so
// every process sees whether it runs, and what it last reported through
// SetServiceStatus (<root>/run/services/<name>.status). A service that ends
// without reporting SERVICE_STOPPED reads as stopped with
// ERROR_PROCESS_ABORTED. ControlService takes SERVICE_CONTROL_STOP, which
// reaches the service as SIGTERM, and SERVICE_CONTROL_INTERROGATE; other
// controls give ERROR_INVALID_SERVICE_CONTROL. In the service, SIGTERM from
// anyone calls its control handler with SERVICE_CONTROL_STOP on the thread
// that called StartServiceCtrlDispatcher.
//
// DeleteService removes the key at once; a running service keeps running
// until it stops.
//
// Event log: each ReportEvent appends one line to <root>/logs/eventlog.txt
// (a line that would take the file past MaxSize, a DWORD of bytes under
// HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application, 16 MiB by
// default, first renames it to eventlog.1.txt, the previous file, and
// begins a new one):
//   <UTC time, ISO 8601>\t<type>\t<source>\tcategory=<n>\tid=<n>\t<string>\t...
// with the type ERROR, WARNING, INFORMATION, SUCCESS, AUDIT_SUCCESS or
// AUDIT_FAILURE; control characters in the source and strings become spaces,
// each string is cut at 31839 units, and binary data is not written.
#include "platform/win/winerror.h"

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
inline constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;

inline constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
inline constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_INTERROGATE = 0x0080;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
inline constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;

inline constexpr DWORD SERVICE_BOOT_START = 0;
inline constexpr DWORD SERVICE_SYSTEM_START = 1;
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;

inline constexpr DWORD SERVICE_ERROR_IGNORE = 0;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;
inline constexpr DWORD SERVICE_ERROR_SEVERE = 2;
inline constexpr DWORD SERVICE_ERROR_CRITICAL = 3;

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;
inline constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
inline constexpr DWORD SERVICE_PAUSE_PENDING = 6;
inline constexpr DWORD SERVICE_PAUSED = 7;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
inline constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;

inline constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
inline constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x2;
inline constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x4;

inline constexpr DWORD SERVICE_CONFIG_DESCRIPTION = 1;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

// The status with the service's process (0 while none runs).
enum SC_STATUS_TYPE { SC_STATUS_PROCESS_INFO = 0 };
struct SERVICE_STATUS_PROCESS : SERVICE_STATUS {
    DWORD dwProcessId;
    DWORD dwServiceFlags;
};

struct SERVICE_DESCRIPTIONW {
    LPWSTR lpDescription;
};
struct SERVICE_DESCRIPTIONA {
    LPSTR lpDescription;
};

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD argc, LPWSTR* argv);
using LPSERVICE_MAIN_FUNCTIONA = void (*)(DWORD argc, LPSTR* argv);
struct SERVICE_TABLE_ENTRYW {
    LPWSTR lpServiceName;
    LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};
struct SERVICE_TABLE_ENTRYA {
    LPSTR lpServiceName;
    LPSERVICE_MAIN_FUNCTIONA lpServiceProc;
};
using LPHANDLER_FUNCTION = void (*)(DWORD control);
using LPHANDLER_FUNCTION_EX = DWORD (*)(DWORD control, DWORD event_type, LPVOID event_data, LPVOID context);

// `database` is accepted and ignored.
SC_HANDLE OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD access);
SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access);

// Service names: 1 to 256 characters, no '/' or '\' (ERROR_INVALID_NAME);
// they compare without regard to case. `dependencies` is a list of names,
// each ended by a zero, the list by one more. Only SERVICE_WIN32 types and
// the start types SERVICE_AUTO_START, SERVICE_DEMAND_START and
// SERVICE_DISABLED are taken (ERROR_INVALID_PARAMETER). `load_order_group`
// is ignored; `*tag_id` becomes 0.
SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR name, LPCWSTR display_name, DWORD access, DWORD service_type,
                         DWORD start_type, DWORD error_control, LPCWSTR binary_path, LPCWSTR load_order_group,
                         LPDWORD tag_id, LPCWSTR dependencies, LPCWSTR account, LPCWSTR password);
SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR name, LPCSTR display_name, DWORD access, DWORD service_type,
                         DWORD start_type, DWORD error_control, LPCSTR binary_path, LPCSTR load_order_group,
                         LPDWORD tag_id, LPCSTR dependencies, LPCSTR account, LPCSTR password);
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access);
SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access);

// SERVICE_CONFIG_DESCRIPTION only (else ERROR_INVALID_LEVEL): a null text
// changes nothing, an empty one removes the description.
BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD info_level, LPVOID info);
BOOL ChangeServiceConfig2A(SC_HANDLE service, DWORD info_level, LPVOID info);

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE info_level, LPBYTE buffer, DWORD size, LPDWORD needed);
BOOL StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv);
BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv);
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL DeleteService(SC_HANDLE service);
BOOL CloseServiceHandle(SC_HANDLE handle);

// In the service's program: runs the service of the table (the first entry,
// or the one named as the started service) on a thread of its own, delivers
// controls on the calling thread, and returns once ServiceMain has returned.
// A program that the manager did not start gets FALSE with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT at once.
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table);
BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* table);
// Outside a running dispatcher: null with ERROR_SERVICE_DOES_NOT_EXIST.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR name, LPHANDLER_FUNCTION handler);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(LPCSTR name, LPHANDLER_FUNCTION handler);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR name, LPHANDLER_FUNCTION_EX handler, LPVOID context);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExA(LPCSTR name, LPHANDLER_FUNCTION_EX handler, LPVOID context);
// A state outside SERVICE_STOPPED..SERVICE_PAUSED gives ERROR_INVALID_DATA.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);

inline constexpr WORD EVENTLOG_SUCCESS = 0x0000;
inline constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
inline constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
inline constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

// A kernel handle (DeregisterEventSource or CloseHandle closes it).
HANDLE RegisterEventSourceW(LPCWSTR server, LPCWSTR source);
HANDLE RegisterEventSourceA(LPCSTR server, LPCSTR source);
// At most 256 strings (ERROR_INVALID_PARAMETER). `user_sid` is ignored.
BOOL ReportEventW(HANDLE source, WORD type, WORD category, DWORD event_id, PVOID user_sid, WORD string_count,
                  DWORD data_size, LPCWSTR* strings, LPVOID data);
BOOL ReportEventA(HANDLE source, WORD type, WORD category, DWORD event_id, PVOID user_sid, WORD string_count,
                  DWORD data_size, LPCSTR* strings, LPVOID data);
BOOL DeregisterEventSource(HANDLE source);
