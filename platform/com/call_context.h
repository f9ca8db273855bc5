#pragma once
// Who a served call comes from, and when a client is gone.
//
// An object that serves clients of other processes (a local server) may
// keep what belongs to each client apart: the call layer tells it, on the
// thread that serves a call, which client made it, and tells every handler
// when a client has ended, so that what the client owned can be given back.
//
// A client is a local process (known by the peer credentials of its
// connection), or one remote-access link (remote_access.h): a link served
// here directly, or one that the surrogate serves and whose calls it passes
// on here, each with the link's identity. A link is known by the process
// that holds it and its number there; only that process can speak for it.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/hresult.h"

namespace quor::com {

struct CallerIdentity {
    enum class Kind { InProcess, Process, RemoteLink } kind = Kind::InProcess;
    DWORD process_id = 0;        // the client process; for a link, the process holding it
    std::uint64_t link_id = 0;   // the link's number in that process
    bool operator==(const CallerIdentity&) const = default;
};

// The client of the call this thread serves; InProcess when it serves none
// from another process (a call within the process, or a thread of its own).
CallerIdentity CurrentCaller();

// A caller for messages: "process 123 (quor-hardware)", "remote-access link 2
// of process 456 (quor-surrogate)", or "this process".
std::string DescribeCaller(const CallerIdentity& caller);

// Whether `caller` is still connected here: false from the moment its
// process's connection (or its link) has ended, before its handlers below
// may have heard of it. A caller in this process always is.
bool ClientConnected(const CallerIdentity& caller);

// Calls `handler` when a client process's last connection has ended (after
// its references were released), or a remote-access link has ended; on a
// thread of the call layer, with no caller. The cookie removes it.
std::uint64_t AddClientEndedHandler(std::function<void(const CallerIdentity&)> handler);
// Once it returns the handler is not running and is not called again
// (unless it is called from the handler itself): so it waits for a handler
// under way, and must not be called holding a lock that the handler takes.
void RemoveClientEndedHandler(std::uint64_t cookie);

}  // namespace quor::com
