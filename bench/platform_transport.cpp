// The platform transport's costs beside their baselines, measured in the
// same run, over the transport stand-in (its host interface, mailbox flash
// and the module peer behind it):
//   - SendAcknowledged round trips through the FIFOs, woken by the module's
//     interrupt and by the 10-ms poll alone, with register calls per frame,
//     in alternating batches beside the same frame moved through the same
//     register calls by a bare loop on a second module, woken as the link
//     is (by its interrupt, or by the same 10-ms poll), without the link's
//     layers;
//   - a 1 MiB image programmed through the engine, the flash driver and the
//     mailbox (KB/s, with the share of the driver's fixed 10-ms pauses
//     and the register calls of each side), in alternating rounds beside
//     the same erases, blank checks, programming, verification and CRC
//     read done through the same mailbox by a bare loop.
// Aim: each within twice its baseline.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/batch_timing.h"
#include "bench/fresh_root.h"
#include "hardware_access/model/tests/stand_in_loader.h"
#include "instruments/transport/link/dorvik.h"
#include "instruments/transport/link/firmware/firmware_update.h"
#include "instruments/transport/link/firmware/flash_amd_host.h"
#include "instruments/transport/link/firmware/image_writer.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/link/qo_socket_dorvik.h"
#include "outside/module_peer/module_peer.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr ULONG kModule = stand_in::Addr(0, 0, 1, 0);
constexpr ULONG kBareModule = stand_in::Addr(0, 0, 2, 0);  // the bare loop's, beside the link's
constexpr std::uint32_t kSector = 131072;
constexpr std::uint32_t kImageBytes = 1 << 20;
constexpr std::uint32_t kFirstSector = 4;

// The chassis with the transport module, its host interface towards `peer`
// and its flash (no busy times: the bench measures the host's side); with a
// `bare_peer`, a second such module in unit 2 for the bare loop.
struct Chassis {
    explicit Chassis(const std::string& peer, const std::string& bare_peer = {}) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(stand_in::RegisterStandIn(QUOR_DORVIK))) return;
        const auto file = std::filesystem::path(std::getenv("QUOR_ROOT")) / "chassis.xml";
        ok = SUCCEEDED(stand_in::LoadChassis(
            file,
            "<entry address=\"0.0.0.15\" id=\"0x4001\" version=\"1\" serial=\"C\"/>"
            "<entry address=\"0.0.1.15\" id=\"0x4000\" version=\"1\" serial=\"U\"/>"
            "<entry address=\"0.0.1.0\" id=\"0x2101\" version=\"3\" serial=\"TRS-0001\">"
            "<host-interface peer=\"" +
                peer + "\"><flash/></host-interface></entry>" +
                (bare_peer.empty() ? std::string()
                                   : "<entry address=\"0.0.2.15\" id=\"0x4000\" version=\"1\" serial=\"U2\"/>"
                                     "<entry address=\"0.0.2.0\" id=\"0x2101\" version=\"3\" serial=\"TRS-0002\">"
                                     "<host-interface peer=\"" +
                                         bare_peer + "\"/></entry>"),
            platform, simulation));
    }
    LONG Calls() {
        LONG calls = 0;
        simulation->GetCallCount(&calls);
        return calls;
    }
    CComPtr<Dorvik::IDorvikPlatform> platform;
    CComPtr<Dorvik::IDorvikSimulation> simulation;
    bool ok = false;
};

