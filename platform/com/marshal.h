#pragma once
// Calls across processes. An interface pointer handed to another process
// (as an argument, a result, or marshalled into a stream) reaches it as a
// proxy whose vtable is derived from the interface's table
// (marshal_table.h); its calls travel over the channel (rpc_channel.h) to
// the exporting process, where the object is called through the same table.
//
// What travels: integers, floating point, VARIANT_BOOL, CY, BSTR (a null
// BSTR stays null), VARIANT, SAFEARRAY and interface pointers (by
// reference: the receiver gets a proxy of its own, or the object itself when
// it comes home). An [in, out] pointer (a pointer that is not the last
// parameter of a method or get) is sent and sent back, so a caller sets it
// before the call as COM asks; a BSTR, VARIANT or SAFEARRAY it held is
// freed when the new value arrives. A null out-pointer fails in the proxy
// with E_POINTER: the object never receives one. A failing call brings its
// error information (IErrorInfo) along.
//
// IDispatch travels as itself: GetIDsOfNames and Invoke are carried (with
// VT_BYREF arguments written back); the type information of a dual
// interface's proxy is made here from its table (other proxies have none).
//
// References: the exporting process keeps each object alive while any
// process holds a proxy of it; the references of a process are released
// when its last connection ends, so a client that dies leaves nothing held.
// CoDisconnectObject ends an object's export: its clients then get
// RPC_E_DISCONNECTED. A process that died gives RPC_S_SERVER_UNAVAILABLE
// (nothing to connect to) or RPC_S_CALL_FAILED (gone during the call), as
// HRESULTs, at once; a call that the server does not answer within the call
// bound gives RPC_S_CALL_FAILED too.
//
// Apartments: a call on an object exported from a single-threaded
// apartment is served on that thread, when it waits in an outgoing call of
// its own or serves its apartment (serve_apartment); other objects are
// served on worker threads of the multithreaded apartment. When the
// thread of a single-threaded apartment ends, calls for its objects are
// refused with RPC_E_DISCONNECTED.
//
// Both processes must know each interface that travels (marshal_table.h).
// A local server registers its class object and serves until it is done
// (local_server.cpp tells how activation finds and starts it):
//
//     CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
//     CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
//     serve_apartment(last_object_gone, INFINITE);  // a multithreaded server just waits
//     CoRevokeClassObject(cookie);
//
// A proxy passed on to a third process names the object's own process,
// from which the receiver takes a reference of its own while it reads the
// message; the sender keeps its proxy until then, so the object stays
// alive even when the sender lets go of it at once.
#include <cstdint>
#include <vector>

#include "platform/com/imarshal.h"
#include "platform/com/marshal_table.h"
#include "platform/com/stream.h"

struct IMoniker;

// Writes a reference to `object` as `riid` into the stream. NORMAL data is
// redeemed once by CoUnmarshalInterface; TABLESTRONG data any number of
// times, and keeps the object exported until CoReleaseMarshalData.
HRESULT CoMarshalInterface(IStream* stream, REFIID riid, IUnknown* object, DWORD destination, void* reserved,
                           DWORD flags);
HRESULT CoUnmarshalInterface(IStream* stream, REFIID riid, void** object);
HRESULT CoReleaseMarshalData(IStream* stream);
// S_OK also for an object that was never exported.
HRESULT CoDisconnectObject(IUnknown* object, DWORD reserved);

namespace quor::com {

// The bytes that CoMarshalInterface writes, for callers that keep them
// elsewhere (a file in the run folder, say).
HRESULT marshal_to_bytes(IUnknown* object, REFIID riid, DWORD flags, std::vector<std::uint8_t>& bytes);
HRESULT unmarshal_from_bytes(const std::vector<std::uint8_t>& bytes, REFIID riid, void** object);
HRESULT release_marshal_bytes(const std::vector<std::uint8_t>& bytes);

// How long a caller waits for the answer of a call (default 120 s).
void set_call_bound(DWORD milliseconds);
// How long a frame that a peer has begun to send may take to arrive whole
// before its connection is closed (default kFrameBound, 10 s).
void set_frame_bound(DWORD milliseconds);

// Serves the calls that reach the calling single-threaded apartment until
// `done` is signalled or `milliseconds` pass (INFINITE: no bound); WAIT_OBJECT_0
// or WAIT_TIMEOUT.
DWORD serve_apartment(HANDLE done, DWORD milliseconds);

// Puts the running object table shared by the processes of the machine
// root in place of this process's own (which keeps answering for this
// process's entries): an object registered in one process is then found
// by the display name of its moniker in the others. S_FALSE when it is
// already shared.
HRESULT share_running_object_table();
// The process whose entry in the shared table `name` is (this one's own id
// for its own), 0 when none is or the table is not shared.
DWORD running_object_process(IMoniker* name);
// Removes the entries of other processes under `name` from the shared
// table, so that this process may register its own: each of those
// processes revokes its entry the next time it looks at the table.
// E_UNEXPECTED when the table is not shared.
HRESULT take_over_running_object(IMoniker* name);

// The number of objects this process exports, for tests and idle checks.
std::size_t exported_object_count();

}  // namespace quor::com
