/*
 * Builds the stack of socket, protocol-id, session and session-command layers, wires their handler
 * tables together and runs the session with the module over it. Open creates and wires the layers,
 * probes the module and then opens the session; Close and the destructor undo this in reverse.
 * Sends pass through SendThrough under send_lock_, which also settles whether the module still
 * answers. Received data arrives in Receive and goes to a handler or to the observers. Layers and
 * wiring rows carry use counts, so each create or connect needs its matching destroy or
 * disconnect.
 */
#include "instruments/transport/link/qo_connection.h"

#include <arpa/inet.h>

#include <cstring>

#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/pass_on.h"
#include "instruments/transport/link/protocol_id.h"
#include "instruments/transport/link/qo_connection_buffer.h"
#include "instruments/transport/link/qo_socket_dorvik.h"
#include "instruments/transport/link/qo_socket_udp.h"
#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/wire.h"
#include "platform/win/system_info.h"

using namespace quor::link;

namespace {

// The position in this table is also the index into uses_. Layers are created and destroyed in
// this same order, the socket first.
constexpr std::uint8_t kBits[QoConnection::kMaskBits] = {
    QoConnection::kSocketLayer,          QoConnection::kProtocolIdLayer, QoConnection::kSessionLayer,
    QoConnection::kSessionCommandLayer,  QoConnection::kReservedLayer,   QoConnection::kConnectionLayer,
};
// These two live from the constructor to the destructor, apart from the layers that Open builds,
// so the code may use session_layer_ and session_command_ without an open link.
constexpr std::uint8_t kCommandLayers = QoConnection::kSessionLayer | QoConnection::kSessionCommandLayer;  // 12
constexpr std::uint8_t kBuiltLayers = QoConnection::kSocketLayer | QoConnection::kProtocolIdLayer |
                                      QoConnection::kReservedLayer | QoConnection::kConnectionLayer;  // 99
constexpr std::uint8_t kWiredLayers = kBuiltLayers | kCommandLayers;  // 111

// holder.list `list` key (`key`,0,0) <- source.list `sourceList` key (`sourceKey`,0,0), with the
// source as context; made when both layers exist, marking the source's bit in the holder's wiring.
struct Wiring {
    std::uint8_t holder;
    std::uint32_t list;
    std::uint32_t key;
    std::uint8_t source;
    std::uint32_t sourceList;
    std::uint32_t sourceKey;
};
constexpr std::uint8_t S = QoConnection::kSocketLayer;
constexpr std::uint8_t P = QoConnection::kProtocolIdLayer;
constexpr std::uint8_t L = QoConnection::kSessionLayer;
constexpr std::uint8_t C = QoConnection::kSessionCommandLayer;
constexpr std::uint8_t Q = QoConnection::kConnectionLayer;
// The rows chain up. Downwards, list 1 of Q takes an entry of L, list 1 of L one of P, and list 1
// of P that of S. Upwards, list 2 of S leads to P, whose list 2 picks L or C by protocol id, and
// list 2 of L leads to Q. A new row also needs its source to have registered the named list 3 or 4
// entry beforehand.
constexpr Wiring kWiring[] = {
    {S, 2, 0, P, 4, 0},
    {P, 1, 0, S, 3, 0},
    {P, 2, kDataProtocol, L, 4, 0},
    {P, 2, kAcknowledgedProtocol, L, 4, 0},
    {P, 2, kCommandProtocol, C, 4, 0},
    {L, 1, kDataProtocol, P, 3, kDataProtocol},
    {L, 1, kAcknowledgedProtocol, P, 3, kAcknowledgedProtocol},
    {C, 1, 0, P, 3, kCommandProtocol},
    {L, 2, 0, Q, 4, 0},
    {Q, 1, kDataProtocol, L, 3, kDataProtocol},
    {Q, 1, kAcknowledgedProtocol, L, 3, kAcknowledgedProtocol},
};
// wiring_ is indexed by the row number of this table.
static_assert(std::size(kWiring) <= QoConnection::kWiringRecords);

std::uint8_t SendThunk(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<QoConnection*>(context)->Send(data, length);
}

std::uint8_t ReceiveThunk(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<QoConnection*>(context)->Receive(data, length);
}

void CopyText(char (&field)[QoConnection::kTextSize], const char* text) {
    // Null leaves the field as it was; an empty text clears it.
    if (!text) return;
    std::strncpy(field, text, sizeof field - 1);
    // strncpy writes no terminator when the text fills the space, so a longer text is cut to
    // kTextSize - 1 characters.
    field[sizeof field - 1] = '\0';
}

// The header bytes of each layer bit: socket 0, protocol id 4, session 12, session command 0.
std::uint32_t HeaderSize(std::uint8_t bit) {
    return bit == QoConnection::kProtocolIdLayer ? kProtocolIdHeaderSize
           : bit == QoConnection::kSessionLayer  ? kSessionHeaderSize
                                                 : 0;
}

}  // namespace