// A module peer reduced to its answer: every datagram to 127.0.0.77:1024
// gets a 20-byte datagram back.
class EchoPeer {
public:
    EchoPeer() {
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(1024);
        ::inet_pton(AF_INET, "127.0.0.77", &address.sin_addr);
        bound_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        thread_ = std::thread([this] {
            std::uint8_t datagram[4096];
            while (!stop_) {
                pollfd entry{socket_, POLLIN, 0};
                if (::poll(&entry, 1, 50) != 1) continue;
                sockaddr_in from{};
                socklen_t size = sizeof from;
                if (::recvfrom(socket_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &size) > 0)
                    ::sendto(socket_, datagram, 20, 0, reinterpret_cast<const sockaddr*>(&from), size);
            }
        });
    }
    ~EchoPeer() {
        stop_ = true;
        thread_.join();
        ::close(socket_);
    }
    bool bound_ = false;

private:
    int socket_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Wakes the bare loop when the module raises its interrupt, as the link's
// receiver is woken: the loop reads the FIFO's counts only then, and leaves
// the CPU to the echo meanwhile.
class InterruptWait : public quor::com::ComObject<InterruptWait, Dorvik::IModuleInterruptNotify> {
public:
    HRESULT raw_OnInterrupt(ULONG, ULONG) override {
        {
            std::lock_guard hold(lock_);
            ++raised_;
        }
        wake_.notify_one();
        return S_OK;
    }
    HRESULT raw_OnError(HRESULT) override { return S_OK; }
    // Whether an interrupt came since the last wait, waiting up to `bound`.
    bool Wait(std::chrono::nanoseconds bound) {
        std::unique_lock hold(lock_);
        const bool raised = wake_.wait_for(hold, bound, [this] { return raised_ > 0; });
        raised_ = 0;
        return raised;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    int raised_ = 0;
};

// A frame of the size the link sends for a 64-byte payload (its headers and
// checksum included) written to the data port of the bare module and rung;
// the answer of a plain UDP echo read back as the FIFO's counts allow, each
// time the module's interrupt wakes the loop (`interrupt`), or at each
// 10-ms poll without it: the register calls of a round trip woken as the
// link's receiver is, without the link's layers.
class BareLoop {
public:
    BareLoop(Chassis& chassis, bool interrupt) : interrupt_(interrupt) {
        CComPtr<Dorvik::IDorvikModule> module;
        chassis.platform->GetObject(kBareModule, &module.p);
        if (module) {
            module->QueryInterface(Dorvik::IDorvikRegisters::iid, reinterpret_cast<void**>(&registers_));
            module->QueryInterface(Dorvik::IDorvikInterruptSource::iid, reinterpret_cast<void**>(&interrupts_));
        }
        InterruptWait::CreateInstance(&woken_.p);
        ok = registers_ && interrupts_ && (!interrupt_ || SUCCEEDED(interrupts_->RegisterSink(woken_)));
        frame_ = {5, 0, 0, 80, 1};
        frame_.resize(5 + 80, 0xCB);
        unsigned sum = 0;
        for (const BYTE byte : frame_) sum += byte;
        frame_.push_back(static_cast<BYTE>(sum >> 8));
        frame_.push_back(static_cast<BYTE>(sum));
    }
    ~BareLoop() {
        if (interrupts_ && interrupt_) interrupts_->UnregisterSink();
    }
    // Whether the whole answer came within 100 ms.
    bool RoundTrip() {
        registers_->WriteRegister(4, frame_.data(), static_cast<ULONG>(frame_.size()));
        registers_->SetBits(6, 0x01);
        registers_->ClearBits(6, 0x01);
        const auto deadline = Clock::now() + std::chrono::milliseconds(100);
        std::size_t got = 0;
        while (got < 27 && Clock::now() < deadline) {
            if (interrupt_ ? !woken_->Wait(std::chrono::milliseconds(100)) : !Poll()) break;
            BYTE count = 0;
            BYTE low = 0;
            registers_->ReadRegister(22, &count, 1);
            registers_->ReadRegister(18, &low, 1);
            const std::size_t ready = count * 8u + ((low >> 2) & 7u);
            if (ready) {
                registers_->ReadRegister(4, answer_.data(), static_cast<ULONG>(ready));
                got += ready;
            }
        }
        return got >= 27;
    }
    bool ok = false;

private:
    // Without the interrupt: the wait ends 10 ms after the last read of the
    // counts, as the receiver's poll does, whenever the frame went out.
    bool Poll() {
        woken_->Wait(next_poll_ - Clock::now());
        next_poll_ = Clock::now() + std::chrono::milliseconds(10);
        return true;
    }

