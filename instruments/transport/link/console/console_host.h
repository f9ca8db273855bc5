#pragma once
// The console that writes to the connected client's socket.
#include <cstddef>
#include <mutex>

#include "instruments/transport/runtime/console.h"

// Sends all `size` bytes, continuing partial sends; false when a send fails.
bool SendAll(int socket, const char* data, std::size_t size);

class ConsoleHost : public CConsole {
public:
    // Without a client socket (-1) writes go nowhere.
    void SetClientSocket(int socket);
    int GetClientSocket() const;

    void Write(const char* text, BYTE line_end, BYTE flush) override;
    void Flush() override {}

private:
    mutable std::mutex socket_lock_;
    int socket_ = -1;
};
