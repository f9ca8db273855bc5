#pragma once
// What the parts of the layer for calls across processes share; callers
// use marshal.h. The runtime holds this process's listening socket, the
// objects it exports, its connections and its proxies.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/call_context.h"
#include "platform/com/com_ptr.h"
#include "platform/com/marshal.h"
#include "platform/com/rpc_channel.h"
#include "platform/com/wire.h"

namespace quor::com::remoting {

using Bytes = std::vector<std::uint8_t>;

// Message kinds, and what a request asks.
// kAck tells the answering process that the references of other processes
// in an answer have been taken over (see References).
enum : std::uint8_t { kRequest = 1, kReply = 2, kRelease = 3, kAck = 4 };
enum : std::uint8_t {
    kOpCall = 1,
    kOpQuery = 2,
    kOpAddRef = 3,
    kOpCreate = 4,
    kOpInvoke = 5,
    kOpNames = 6,
    // The IID of the type information an object's IDispatch answers (stub.cpp).
    kOpTypeInfo = 15,
    // Interfaces without tables (system_remoting.cpp).
    kOpFindPoint = 7,
    kOpAdvise = 8,
    kOpUnadvise = 9,
    kOpPointInterface = 10,
    kOpEnumNext = 11,
    kOpEnumSkip = 12,
    kOpEnumReset = 13,
    kOpEnumClone = 14,
    // IClassFactory::LockServer of a local server's class object (stub.cpp).
    kOpLockServer = 20,
    kOpPointContainer = 30,
    kOpPointConnections = 31,
    kOpContainerPoints = 32,
    // The sender's network link (u64, its peer number there) has ended (call_context.cpp).
    kOpLinkEnded = 40,
};
// Where a request's op is, and the bit of an op that marks a call the
// sender passes on for one of its network links: the link's number (u64)
// ends the message.
inline constexpr std::size_t kRequestOpOffset = 1 + 4 + 8;
inline constexpr std::uint8_t kOpPassedOn = 0x80;
// How a reference is written: what the receiver must do to hold it. The
// two kinds that ask for a reference end with the token of the pin that
// marshalled data holds (0 for none): kRefAddRefUnpin redeems it.
enum : std::uint8_t { kRefNull = 0, kRefCounted = 1, kRefAddRef = 2, kRefAddRefUnpin = 3 };

inline constexpr std::size_t kMaxEndpoint = 256;

// One call to serve, and what answers it when it cannot be served.
struct Call {
    std::function<void()> serve;
    std::function<void()> refuse;
};

// A single-threaded apartment's queue of calls to serve on its thread.
// When the thread ends, its calls are refused. While its thread waits it
// reads the connections itself when it can (it leads the readers), so
// that what comes for it wakes no other thread; it is woken then through
// `wake_fd`, else through `wake`.
struct Apartment {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Call> calls;
    bool ended = false;
    int wake_fd = -1;    // made when the thread first reads the connections
    bool polling = false;  // the thread waits on the connections now
    // The lead of the readers, handed to the thread while it waited for it.
    std::atomic<std::uint64_t> given{0};
    // With `lock` held: wakes the thread however it waits.
    void notify();
};
// The calling thread's apartment when it is single-threaded, else null.
std::shared_ptr<Apartment> current_apartment();
// Runs the queued calls of `apartment`; `held` is its lock, held on entry and exit.
void run_queued(Apartment& apartment, std::unique_lock<std::mutex>& held);
// Runs the call where calls of an object of `apartment` are served: on its
// thread, or on a worker of the multithreaded apartment when null.
void post_call(const std::shared_ptr<Apartment>& apartment, Call call);

class Connection;

// This process's endpoint, listening from the first call on; empty when
// it cannot listen.
std::string own_endpoint();
// Whether `endpoint` names this process.
bool is_own_endpoint(const std::string& endpoint);
// Whether `endpoint`, as another process or a file names it, is a listening
// socket of the machine root's run folder; nothing else is connected to.
bool valid_endpoint(const std::string& endpoint);

// The connection to `endpoint`, made when there is none; null with the
// failure (RPC_S_SERVER_UNAVAILABLE) in `result`.
std::shared_ptr<Connection> connection_to(const std::string& endpoint, HRESULT* result);
DWORD peer_of(const Connection& connection);
std::shared_ptr<Connection> shared_connection(Connection& connection);
// Whether a connection with process `peer` is open.
bool peer_linked(DWORD peer);

// A request under way: the message to send, then its answer.
class Request {
public:
    Request(std::uint64_t oid, std::uint8_t op);
    wire::Writer& out() { return out_; }
    // Sends the request and waits for the answer within the call bound,
    // serving the caller's apartment meanwhile; the answer's HRESULT, with
    // reader() placed after it. An answer starts with the HRESULT and
    // whether the request was served (what it sends back follows) or
    // refused before (nothing follows); a transport failure has no answer.
    HRESULT send(Connection& connection);
    bool served() const { return served_; }
    wire::Reader& reader() { return *reader_; }
    // Once the answer has been read with `references`: lets the answering
    // process drop the proxies it kept for the references it handed on.
    void finish(Connection& connection, const class References& references);

private:
    wire::Writer out_;
    Bytes answer_;
    std::unique_ptr<wire::Reader> reader_;
    bool served_ = false;
};

// Starts the answer of a request that was served.
inline void begin_answer(wire::Writer& out, HRESULT result) {
    out.i32(result);
    out.u8(1);
}
// Sends a message that has no answer.
void send_one_way(Connection& connection, const Bytes& message);

// Writes and reads interface references for messages to or from `peer`
// (0: into a stream, not to a known peer).
//
// A proxy handed on names the object's own process, where the receiver
// takes a reference of its own while it reads. Until then the sender keeps
// its proxy: References keeps what it wrote so; an answer's are kept by the
// connection until the receiver acknowledges it (Request::finish) or goes.
class References final : public wire::ReferenceCodec {
public:
    explicit References(DWORD peer, DWORD flags = MSHLFLAGS_NORMAL) : peer_(peer), flags_(flags) {}
    HRESULT write(wire::Writer& out, IUnknown* object, REFIID iid) override;
    HRESULT read(wire::Reader& in, REFIID iid, IUnknown** object) override;