    CComPtr<Dorvik::IDorvikRegisters> registers_;
    CComPtr<Dorvik::IDorvikInterruptSource> interrupts_;
    CComPtr<InterruptWait> woken_;
    const bool interrupt_;
    Clock::time_point next_poll_ = Clock::now();
    std::vector<BYTE> frame_;
    std::vector<BYTE> answer_ = std::vector<BYTE>(2047);
};

// Arg 1: woken by the interrupt; 0: the receiver polls every 10 ms, and so
// does the bare loop. In alternating batches, beside the bare loop on a
// module of its own, with the register calls per frame of each.
void BM_PlatformSendAcknowledged(benchmark::State& state) {
    ModulePeer peer;
    peer.KeepRecords(false);
    EchoPeer echo;
    if (!echo.bound_) return state.SkipWithError("127.0.0.77:1024 is taken");
    Chassis chassis(peer.Address(), "127.0.0.77");
    if (!chassis.ok) return state.SkipWithError("no stand-in");
    QoConnection connection;
    connection.SetTransport(QoConnection::kPlatformTransport, "");
    connection.SetLocation(0, 0, 1, 0);
    connection.SetUserName("Borel");
    connection.SetPassword("Borel");
    if (connection.Open() != QoConnection::kOpened) return state.SkipWithError("no session over the transport");
    if (state.range(0) == 0) {
        // The receiver's interrupt sink goes: it polls every 10 ms alone.
        CComPtr<Dorvik::IDorvikModule> module;
        chassis.platform->GetObject(kModule, &module.p);
        CComQIPtr<Dorvik::IDorvikInterruptSource> interrupts(module.p);
        if (interrupts) interrupts->UnregisterSink();
    }
    BareLoop bare(chassis, state.range(0) != 0);
    if (!bare.ok) return state.SkipWithError("no registers or interrupts for the bare loop");
    constexpr int kBatch = 20;
    double link_ns = 0, bare_ns = 0;
    LONG link_calls = 0, bare_calls = 0;
    long answered = 0;
    for (auto _ : state) {
        const LONG before = chassis.Calls();
        link_ns += quor::bench::batch_ns(kBatch, [&] {
            std::uint32_t room = 0;
            std::uint8_t* payload = connection.AllocateBuffer(room, 7);
            std::fill(payload, payload + 64, 0);
            payload[0] = ModulePeer::Completed;
            if (!connection.SendAcknowledged(payload, 64)) state.SkipWithError("not acknowledged");
        });
        const LONG between = chassis.Calls();
        bare_ns += quor::bench::batch_ns(kBatch, [&] { answered += bare.RoundTrip() ? 1 : 0; });
        link_calls += between - before;
        bare_calls += chassis.Calls() - between;
    }
    const double frames = static_cast<double>(state.iterations()) * kBatch;
    state.counters["link_us"] = link_ns / frames / 1000;
    state.counters["bare_us"] = bare_ns / frames / 1000;
    state.counters["ratio"] = link_ns / bare_ns;
    state.counters["register_calls_per_frame"] = static_cast<double>(link_calls) / frames;
    state.counters["bare_register_calls_per_frame"] = static_cast<double>(bare_calls) / frames;
    state.counters["bare_answered_share"] = static_cast<double>(answered) / frames;
    connection.Close(true);
}
BENCHMARK(BM_PlatformSendAcknowledged)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The engine over a driver it is given, unsigned images allowed.
class BenchUpdate : public FirmwareUpdate {
public:
    explicit BenchUpdate(Flash* flash) { SetFlash(flash); }
    ~BenchUpdate() override { JoinWorker(); }
    std::string ProductSetting(const char* name) override {
        return std::string(name) == "AllowUnsignedFirmware" ? "1" : "";
    }
};

// One image programmed by the engine over the driver: its seconds, or a
// negative figure when the engine refused or did not finish; the driver's
// jobs are added to `jobs`.
double EngineRound(FlashAmdHost& flash, const std::filesystem::path& image, std::uint32_t& jobs) {
    BenchUpdate update(&flash);
    flash.ResetStatistics();
    const auto start = Clock::now();
    if (!update.StartDownload(image.string())) return -1;
    std::int32_t progress = 0;
    while (update.GetOperationState(progress) == OperationInProgress)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (update.GetOperationState(progress) != OperationCompleted) return -1;
    std::uint32_t count = 0;
    const FlashJobStatistics* statistics = flash.GetStatistics(count);
    for (std::uint32_t i = 0; i < count; ++i) jobs += statistics[i].count;
    return seconds;
}

// The flash's commands written straight to the mailbox, each waited for,
// and its reads: a request of at most 65535 words, the answer taken from
// the FIFO as its counts allow. No layer, job or pause of the driver.
class BareMailbox {
public:
    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    explicit BareMailbox(Dorvik::IDorvikRegisters* registers) : registers_(registers) {}