QoConnection::QoConnection() {
    // In and out: the call takes the room in the buffer here and writes back the length.
    DWORD size = kTextSize;
    if (!GetComputerNameA(computer_name_, &size)) computer_name_[0] = '\0';
    // Both entries must be there before ConnectLayers runs, which copies the list 4 entry into the
    // session layer's table.
    CLinkCallback::Register(SendThunk, this, 3, 0, 0, 0);
    CLinkCallback::Register(ReceiveThunk, this, 4, 0, 0, 0);
    CreateLayersByMask(kCommandLayers);
}

QoConnection::~QoConnection() {
    // Logout comes first because closing the session still needs the wired layers and the socket
    // below them; the session layers go last because Logout and TearDown use them.
    Logout();
    TearDown();
    DestroyLayersByMask(kCommandLayers);
    CLinkCallback::Unregister(kEveryEntry);
}

// Only stores the values. They take effect when CreateLayer next makes a socket, so a change while
// the layers are built leaves the present socket as it is.
void QoConnection::SetTransport(std::uint32_t kind, const char* address, std::uint16_t port) {
    transport_ = kind;
    CopyText(address_, address);
    port_ = port;
}

void QoConnection::SetModuleName(const char* name) { CopyText(module_name_, name); }
void QoConnection::SetUserName(const char* name) { CopyText(user_name_, name); }
void QoConnection::SetPassword(const char* password) { CopyText(password_, password); }

void QoConnection::SetClock(CModelClock* clock) {
    // Null selects the system clock, so clock_ can be dereferenced after this call. A platform
    // socket gets the clock only when it is created.
    clock_ = clock ? clock : &CModelClock::System();
    session_layer_->SetClock(clock_);
    session_command_->SetClock(clock_);
}

// The bit must be one of kBits: the search has no other end.
QoConnection::LayerUse& QoConnection::UseOf(std::uint8_t bit) {
    std::size_t index = 0;
    while (kBits[index] != bit) ++index;
    return uses_[index];
}

CLinkCallback* QoConnection::GetLayer(std::uint8_t bit) const {
    switch (bit) {
        case kSocketLayer: return socket_.get();
        case kProtocolIdLayer: return protocol_id_.get();
        case kSessionLayer: return session_layer_.get();
        case kSessionCommandLayer: return session_command_.get();
        // The connection is a layer in its own wiring, as holder and as source. The reserved layer
        // has no object and falls to the default.
        case kConnectionLayer: return const_cast<QoConnection*>(this);
        default: return nullptr;
    }
}