    // The proxies written, to be kept until the receiver has read them.
    std::vector<CComPtr<IUnknown>> take_handed_on() { return std::move(handed_on_); }
    // Whether a reference read named a third process.
    bool took_over() const { return took_over_; }

private:
    static void write_tail(wire::Writer& out, std::uint8_t kind, std::uint64_t oid, REFIID iid, std::uint64_t pin);
    static HRESULT redeem_own(std::uint64_t oid, REFIID iid, std::uint8_t kind, std::uint64_t pin, IUnknown** object);
    HRESULT write_to_link(wire::Writer& out, IUnknown* object, REFIID iid, const std::string& link);
    HRESULT read_from_link(const std::string& endpoint, std::uint64_t oid, REFIID sent, std::uint8_t kind,
                           REFIID iid, const std::string& link, IUnknown** object);

    DWORD peer_;
    DWORD flags_;
    std::vector<CComPtr<IUnknown>> handed_on_;
    bool took_over_ = false;
};

// ---- network links (remote_access.cpp) --------------------------------------------
//
// A link over TCP is a connection like the others, named "net:..." in place
// of an endpoint and numbered from kFirstNetworkPeer in place of a process
// id (process ids stay below it). Its peer reaches only the objects it was
// handed, and a link that ends is not made again.
inline constexpr DWORD kFirstNetworkPeer = 0x40000000;
inline constexpr char kNetworkPrefix[] = "net:";
inline constexpr char kHomeMark[] = "~";

bool is_network_name(const std::string& endpoint);
// Makes `stream` (authenticated already) a link named `name`; its peer
// number in `peer`. Its reading starts with start_link, once the first
// message, if any, has been dealt with.
std::shared_ptr<Connection> add_network_link(std::unique_ptr<rpc::Stream> stream, const std::string& name,
                                             DWORD* peer);
void start_link(Connection& connection);
// The link's name for a peer number, empty for a process.
std::string network_name_of(DWORD peer);
// Whether a live local server of this machine root registered `clsid` for
// remote activation too (local_server.cpp).
bool offered_for_remote_activation(REFCLSID clsid);

// ---- the stop of serving (stub.cpp) -------------------------------------------

// Held while a worker serves a call or releases references. Once the
// process stops serving, none is admitted, and the stop waits for those
// under way, so that nothing they use is destroyed under them.
class ServingPass {
public:
    ServingPass();
    ~ServingPass();
    ServingPass(const ServingPass&) = delete;
    ServingPass& operator=(const ServingPass&) = delete;
    bool admitted() const { return admitted_; }

private:
    bool admitted_;
};
// Admits no further pass and waits up to `bound` for those given out;
// false when some are still held then.
bool close_serving(std::chrono::milliseconds bound);
bool serving_closed();
// Removes this process's entries from the running object table shared with
// the other processes (running_objects.cpp).
void withdraw_running_objects();

// ---- exports (stub.cpp) --------------------------------------------------------

// Exports `object` as `iid`, charging one reference to `peer`, or, given
// `pin`, a pin of marshalled data, whose token it sets; its object id.
HRESULT export_object(IUnknown* object, REFIID iid, DWORD peer, std::uint64_t* pin, std::uint64_t* oid);
// The object `oid` exports, as `iid`, with a reference; with a `holder`,
// only when that peer holds a reference to it (RPC_E_DISCONNECTED else).
HRESULT exported_interface(std::uint64_t oid, REFIID iid, void** object, DWORD holder = 0);
// Takes one request from `peer`, to be answered through `answer` with the
// proxies to keep until the answer is acknowledged. A call for the
// multithreaded apartment is given back, for the caller to serve; others
// are queued to their apartment or answered at once.
using Answer = std::function<void(const Bytes&, std::vector<CComPtr<IUnknown>>)>;
std::optional<Call> serve_request(Bytes message, DWORD peer, Answer answer);
// The references `peer` holds: `count` fewer of `oid`, or all when it is gone.
void release_references(std::uint64_t oid, DWORD peer, ULONG count);
void forget_peer(DWORD peer);
// Drops the pin of marshalled data that `token` names; false when there is none.
bool unpin(std::uint64_t oid, std::uint64_t token);

// ---- the callers of served calls (call_context.cpp) ------------------------------

// The client of a call from `peer`: the process, a link of this process,
// or the link `forwarded_link` (not 0) that the process passed the call on for.
CallerIdentity caller_of(DWORD peer, std::uint64_t forwarded_link = 0);
// Makes `caller` the calling thread's caller while it lives.
class ServingCall {
public:
    explicit ServingCall(const CallerIdentity& caller);
    ~ServingCall();
    ServingCall(const ServingCall&) = delete;
    ServingCall& operator=(const ServingCall&) = delete;

private:
    std::optional<CallerIdentity> previous_;
};
// A request about to go to `connection`: when this thread serves a call of
// a network link of this process and the request goes to a local process,
// it carries the link's number there, and the link's end is told there.
void pass_on_link(Bytes& request, Connection& connection);
// A request from `peer` with op `op`: false for one that names a passed-on
// link it may not; else `op` is the bare op, `link` the link it names (the
// message without it) or 0.
bool take_passed_on_link(Bytes& message, DWORD peer, std::uint8_t& op, std::uint64_t& link);
// The link `link` of process `peer` has ended.
void passed_on_link_ended(DWORD peer, std::uint64_t link);
// `peer` is gone (its references released): a process, with the links it
// passed calls on for, or a link of this process, whose end is told where
// its calls went. Tells the handlers of AddClientEndedHandler.
void client_gone(DWORD peer);

// ---- proxies (proxy.cpp) ---------------------------------------------------------

// The proxy of object `oid` at `endpoint` as `iid`, with a reference;
// `kind` says whether the sender already charged this process with a
// reference, else one is asked for (and the pin `token` names redeemed).
HRESULT proxy_of(const std::string& endpoint, std::uint64_t oid, REFIID iid, std::uint8_t kind, void** object,
                 std::uint64_t token = 0);
// Where a proxy's object lives; false for an object that is not a proxy.
bool proxy_origin(IUnknown* object, std::string* endpoint, std::uint64_t* oid);

// One parameter of a table's member: an interface pointer is written as the
// interface the table names, everything else as a VARIANT of the type it
// names (a null SAFEARRAY as an array without dimensions). Reading checks
// that what arrived is of that type.
HRESULT write_param(wire::Writer& out, const ParamInfo& param, const VARIANT& value, References& references);
HRESULT read_param(wire::Reader& in, const ParamInfo& param, VARIANT* value, References& references);

// ---- interfaces without tables (system_remoting.cpp) ------------------------------

// Whether `iid` is one of the interfaces that travel without a table.
bool is_system_interface(REFIID iid);
// The local stand-in of such an interface of the object behind `manager`
// (a proxy manager), which holds the manager.
HRESULT system_proxy(IUnknown* manager, REFIID iid, void** object);
// Serves one of their operations on `identity`.
HRESULT serve_system_op(std::uint8_t op, IUnknown* identity, wire::Reader& in, wire::Writer& out,
                        References& references);

// Error information across the wire.
void write_error_info(wire::Writer& out);
void read_error_info(wire::Reader& in);

}  // namespace quor::com::remoting