    void Command(const Pairs& pairs) {
        out_.clear();
        for (const auto& [address, data] : pairs) Put(address, data);
        Send(0xC0);
    }
    void Read(std::uint32_t address, std::uint32_t bytes) {
        for (std::uint32_t done = 0; done < bytes;) {
            const std::uint32_t words = std::min<std::uint32_t>((bytes - done) / 4, 0xFFFF);
            if (words == 0) return;
            registers_->SetBits(7, 0x02);
            registers_->SetBits(7, 0x01);
            const BYTE request[6] = {static_cast<BYTE>((address + done) >> 24), static_cast<BYTE>((address + done) >> 16),
                                     static_cast<BYTE>((address + done) >> 8), static_cast<BYTE>(address + done),
                                     static_cast<BYTE>(words >> 8), static_cast<BYTE>(words)};
            out_.assign(request, request + sizeof request);
            Send(0xE0, words * 4);
            done += words * 4;
        }
    }
    // The programming of [address, address + bytes) in the unlock bypass,
    // 127 words a command, and the bypass's end, as the driver programs a job.
    void Program(std::uint32_t address, std::uint32_t bytes) {
        Command({{0x1554, 0x00AA00AA}, {0x0AA8, 0x00550055}, {0x1554, 0x00200020}});
        for (std::uint32_t done = 0; done < bytes;) {
            out_.clear();
            for (int i = 0; i < 127 && done < bytes; ++i, done += 4) {
                Put(0, 0x00A000A0);
                Put(address + done, done / 4);
            }
            Send(0xC0);
        }
        Command({{0, 0x00900090}, {0, 0}});
        Command({{0, 0x00F000F0}});
    }

private:
    void Put(std::uint32_t address, std::uint32_t data) {
        for (const std::uint32_t word : {address, data})
            for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<BYTE>(word >> shift));
    }
    // The pairs or the request out, the command started, its answer of
    // `answer` bytes taken, and the command's end waited for, within the
    // driver's FIFO bound.
    void Send(BYTE start, std::size_t answer = 0) {
        registers_->WriteRegister(4, out_.data(), static_cast<ULONG>(out_.size()));
        registers_->WriteRegister(7, &start, 1);
        in_.resize(std::max(in_.size(), answer));
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        for (std::size_t got = 0; got < answer && Clock::now() < deadline;) {
            BYTE count = 0;
            registers_->ReadRegister(22, &count, 1);
            std::size_t ready = count * 8u;
            if (ready == 0) {
                BYTE pending = 0x20;
                registers_->ReadRegister(20, &pending, 1);
                ready = pending & 0x20 ? 0 : 1;
            }
            ready = std::min(ready, answer - got);
            if (ready) registers_->ReadRegister(4, in_.data() + got, static_cast<ULONG>(ready));
            got += ready;
        }
        BYTE control = 0x40;
        while ((control & 0x40) && Clock::now() < deadline) registers_->ReadRegister(7, &control, 1);
    }