// May leave the layer null, as for a bad address or a platform transport that does not open. The
// callers go on and count the use all the same, so that the later destroy balances.
void QoConnection::CreateLayer(std::uint8_t bit) {
    switch (bit) {
        case kSocketLayer: {
            in_addr address{};
            if (transport_ == kPlatformTransport) {
                socket_ = std::make_unique<CQoSocketDorvik>(&pool_, location_[0], location_[1], location_[2],
                                                            location_[3], clock_);
                // Without the transport there is no socket layer to carry anything.
                if (!socket_->Open()) socket_.reset();
                break;
            }
            if (transport_ != kUdpTransport) break;
            if (::inet_pton(AF_INET, address_, &address) != 1) {
                TraceError("QoConnection: \"%s\" is no IPv4 address", address_);
                break;
            }
            socket_ = std::make_unique<CQoSocketUDP>(&pool_, address.s_addr, port_);
            // The result is not needed here: the socket is kept either way, and ProbeModule
            // reports kProbeNoSocket when it has no channel.
            socket_->Open();
            break;
        }
        case kProtocolIdLayer: protocol_id_ = std::make_unique<CProtocolId>(&pool_); break;
        case kSessionLayer:
            session_layer_ = std::make_unique<CSessionLayer>(&pool_);
            session_layer_->SetClock(clock_);
            break;
        case kSessionCommandLayer:
            session_command_ = std::make_unique<CSessionCommand>(&pool_);
            session_command_->SetClock(clock_);
            break;
        default: break;
    }
    // Published only once the layer is complete; the release order pairs with the acquire in
    // GetHeaderSpace. A layer that could not be made never gets its bit.
    if (GetLayer(bit)) present_.fetch_or(bit, std::memory_order_release);
}

void QoConnection::DestroyLayer(std::uint8_t bit) {
    // Withdrawn before the object goes, so that a reader of present_ stops counting on the layer
    // first.
    present_.fetch_and(static_cast<std::uint8_t>(~bit), std::memory_order_release);
    switch (bit) {
        case kSocketLayer: socket_.reset(); break;
        case kProtocolIdLayer: protocol_id_.reset(); break;
        case kSessionLayer: session_layer_.reset(); break;
        case kSessionCommandLayer: session_command_.reset(); break;
        default: break;
    }
}

void QoConnection::CreateLayersByMask(std::uint8_t mask) {
    for (const std::uint8_t bit : kBits) {
        if (!(mask & bit)) continue;
        LayerUse& use = UseOf(bit);
        // Only the first use creates the layer; a further one just raises the count. The wiring
        // mask starts empty, as a new layer's table holds nothing from other layers yet.
        if (use.count == 0) {
            CreateLayer(bit);
            use.wiring = 0;
        }
        ++use.count;
    }
}

void QoConnection::DestroyLayersByMask(std::uint8_t mask) {
    for (const std::uint8_t bit : kBits) {
        LayerUse& use = UseOf(bit);
        if (!(mask & bit) || use.count == 0) continue;
        if (use.count == 1) {
            // use.wiring names the sources this layer holds handlers from, and together with its
            // own bit it selects those rows. After TearDown's own DisconnectLayers their counts
            // are 0 already and nothing is left to undo.
            DisconnectLayers(static_cast<std::uint8_t>(use.wiring | bit));
            DestroyLayer(bit);
        }
        --use.count;
    }
}

void QoConnection::ConnectLayers(std::uint8_t mask) {
    // Tells both session layers how many header bytes the layer below them puts in front of a
    // packet.
    for (CBaseNetStack* layer : {static_cast<CBaseNetStack*>(session_command_.get()),
                                 static_cast<CBaseNetStack*>(session_layer_.get())})
        if (layer && protocol_id_) layer->m_lowerHeaderSpace = protocol_id_->m_headerSize;
    for (std::size_t row = 0; row < std::size(kWiring); ++row) {
        const Wiring& wiring = kWiring[row];
        // A row is touched only when the mask holds both of its ends. With kWiredLayers that is
        // the case for each row.
        if ((mask & (wiring.holder | wiring.source)) != (wiring.holder | wiring.source)) continue;
        CLinkCallback* holder = GetLayer(wiring.holder);
        CLinkCallback* source = GetLayer(wiring.source);
        WiringRecord& record = wiring_[row];
        // Both layers must exist, and only the first connect registers. Without a platform or UDP
        // socket, the rows with S are counted but keep a cookie of 0.
        if (holder && source && record.count == 0) {
            const auto* entry = source->FindEntry(wiring.sourceList, wiring.sourceKey, 0, 0);
            // The source's handler and context are copied into the holder's table, so later calls
            // go straight to the source. The copy must be removed before the source is destroyed.
            if (entry) record.cookie = holder->Register(entry->handler, entry->context, wiring.list, wiring.key, 0, 0);
            if (record.cookie) UseOf(wiring.holder).wiring |= wiring.source;
        }
        // Raised even when nothing was registered, so that DisconnectLayers finds the same number
        // of uses.
        ++record.count;
    }
}

