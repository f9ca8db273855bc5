// libFuzzer program: arbitrary bytes put into the receive FIFO of the
// transport stand-in's host interface, read by the platform transport's
// receiver. After each input a good frame must get through (within a bound)
// and every block be back in the pool; the receiver never stops. An input
// may switch loopback mode on (control code 0x30), after which the module's
// frames are sent back, not delivered, until one switches it off: the good
// frame does (control code 0x40), as the module would to end a loopback.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "hardware_access/model/tests/stand_in_loader.h"
#include "instruments/transport/link/dorvik.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/tests/fast_clock.h"
#include "platform/com/ccombstr.h"

namespace {

constexpr ULONG kModule = stand_in::Addr(0, 0, 1, 0);
constexpr std::uint8_t kMarker = 0xA5;

using dorvik_testing::FastClock;

struct Receiver {
    Receiver() {
        std::string root = (std::filesystem::temp_directory_path() / "quor-fuzz-XXXXXX").string();
        if (!::mkdtemp(root.data())) std::abort();
        ::setenv("QUOR_ROOT", root.c_str(), 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(stand_in::RegisterStandIn(QUOR_DORVIK))) std::abort();
        if (FAILED(stand_in::LoadChassis(std::filesystem::path(root) / "chassis.xml",
                                         "<entry address=\"0.0.0.15\" id=\"0x4001\" version=\"1\" serial=\"C\"/>"
                                         "<entry address=\"0.0.1.15\" id=\"0x4000\" version=\"1\" serial=\"U\"/>"
                                         "<entry address=\"0.0.1.0\" id=\"0x2101\" version=\"3\" serial=\"T\">"
                                         "<host-interface/></entry>",
                                         platform, simulation)))
            std::abort();
        dorvik.SetClock(&clock);
        dorvik.Register(&Take, this, 2, 0, 0, 0);
        if (!dorvik.StartReceiver(&pool, 0, 0, 1, 0)) std::abort();
    }
    static std::uint8_t Take(void* context, std::uint8_t* data, std::uint32_t length) {
        auto* self = static_cast<Receiver*>(context);
        if (length == 1 && data[0] == kMarker) ++self->markers;
        self->pool.Release(data);
        return 1;
    }
    void Queue(const std::uint8_t* data, std::size_t size) {
        std::string hex;
        for (std::size_t i = 0; i < size; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", data[i]);
            hex += digits;
        }
        simulation->QueuePortBytes(kModule, CComBSTR(hex.c_str()));
    }

    CComPtr<Dorvik::IDorvikPlatform> platform;
    CComPtr<Dorvik::IDorvikSimulation> simulation;
    FastClock clock;
    PacketBufferPool pool;
    CDorvik dorvik;
    std::atomic<int> markers{0};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Receiver* receiver = new Receiver;  // lives for the process: its thread runs on
    receiver->Queue(data, std::min<std::size_t>(size, 2047));
    // A good frame (header 5, checksum, loopback off) after the input,
    // repeated while the input's frame takes the next bytes as its rest.
    const std::uint8_t good[] = {5, 0, 0, 1, 0x41, kMarker, 0, 0xEC};
    const int before = receiver->markers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (receiver->markers == before) {
        if (std::chrono::steady_clock::now() > deadline) std::abort();  // the receiver stopped
        receiver->Queue(good, sizeof good);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}
