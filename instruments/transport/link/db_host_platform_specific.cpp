#include "instruments/transport/link/db_host_platform_specific.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/link/qo_connection_buffer.h"
#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/runtime/trace.h"

namespace {
// Socket, protocol identifier and session layer.
constexpr std::uint8_t kDatabaseLayers = 7;
}  // namespace

DbHostPlatformSpecific::DbHostPlatformSpecific(QoConnection* connection) : connection_(connection) {
    connection_->Register(this, 0x04);
}

DbHostPlatformSpecific::~DbHostPlatformSpecific() { connection_->Unregister(this); }

// An empty pool is waited on for as long as the link waits for an
// acknowledgement: the blocks come back as the sends in flight end and the
// received messages are handled.
std::uint8_t* DbHostPlatformSpecific::AllocatePayload(std::uint32_t& room) {
    std::uint8_t* payload = connection_->AllocateBuffer(room, kDatabaseLayers);
    if (payload || room == 0) return payload;
    const CSessionLayer* session = connection_->GetSessionLayer();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(session ? session->m_ackTimeout.load() : 0);
    for (auto now = std::chrono::steady_clock::now(); !payload && now < end; now = std::chrono::steady_clock::now()) {
        connection_->GetPool().WaitForFree(1, std::chrono::duration_cast<std::chrono::milliseconds>(end - now) +
                                                  std::chrono::milliseconds(1));
        payload = connection_->AllocateBuffer(room, kDatabaseLayers);
    }
    if (!payload) TraceError("DbHostPlatformSpecific: no packet buffer came free, the message is not sent");
    return payload;
}

DbBinaryStream* DbHostPlatformSpecific::CreateStream() {
    std::uint32_t room = 0;
    std::uint8_t* payload = AllocatePayload(room);
    if (!payload) return nullptr;
    try {
        return new DbBinaryStream(payload, room);
    } catch (...) {
        if (payload) connection_->ReleaseBuffer(payload);
        throw;
    }
}

bool DbHostPlatformSpecific::Send(DbBinaryStream* stream) {
    if (!stream) return false;
    std::uint8_t* payload = stream->GetBuffer();
    const std::uint32_t length = stream->GetSize();
    delete stream;
    return connection_->SendAcknowledged(payload, length);
}

void DbHostPlatformSpecific::ReleaseStream(DbBinaryStream* stream) {
    if (!stream) return;
    GiveBack(stream->GetBuffer());
    delete stream;
}

void DbHostPlatformSpecific::GiveBack(std::uint8_t* payload) {
    if (connection_->GetPool().BlockOf(payload)) connection_->ReleaseBuffer(payload);
    else delete[] payload;
}

// A received message waits for the message task, which needs the database
// key. While a thread holding the key sends, the module's messages pile up
// there: kept in the link's blocks, they would leave that send none, and the
// message task would never get the key to give them back. Below
// kFreeForSends free blocks a received message therefore waits in memory of
// its own and its block goes back at once.
std::uint8_t* DbHostPlatformSpecific::KeepPayload(std::uint8_t* data, std::uint32_t length) {
    if (connection_->GetPool().GetFreeCount() >= kFreeForSends) return data;
    auto copy = std::make_unique<std::uint8_t[]>(length);
    std::copy_n(data, length, copy.get());
    connection_->ReleaseBuffer(data);
    return copy.release();
}

void DbHostPlatformSpecific::ProcessMessage(Subject*, Argument* argument) {
    auto* packet = dynamic_cast<QoConnectionBuffer*>(argument);
    if (!packet) return;
    std::uint8_t* payload = KeepPayload(packet->data, packet->length);
    DbBinaryStream* stream = nullptr;
    try {
        stream = new DbBinaryStream(payload, packet->length);
    } catch (...) {
        GiveBack(payload);
        throw;
    }
    // The manager gives the stream back in every case once told. With no
    // manager told, also one that left after the delivery began, nobody
    // else would.
    if (Subject::Notify(stream, 0xFF) == 0) ReleaseStream(stream);
}