void QoConnection::DisconnectLayers(std::uint8_t mask) {
    for (std::size_t row = 0; row < std::size(kWiring); ++row) {
        const Wiring& wiring = kWiring[row];
        WiringRecord& record = wiring_[row];
        if ((mask & (wiring.holder | wiring.source)) != (wiring.holder | wiring.source) || record.count == 0)
            continue;
        // The handler stays until the last use ends. A cookie of 0 means that nothing was
        // registered, and then there is nothing to remove.
        if (record.count == 1) {
            if (CLinkCallback* holder = GetLayer(wiring.holder); holder && record.cookie)
                holder->Unregister(record.cookie);
            record.cookie = 0;
            UseOf(wiring.holder).wiring &= static_cast<std::uint16_t>(~wiring.source);
        }
        --record.count;
    }
}

void QoConnection::CreateLayers() {
    // A second Open after a silent module finds the layers still in place and builds nothing
    // twice.
    if (layers_built_) return;
    CreateLayersByMask(kBuiltLayers);
    // An optional hook that runs when the layers exist but their tables are not yet connected.
    if (before_wiring_) before_wiring_();
    ConnectLayers(kWiredLayers);
    // The socket's receive thread runs from its open, but passes nothing on
    // until the socket is enabled: only once the layers' tables it walks are
    // written.
    if (socket_ && socket_->Channel()) socket_->SetEnabled(true);
    layers_built_ = true;
}

// The receive thread ends before the tables it walks are unwired.
void QoConnection::TearDown() {
    if (!layers_built_) return;
    if (socket_) socket_->Close();
    // Unwired while the layers still exist, since the cookies belong to their tables. The two
    // session layers survive this and are wired again at the next CreateLayers.
    DisconnectLayers(kWiredLayers);
    DestroyLayersByMask(kBuiltLayers);
    layers_built_ = false;
}

void QoConnection::Logout() {
    if (!session_) return;
    // The session layer lets go of the session before the command layer closes it, so it holds no
    // pointer to a session that has ended.
    session_layer_->SetSession(nullptr);
    session_command_->CloseSession(user_name_, password_);
    session_ = nullptr;
}

int QoConnection::ProbeModule() {
    if (!socket_ || !socket_->Channel()) return kProbeNoSocket;
    // The socket's real type decides, and the platform socket does its own waiting for the module.
    if (auto* platform = dynamic_cast<CQoSocketDorvik*>(socket_.get()))
        return platform->WaitForModule(kModuleReadyWait) ? kProbeAnswered : kProbeSilent;
    if (transport_ != kUdpTransport) return transport_ == kNoTransport ? kProbeAnswered : kProbeSilent;
    // Made at the first probe and kept for later ones; one that is already set is used as it is.
    if (!echo_) echo_ = MakeSystemEchoNetwork();
    in_addr address{};
    ::inet_pton(AF_INET, address_, &address);
    return Probe(*echo_, address.s_addr, *clock_);
}

// The order matters: the probe needs the built socket, and the session needs a module that
// answers. A silent or failed probe leaves the layers built, so the next Open can probe again,
// while a refused session tears them down.
int QoConnection::Open() {
    if (!ValidLoginText(user_name_) || !ValidLoginText(password_)) {
        TraceError("QoConnection::Open: the login word must have 1 to %zu characters",
                   CSessionCommand::kMaximumPassword);
        return kRefused;
    }
    CreateLayers();
    // Set anew by each Open, because SendThrough clears it for good when a platform send fails.
    link_alive_ = true;
    const int probe = ProbeModule();
    if (probe == kProbeSilent) return kModuleSilent;
    if (probe != kProbeAnswered) return kProbeFailed;
    if (!OpenSession()) {
        TearDown();
        return kRefused;
    }
    Heard();
    return kOpened;
}

