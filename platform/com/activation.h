#pragma once
// Apartments and activation.
//
// CoInitializeEx/CoUninitialize are counted per thread. Activation needs an
// initialised thread; a thread that never called CoInitializeEx may still
// activate while any thread of the process is in the multithreaded
// apartment (the implicit multithreaded apartment), else it gets
// CO_E_NOTINITIALIZED.
//
// CoGetClassObject looks, in this order, at the class objects registered in
// this process (CoRegisterClassObject), the system's own classes (the Global
// Interface Table), and, for the in-process contexts, at
// HKCR\CLSID\{clsid}\InprocServer32, whose default value is the server
// library's path: the library is loaded with dlopen, asked through its
// exported DllGetClassObject and kept loaded until CoFreeUnusedLibraries
// finds that its DllCanUnloadNow answers S_OK. Local and remote servers are
// reached through an out-of-process activator that the layer for calls
// across processes installs; without one those contexts find nothing.
// A class found nowhere gives REGDB_E_CLASSNOTREG.
//
// ProgIDs: CLSIDFromProgID reads HKCR\<ProgID>\CLSID, following CurVer when
// a version-independent ProgID has no CLSID of its own; it also takes a
// CLSID in "{...}" form. ProgIDFromCLSID reads HKCR\CLSID\{clsid}\ProgID.
#include "platform/com/unknown.h"

struct IStream;
using LPSTREAM = IStream*;

// CoInitializeEx models.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// Class contexts.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                                    CLSCTX_REMOTE_SERVER;

// CoRegisterClassObject flags.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
inline constexpr DWORD REGCLS_SUSPENDED = 4;
inline constexpr DWORD REGCLS_SURROGATE = 8;

// CoInitializeSecurity levels, as the system passes them.
inline constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_CONNECT = 2;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_PKT = 4;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_INTEGRITY = 5;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_PRIVACY = 6;
inline constexpr DWORD RPC_C_IMP_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_IMP_LEVEL_ANONYMOUS = 1;
inline constexpr DWORD RPC_C_IMP_LEVEL_IDENTIFY = 2;
inline constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
inline constexpr DWORD RPC_C_IMP_LEVEL_DELEGATE = 4;
inline constexpr DWORD EOAC_NONE = 0;

// Where a remote server lives; accepted for the shape of the call.
struct COSERVERINFO {
    DWORD dwReserved1;
    LPWSTR pwszName;
    void* pAuthInfo;
    DWORD dwReserved2;
};

// The entry points of an in-process server library.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using LPFNCANUNLOADNOW = HRESULT (*)();

// S_OK for the first call on a thread, S_FALSE for a further one with the
// same model (each must be matched by CoUninitialize), RPC_E_CHANGED_MODE
// when the thread is in the other model (not counted). `reserved` must be null.
HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
HRESULT CoInitialize(LPVOID reserved);  // the single-threaded apartment
void CoUninitialize();

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID riid, LPVOID* object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, LPVOID* object);

// Unloads every in-process server library whose DllCanUnloadNow says S_OK.
void CoFreeUnusedLibraries();

// Class objects of this process, found before the registry. A single-use
// registration serves one CoGetClassObject and is then no longer found.
// Cookies are generated numbers, never 0.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags, LPDWORD cookie);
HRESULT CoRevokeClassObject(DWORD cookie);  // E_INVALIDARG for an unknown cookie

// E_INVALIDARG for a null text or out-pointer; CO_E_CLASSSTRING when the
// ProgID is not registered or not a ProgID at all.
HRESULT CLSIDFromProgID(LPCOLESTR prog_id, LPCLSID clsid);
// The class's ProgID in task memory (CoTaskMemFree); REGDB_E_CLASSNOTREG when
// the class has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* prog_id);

// Accepted and recorded once per process; a second call gives RPC_E_TOO_LATE.
HRESULT CoInitializeSecurity(void* security_descriptor, LONG auth_services, void* services, void* reserved1,
                             DWORD authentication_level, DWORD impersonation_level, void* auth_list,
                             DWORD capabilities, void* reserved3);

// Within one process a marshalled interface is the pointer itself with a
// reference: the stream carries a handle to it, which
// CoGetInterfaceAndReleaseStream redeems once (and releases the stream).
HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown* object, LPSTREAM* stream);
HRESULT CoGetInterfaceAndReleaseStream(LPSTREAM stream, REFIID riid, LPVOID* object);

namespace quor::com {

// What CoInitializeSecurity recorded, for the layer that checks callers.
struct SecuritySettings {
    bool initialised = false;
    DWORD authentication_level = RPC_C_AUTHN_LEVEL_DEFAULT;
    DWORD impersonation_level = RPC_C_IMP_LEVEL_DEFAULT;
    DWORD capabilities = EOAC_NONE;
};
SecuritySettings security_settings();

// Whether the calling thread is initialised, and in which model
// (COINIT_APARTMENTTHREADED or COINIT_MULTITHREADED).
bool thread_initialised(DWORD* model = nullptr);

// Activation of local and remote servers, installed by the layer for calls
// across processes. It is asked only for those contexts (`context` holds
// nothing else) after the process's own class objects.
using OutOfProcessActivator = HRESULT (*)(REFCLSID clsid, DWORD context, REFIID riid, void** object);
void set_out_of_process_activator(OutOfProcessActivator activator);

// Told of every class object registered for CLSCTX_LOCAL_SERVER, with its
// REGCLS flags and its contexts (and of its revocation, with a null object
// and neither), so that the layer for calls across processes can offer it to
// other processes (and, registered for CLSCTX_REMOTE_SERVER too, to other
// machines).
using LocalClassPublisher = void (*)(REFCLSID clsid, IUnknown* object, DWORD cookie, DWORD flags, DWORD context);
void set_local_class_publisher(LocalClassPublisher publisher);

// The number of in-process server libraries currently loaded by activation.
std::size_t loaded_server_count();

}  // namespace quor::com