    Dorvik::IDorvikRegisters* const registers_;
    std::vector<BYTE> out_;
    std::vector<BYTE> in_;
};

// The image's flash work done straight through the mailbox: each sector
// erased and read back (the blank check), the image programmed and read
// back sector by sector (the verification), then read whole (the CRC);
// the flash access is switched on for the round and off after it, as the
// driver leaves it. Its seconds.
double BareMailboxRound(Dorvik::IDorvikRegisters* registers) {
    BareMailbox mailbox(registers);
    const auto begin = Clock::now();
    const BYTE mode = 0x73;
    registers->WriteRegister(14, &mode, 1);
    constexpr std::uint32_t kFirst = kFirstSector * kSector + 0x100;
    constexpr std::uint32_t kSectors = (kImageBytes + 0x200) / kSector + 1;
    for (std::uint32_t s = 0; s < kSectors; ++s) {
        const std::uint32_t sector = (kFirstSector + s) * kSector;
        mailbox.Command({{0x1554, 0x00AA00AA}, {0x0AA8, 0x00550055}, {0x1554, 0x00800080},
                         {0x1554, 0x00AA00AA}, {0x0AA8, 0x00550055}, {sector, 0x00300030}});
        mailbox.Read(sector, kSector);
    }
    for (std::uint32_t at = kFirst; at < kFirst + kImageBytes;) {
        const std::uint32_t chunk = std::min(kFirst + kImageBytes, (at / kSector + 1) * kSector) - at;
        mailbox.Program(at, chunk);
        mailbox.Read(at, chunk);
        at += chunk;
    }
    mailbox.Read(kFirst, kImageBytes);
    const BYTE off = 0;
    registers->WriteRegister(7, &off, 1);
    registers->WriteRegister(14, &off, 1);
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// The engine's rounds alternate with the bare loop's on the same module and
// mailbox: KB/s of each, their ratio, and the share of the engine's time
// that is the driver's fixed 10-ms pause after each job.
void BM_EngineProgramsImage(benchmark::State& state) {
    Chassis chassis("");
    if (!chassis.ok) return state.SkipWithError("no stand-in");
    CComPtr<Dorvik::IDorvikModule> module;
    chassis.platform->GetObject(kModule, &module.p);
    CComQIPtr<Dorvik::IDorvikRegisters> registers(module.p);
    if (!registers) return state.SkipWithError("no registers");
    PacketBufferPool pool;
    CQoSocketDorvik socket(&pool, 0, 0, 1, 0);
    if (!socket.Open()) return state.SkipWithError("no socket");
    const auto image = std::filesystem::path(std::getenv("QUOR_ROOT")) / "image.bin";
    const auto bytes = firmware_image::MakeDemonstrationImage(1, kFirstSector * kSector, 1, kImageBytes);
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    FlashAmdHost flash(0, 2, 16, socket.GetReceiver());
    double engine = 0, bare = 0;
    std::uint32_t jobs = 0;
    LONG engine_calls = 0, bare_calls = 0;
    for (auto _ : state) {
        const LONG before = chassis.Calls();
        const double seconds = EngineRound(flash, image, jobs);
        if (seconds < 0) return state.SkipWithError("the engine did not write the image");
        engine += seconds;
        const LONG between = chassis.Calls();
        bare += BareMailboxRound(registers);
        engine_calls += between - before;
        bare_calls += chassis.Calls() - between;
    }
    const double kilobytes = static_cast<double>(state.iterations()) * kImageBytes / 1024.0;
    state.counters["KB_per_s"] = kilobytes / engine;
    state.counters["bare_KB_per_s"] = kilobytes / bare;
    state.counters["ratio"] = engine / bare;
    state.counters["fixed_sleep_share"] = jobs * 0.010 / engine;
    state.counters["register_calls"] = static_cast<double>(engine_calls) / static_cast<double>(state.iterations());
    state.counters["bare_register_calls"] = static_cast<double>(bare_calls) / static_cast<double>(state.iterations());
    socket.Close();
}
BENCHMARK(BM_EngineProgramsImage)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
