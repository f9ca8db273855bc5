// libFuzzer program: arbitrary bytes typed at a console session, split into
// receives at each 0xFF byte. The line must stay within its buffer and the
// history within its bound.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "instruments/transport/link/console/console_host.h"
#include "instruments/transport/link/console/console_session.h"

namespace {

// The client's end, read all the time: a session writes what one receive
// asks for (echo, history, help) before it returns, more than a socket
// buffer holds, so a client that reads only between receives would stop it.
int ClientEnd() {
    static int ends[2] = {-1, -1};
    if (ends[0] < 0) {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        std::thread([client = ends[1]] {
            char drained[4096];
            while (::recv(client, drained, sizeof drained, 0) > 0) {
            }
        }).detach();
    }
    return ends[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int session_end = ClientEnd();
    ConsoleHost console;
    ConsoleSession session(session_end, console);
    const char* bytes = reinterpret_cast<const char*>(data);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0xFF) continue;
        session.ProcessInput(bytes + start, i - start, (i & 1) == 0);
        if (std::strlen(session.GetLine()) >= ConsoleSession::kLineSize) std::abort();
        start = i + 1;
    }
    if (session.GetHistory().size() > ConsoleSession::kHistorySize) std::abort();
    return 0;
}
