// libFuzzer program: arbitrary bytes received as one datagram of the module
// link by a connection with a session open, the database over it and the
// module's inventory object. Every datagram must be dropped or applied with
// its block back; afterwards the pool is full.
#include <cstdint>
#include <cstdlib>

#include "instruments/transport/link/inventory/tests/receive_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static link_testing::ReceivePath path;
    if (path.opened != 0) std::abort();
    path.Receive(data, size);
    if (!path.PoolFull()) std::abort();
    return 0;
}
