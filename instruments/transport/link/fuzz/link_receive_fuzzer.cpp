// libFuzzer program: arbitrary bytes received as one datagram of the module
// link by a connection with a session open, the database over it and the
// module's inventory object. Every datagram must be dropped, applied or held
// by the session's receive window, with its block back once the window lets
// go of what it holds; afterwards the pool is full.
#include <cstdint>
#include <cstdlib>

#include "instruments/transport/link/inventory/tests/receive_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static link_testing::ReceivePath path;
    if (path.opened != 0) std::abort();
    path.Receive(data, size);
    // A datagram ahead of its turn keeps its block until the numbers before
    // it come or the session ends: setting the session again lets go of it,
    // and each input starts from an empty window.
    CSessionLayer& session = *path.connection.GetSessionLayer();
    session.SetSession(session.GetSession());
    if (!path.PoolFull()) std::abort();
    return 0;
}