bool QoConnection::OpenSession() {
    OpenRequest request;
    request.userName = user_name_;
    request.password = password_;
    request.computerName = computer_name_;
    request.moduleName = module_name_;
    request.byteA = open_bytes_[0];
    request.byteB = open_bytes_[1];
    request.clientKind = client_kind_;
    request.openFlag = open_flag_;
    request.openParameter = open_parameter_;
    std::uint8_t status = 0;
    session_ = session_command_->OpenSession(request, status);
    // Also set when the open was refused: the session layer then holds null, in step with
    // session_.
    session_layer_->SetSession(session_);
    if (!session_) return false;
    // Needs an open session, hence after the null check. The values come from the session layer,
    // so both layers work with the same acknowledgement mode, retries and timeout.
    session_command_->SetSessionParameters(session_layer_->m_ackMode, session_layer_->m_retryCount,
                                           session_layer_->m_ackTimeout);
    return true;
}

// The module counts otherwise than the host: the session is forgotten here
// and opened anew, which starts both ends at 0 again, as for a module that
// was lost and came back. Under the send lock.
void QoConnection::Resynchronise() {
    TraceError("QoConnection: the module's sequence numbers are out of step, the session is opened anew");
    ForgetSession();
    // If this fails, session_ stays null and SendThrough, which called here, gives the buffer back
    // and returns 0.
    if (!OpenSession()) TraceError("QoConnection: the module did not open a new session");
}

// Drops the session through ReleaseSession, without the user name and password that Logout passes
// to CloseSession.
void QoConnection::ForgetSession() {
    session_layer_->SetSession(nullptr);
    session_command_->ReleaseSession();
    session_ = nullptr;
}

int QoConnection::Close(bool logout) {
    // Waits for a send in progress, so the layers are not taken down underneath it.
    std::lock_guard<std::recursive_mutex> hold(send_lock_);
    if (session_ && logout) {
        Logout();
    } else if (session_) {
        ForgetSession();
    }
    TearDown();
    return 0;
}

// Read from the layers the open has published, never from the layers
// themselves, which an open or a close on another thread replaces.
std::uint32_t QoConnection::GetHeaderSpace(std::uint8_t layerMask) const {
    const std::uint8_t present = present_.load(std::memory_order_acquire);
    // Starts from a whole buffer and takes off each chosen layer's header. With the protocol-id
    // and session layers that is 4 and 12, so 16 bytes less than kBufferSize.
    std::uint32_t room = kBufferSize;
    for (const std::uint8_t bit : {kSocketLayer, kProtocolIdLayer, kSessionLayer, kSessionCommandLayer}) {
        if (!(layerMask & bit)) continue;
        // A chosen layer that is not there gives 0, which AllocateBuffer turns into null.
        if (!(present & bit)) return 0;
        room -= HeaderSize(bit);
    }
    return room;
}

std::uint8_t* QoConnection::AllocateBuffer(std::uint32_t& room, std::uint8_t layerMask) {
    room = GetHeaderSpace(layerMask);
    // Decided before a block is taken, so there is nothing to give back.
    if (room == 0) return nullptr;
    std::uint8_t* block = pool_.Allocate();
    // The payload starts behind the room for the headers, 16 bytes into the block in the case
    // above. With the pool empty the result is null although room is not 0, so a caller must test
    // the pointer.
    return block ? block + (kBufferSize - room) : nullptr;
}

void QoConnection::ReleaseBuffer(std::uint8_t* payload) {
    // The payload pointer will do, since the pool finds the block from an address inside it.
    if (!pool_.Release(payload)) TraceError("QoConnection::ReleaseBuffer(): not a buffer in use, ignored");
}

