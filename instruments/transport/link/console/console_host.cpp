/*
 * Sends console text to the connected client; the socket number is copied out under its lock and
 * used after, so a slow send does not hold up those who set or read it.
 */
#include "instruments/transport/link/console/console_host.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

bool SendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would by default end the process.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void ConsoleHost::SetClientSocket(int socket) {
    std::lock_guard guard(socket_lock_);
    socket_ = socket;
}

int ConsoleHost::GetClientSocket() const {
    std::lock_guard guard(socket_lock_);
    return socket_;
}

void ConsoleHost::Write(const char* text, BYTE line_end, BYTE flush) {
    const int socket = GetClientSocket();
    if (socket < 0) return;
    if (!SendAll(socket, text, std::strlen(text))) return;
    if (line_end == 1) SendAll(socket, GetLineEnd(), std::strlen(GetLineEnd()));
    if (flush == 1) Flush();
}
