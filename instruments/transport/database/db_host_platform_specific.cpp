/*
 * Carries database streams over a link connection, wrapping the connection's buffers in stream
 * objects and passing received packets on to its own observers. The stream is only a wrapper and
 * is deleted here, while the payload is obtained from the connection and goes back to it, so every
 * path has to settle both.
 */
#include "instruments/transport/database/db_host_platform_specific.h"

#include <memory>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/link/qo_connection_buffer.h"

namespace {
// Socket, protocol identifier and session layer.
constexpr std::uint8_t kDatabaseLayers = 7;
}  // namespace

DbHostPlatformSpecific::DbHostPlatformSpecific(QoConnection* connection) : connection_(connection) {
    connection_->Register(this, 0x04);
}

DbHostPlatformSpecific::~DbHostPlatformSpecific() { connection_->Unregister(this); }

DbBinaryStream* DbHostPlatformSpecific::CreateStream() {
    std::uint32_t room = 0;
    std::uint8_t* payload = connection_->AllocateBuffer(room, kDatabaseLayers);
    try {
        return new DbBinaryStream(payload, room);
    } catch (...) {
        // With no stream built, nobody else holds the buffer; a null payload leaves nothing to
        // give back.
        if (payload) connection_->ReleaseBuffer(payload);
        throw;
    }
}

bool DbHostPlatformSpecific::Send(DbBinaryStream* stream) {
    if (!stream) return false;
    // Pointer and length are read first, because the wrapper is gone before the payload is sent.
    std::uint8_t* payload = stream->GetBuffer();
    const std::uint32_t length = stream->GetSize();
    delete stream;
    return connection_->SendAcknowledged(payload, length);
}

void DbHostPlatformSpecific::ReleaseStream(DbBinaryStream* stream) {
    if (!stream) return;
    connection_->ReleaseBuffer(stream->GetBuffer());
    delete stream;
}

void DbHostPlatformSpecific::ProcessMessage(Subject*, Argument* argument) {
    auto* packet = dynamic_cast<QoConnectionBuffer*>(argument);
    if (!packet) return;
    DbBinaryStream* stream = nullptr;
    try {
        stream = new DbBinaryStream(packet->data, packet->length);
    } catch (...) {
        // The packet's data is given back here because no stream exists that ReleaseStream could
        // take.
        connection_->ReleaseBuffer(packet->data);
        throw;
    }
    // The manager gives the stream back in every case; with no manager
    // listening, nobody else would.
    if (!GetObserverMask()) {
        ReleaseStream(stream);
        return;
    }
    Subject::Notify(stream, 0xFF);
}