std::uint8_t QoConnection::SendThrough(std::uint8_t protocolId, std::uint8_t* data, std::uint32_t length) {
    const std::uint8_t* block = pool_.BlockOf(data);
    // The length word can also carry the acknowledged flag, which must not count as bytes.
    const std::uint32_t payload = length & CSessionLayer::kLengthMask;
    // The payload needs at least 16 bytes of its block in front of it, where the lower layers
    // write their headers, and may end exactly at the block's end but not beyond.
    if (!block || data < block + kProtocolIdHeaderSize + kSessionHeaderSize || data + payload > block + kBufferSize) {
        TraceError("QoConnection: %u bytes do not fit the buffer's block, not sent", payload);
        // The buffer is given up on failure too, so the caller must not release it again. An
        // address outside the pool has no block to give back.
        if (block) ReleaseBuffer(data);
        return 0;
    }
    const bool acknowledged = protocolId == kAcknowledgedProtocol;
    std::uint8_t sent = 0;
    bool lost = false;
    {
        std::lock_guard<std::recursive_mutex> hold(send_lock_);
        // Done before the packet goes out, so that it is sent in the new session with sequence
        // numbers both ends agree on.
        if (session_ && session_layer_->TakeResynchronisation()) Resynchronise();
        // The heard count has moved since the loss was noted, so an acknowledgement came in late
        // and the module counts as answering again before this send is judged.
        if (session_ && !answering_ && session_layer_->m_heard != heard_when_lost_) Heard();
        // A send that would wait for a module that answers nothing fails
        // at once, so that no caller queues behind the lock for the
        // module's three waits after another's.
        if (!link_alive_ || !session_ || (acknowledged && !answering_)) {
            // Unacknowledged data gets here only without a link or a session; a module that does
            // not answer stops acknowledged sends alone.
            ReleaseBuffer(data);
            return 0;
        }
        // Both counts are taken before the send: a change in the first tells whether this very
        // send went unanswered, and the second marks what had been heard by then.
        const std::uint32_t unanswered = session_layer_->m_unanswered;
        const std::uint32_t heard = session_layer_->m_heard;
        sent = PassOn(*this, pool_, 1, protocolId, data, length);
        if (!sent && transport_ == kPlatformTransport && link_alive_) {
            // Until the next Open nothing more is sent; said once.
            TraceError("QoConnection: a send over the platform transport failed, the link is taken as dead");
            link_alive_ = false;
        }
        // A send can also fail for other reasons, so the unanswered count must have moved as well.
        // The exchange comes last and lets only the first loss through, so the observers hear of
        // it once.
        lost = !sent && session_layer_->m_unanswered != unanswered && answering_.exchange(false);
        // A late acknowledgement of this send counts as hearing the module.
        if (lost) heard_when_lost_ = heard;
    }
    if (lost) {
        TraceError("QoConnection: the module acknowledged no transmission, it is taken as not answering");
        // Told after the lock is released, so that other senders do not wait for the observers.
        QoModuleAnswering change(false);
        answering_changes_.Notify(&change, 0xFF);
    }
    return sent;
}

void QoConnection::Heard() {
    // Called for each received packet, so the usual case ends here. The exchange lets just one of
    // several threads report the change.
    if (answering_.exchange(true)) return;
    TraceWarning("QoConnection: the module answers again");
    QoModuleAnswering change(true);
    answering_changes_.Notify(&change, 0xFF);
}

std::uint8_t QoConnection::SendAcknowledged(std::uint8_t* payload, std::uint32_t length) {
    // Bits above the length in the caller's value are cleared before the flag is set.
    return SendThrough(kAcknowledgedProtocol, payload, (length & CSessionLayer::kLengthMask) | CSessionLayer::kAcknowledged);
}

// Also the list 3 handler behind SendThunk. The length goes on as given.
std::uint8_t QoConnection::Send(std::uint8_t* data, std::uint32_t length) {
    return SendThrough(kDataProtocol, data, length);
}

std::uint8_t QoConnection::Receive(std::uint8_t* data, std::uint32_t length) {
    if (!data) return 0;
    // Counted before the packet is checked, so even an empty one shows that the module is there.
    Heard();
    if (length == 0 || !protocol_id_ || !session_layer_) {
        ReleaseBuffer(data);
        return 0;
    }
    // The headers still lie in front of the payload: 16 bytes back is the start of the protocol-id
    // header and its byte 1 is the id, so this reads data[-15].
    const std::uint8_t protocolId = data[-static_cast<std::ptrdiff_t>(kSessionHeaderSize + kProtocolIdHeaderSize) + 1];
    if (protocolId == kDataProtocol) return PassOn(*this, pool_, 2, 0, data, length);
    // Acknowledged data is meant for observers, so without one it is given back and reported as
    // not taken.
    if (protocolId != kAcknowledgedProtocol || !GetObserverMask()) {
        ReleaseBuffer(data);
        return 0;
    }
    QoConnectionBuffer buffer(data, length);
    Notify(&buffer, 0xFF);
    return 1;
}
