#pragma once
// Remote access: clients on other machines create objects of classes that a
// surrogate hosts here, over TCP, as remote activation does. It is off
// unless the machine's settings turn it on, listens on loopback unless they
// name another address, and every client must prove that it knows the
// machine's shared secret before anything else happens.
//
// Settings (HKLM\SOFTWARE\QUOR\COM\RemoteAccess):
//   Enabled     DWORD, 0 (off) unless set to 1
//   Address     the numeric address to listen on, "127.0.0.1" by default
//   Port        DWORD, 4135 by default (0: any free port)
//   SecretFile  the secret's file (a Windows path in the machine root),
//               "C:\Quor\Remote\RemoteAccess.key" by default
// The secret file must be a regular file of this user that nobody else may
// read or write, of 16 to 1024 bytes (a trailing line end is not part of
// it). The secret is never logged, shown or sent: every link is TLS 1.3
// keyed by it (tls_link.h), so both ends prove it and every call is
// encrypted and authenticated. A handshake must finish within a short
// bound (2 s); when all the slots of handshakes under way are taken, the
// oldest of the address holding the most is closed for a newcomer, whose
// client then hears that the server is busy.
//
// Only two kinds of classes are offered: those whose AppID has a
// DllSurrogate value, whose objects are created in the serving process (the
// surrogate) and run as its user, and those that a running local server
// registered for CLSCTX_REMOTE_SERVER, whose objects the serving process
// asks that server for and passes on. Refused attempts are written to the
// event log with the peer's address and the reason, never the secret; a
// few per address in a while, with a count of those left out.
//
// A client reaches such a class with CoCreateInstanceEx, CLSCTX_REMOTE_SERVER
// and a COSERVERINFO naming "host" or "host:port" ("[v6 address]:port"),
// whose COAUTHIDENTITY carries the secret as its password. Each activation
// is one TCP link; its calls and the events back travel over it.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/activation.h"

inline constexpr ULONG SEC_WINNT_AUTH_IDENTITY_ANSI = 1;
inline constexpr ULONG SEC_WINNT_AUTH_IDENTITY_UNICODE = 2;

// Who the client is; the password is the shared secret (UTF-16, its length
// in units).
struct COAUTHIDENTITY {
    OLECHAR* User;
    ULONG UserLength;
    OLECHAR* Domain;
    ULONG DomainLength;
    OLECHAR* Password;
    ULONG PasswordLength;
    ULONG Flags;
};

struct COAUTHINFO {
    DWORD dwAuthnSvc;
    DWORD dwAuthzSvc;
    LPWSTR pwszServerPrincName;
    DWORD dwAuthnLevel;
    DWORD dwImpersonationLevel;
    COAUTHIDENTITY* pAuthIdentityData;
    DWORD dwCapabilities;
};

struct MULTI_QI {
    const IID* pIID;
    IUnknown* pItf;
    HRESULT hr;
};

// Creates one object and asks it for each interface of `results`: S_OK when
// all were given, CO_S_NOTALLINTERFACES when some, E_NOINTERFACE when none.
// With CLSCTX_REMOTE_SERVER and a server name the object is created on that
// machine; E_ACCESSDENIED when it refuses the secret or the class.
HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results);

namespace quor::com {

struct RemoteAccessSettings {
    bool enabled = false;
    std::string address = "127.0.0.1";
    WORD port = 4135;
    std::string secret_file = "C:\\Quor\\Remote\\RemoteAccess.key";
    // Not settings of the machine: how long a peer has to finish the
    // handshake, and the window of the event log's refusals per address.
    DWORD handshake_ms = 2000;
    DWORD log_window_ms = 60000;
};
RemoteAccessSettings remote_access_settings();

// CoCreateInstanceEx of one object of `clsid` at `server` ("host[:port]"),
// proving `secret` (none when empty), as `riid`.
HRESULT create_remote_instance(std::string_view server, std::string_view secret, REFCLSID clsid, REFIID riid,
                               void** object);

// The secret in `path`, checked as above; E_ACCESSDENIED for a file others
// may read or that is not this user's, HRESULT_FROM_WIN32(ERROR_INVALID_DATA)
// for one too short or too long, HRESULT_FROM_WIN32(ERROR_STOPPED_ON_SYMLINK)
// for a symbolic link (never followed), the open's error else.
HRESULT read_secret_file(const std::filesystem::path& path, std::string* secret);

// Why read_secret_file refused `path` with `checked`, for a message, ending
// with the code: "group or others may read it (mode 0644); fix it with
// chmod 600 PATH (0x80070005)". A permission is looked at again here.
std::string secret_file_fault(const std::filesystem::path& path, HRESULT checked);

// The listener of remote access: serves until Stop (or destruction).
class RemoteAccessServer {
public:
    RemoteAccessServer();
    ~RemoteAccessServer();
    RemoteAccessServer(const RemoteAccessServer&) = delete;
    RemoteAccessServer& operator=(const RemoteAccessServer&) = delete;

    // Listens as `settings` say (port 0: any free port), with the secret of
    // its file; the secret's or the listener's failure.
    HRESULT Start(const RemoteAccessSettings& settings);
    void Stop();
    // The port it listens on.
    WORD Port() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quor::com
