// Nanoseconds per program message from bytes to parsed commands: the lexer,
// header resolution and parameter conversion, one row per workload; a
// parameter failure ends where the error would be queued. The failure as
// the executive handles it goes on into the message exchange's error queue
// (the error definitions, the monitor and a channel as message control has
// them), and, in the last row, is read back as SYST:ERR? reads it. No
// figure of another parser is written in: a peer is compared only when
// measured in the same run. Built with the open C SCPI parser
// (QUOR_SCPI_PEER_DIR), each row alternates batches of the executive's
// parse and the peer's parse of the same message ("peer_ns", and
// "x_peer_speed", the peer's time over ours: above 1 is faster than the
// peer); the queued failure rows set the executive's queueing beside the
// peer's push, and the read rows its push, pop and text.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/fresh_root.h"
#include "outside/unit_converter/unit_converter.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_error.h"
#include "remote/exchange/kv4882_comm_exch.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/executive/parser.h"
#include "remote/executive/tests/executive_installation.h"
#include "remote/monitor/wendril_interfaces.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/command_map.h"
#include "remote/parser/executive_messages.h"
#include "bench/round_timing.h"
#ifdef QUOR_SCPI_PEER
#include "bench/scpi_peer.h"
#endif

namespace {

using namespace quor::remote;

const quor::com::ModuleResources kMessages = ExecutiveMessageResources();

// Mnemonics are letters: leaf i is "L" and i in base 26.
std::string LeafName(int i) {
    std::string name = "L";
    for (int k = 0; k < 2; ++k, i /= 26) name.insert(1, 1, static_cast<char>('A' + i % 26));
    return name;
}

std::string Tree() {
    std::string leaves;
    std::string commands;
    for (int i = 0; i < 500; ++i) {
        const std::string id = std::to_string(100 + i);
        leaves += "<header short='" + LeafName(i) + "' level='1' id='" + id + "'/>";
        commands += "<cmd><data><id>" + id + "</id></data><param><data><type4882>4</type4882><variant_type>3</variant_type>"
                    "</data></param></cmd>";
    }
    return "<f><cmdtree>"
           "<header short='*IDN' long='*IDN' id='1'/><header short='*CLS' long='*CLS' id='2'/>"
           "<header short='*ESE' long='*ESE' id='3'/>"
           "<header short='SOUR' long='SOURCE' suffix='1' level='0'>"
           "<header short='FREQ' long='FREQUENCY' level='1' id='4'/></header>"
           "<header short='CHAN' long='CHANNEL' suffix='1' level='0'>"
           "<header short='INT' long='INTEGER' level='1' id='5'/><header short='BOOL' long='BOOLEAN' level='1' id='6'/>"
           "<header short='BLOC' long='BLOCK' level='1' id='7'/></header>"
           "<header short='SENS' long='SENSE' opt='1' level='0'><header short='POW' long='POWER' level='1' id='8'/></header>"
           "<header short='TREE' level='0'>" + leaves + "</header>"
           "</cmdtree><cmds>"
           "<cmd><data><id>1</id><form_query>1</form_query><type>5</type></data></cmd>"
           "<cmd><data><id>2</id><form_query>0</form_query><type>5</type></data></cmd>"
           "<cmd><data><id>3</id><type>5</type></data><param><data><type4882>4</type4882><variant_type>3</variant_type></data></param></cmd>"
           "<cmd><data><id>4</id><type_disp>2</type_disp></data><param><data><type4882>6</type4882><variant_type>5</variant_type>"
           "<unit_invoke>150000</unit_invoke></data><units><unit>150000</unit></units></param></cmd>"
           "<cmd><data><id>5</id></data><param><data><type4882>4</type4882><variant_type>3</variant_type></data></param></cmd>"
           "<cmd><data><id>6</id></data><param><data><type4882>0</type4882><variant_type>11</variant_type></data>"
           "<value_tokens><tok>1</tok></value_tokens></param></cmd>"
           "<cmd><data><id>7</id></data><param><data><type4882>10</type4882><variant_type>8192</variant_type></data></param></cmd>"
           "<cmd><data><id>8</id></data><param><data><type4882>7</type4882><variant_type>5</variant_type></data></param></cmd>" +
           commands + "</cmds></f>";
}

const char* const kTokens =
    "<T><VTokens><VToken><Id>1</Id><Value>1</Value><ShortName>ON</ShortName><FullName>ON</FullName></VToken>"
    "<VToken><Id>1</Id><Value>0</Value><ShortName>OFF</ShortName><FullName>OFF</FullName></VToken></VTokens>"
    "<DTokens><DToken><Id>3</Id><Value>0</Value><ShortName>DEF</ShortName><FullName>DEFAULT</FullName></DToken></DTokens>"
    "<SFTokens><Suffix><Id>0</Id><Value>1000</Value><ShortName>K</ShortName><FullName>KILO</FullName></Suffix></SFTokens></T>";

// A channel whose transport takes everything: what an error costs the
// channel (its output emptied) without a device behind it.
class QuietChannel : public CKv4882CommExch {
public:
    HRESULT Open() override { return S_OK; }
    void Close() override {}
    HRESULT Configure() override { return S_OK; }
};

// What message control adds behind the parser for a failure: the error
// definitions installed, the traffic monitor without a viewer, the
// message-exchange control with its channel.
class ErrorQueue {
public:
    ErrorQueue() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(quor::remote::testing::InstallExecutive()) ||
            FAILED(monitor_.CoCreateInstance(CLSID_WendrilObjet, nullptr, CLSCTX_ALL)))
            std::abort();
        provider_.SetMonitor(monitor_);
        exchange_ = std::make_unique<CKv4882MsgExch>(&provider_);
        auto channel = std::make_unique<QuietChannel>();
        if (FAILED(channel->InitiateCommunication(nullptr, monitor_, exchange_.get()))) std::abort();
        exchange_->AttachChannel(std::move(channel));
    }
    ~ErrorQueue() {
        if (auto channel = exchange_->DetachChannel()) channel->TerminateCommunication();
        exchange_.reset();
    }

    CKv4882MsgExch& Exchange() { return *exchange_; }
    // Empties the queue now and then, as a controller reading its errors
    // would, so that it never reaches its bound.
    void Drain() {
        if (++queued_ < kErrorQueueCapacity - 1) return;
        quor::win::CriticalSectionLock hold(exchange_->Lock());
        exchange_->ClearErrorQueue();
        queued_ = 0;
    }

private:
    CComPtr<IWendrilObject> monitor_;
    CKvResProvider provider_;
    std::unique_ptr<CKv4882MsgExch> exchange_;
    std::size_t queued_ = 0;
};

// The executive's road for one channel: the queue, the command map and the
// parser, with the unit converter stand-in.
class Road {
public:
    Road() {
        if (!root_.ok()) std::abort();
        errors_ = std::make_unique<ErrorQueue>();
        const std::filesystem::path drive = root_.path() / "C";
        std::filesystem::create_directories(drive);
        std::ofstream(drive / "tree.xml") << Tree();
        std::ofstream(drive / "tokens.xml") << kTokens;
        CComPtr<IUnitConverter> converter;
        quor::outside::create_unit_converter(&converter);
        parser_ = std::make_unique<CKvParser>(converter);
        auto tokens = std::make_unique<CTokensTable>();
        if (FAILED(tokens->InitializeFrom("C:\\tokens.xml")) || FAILED(map_.ReadFile(CComBSTR("C:\\tree.xml")))) {
            std::abort();
        }
        parser_->AdoptTokensTable(std::move(tokens));
    }
    ~Road() {
        errors_.reset();
    }

    // Lexes one program message and parses each of its units; gives the
    // number that parsed.
    int Message(const std::string& bytes) {
        failures_.clear();
        queue_.Append(static_cast<DWORD>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()), false);
        int parsed = 0;
        while (queue_.Pop(unit_)) {
            parsed += Unit(*unit_);
            if (unit_->IsEndOfMessage()) position_ = nullptr;
        }
        return parsed;
    }

    // The failures of the last message, queued as the parser thread queues
    // them.
    void QueueFailures() {
        for (const HRESULT hr : failures_) {
            errors_->Exchange().QueueError(hr);
            errors_->Drain();
        }
        failures_.clear();
    }
    // The same, each read back as SYST:ERR? reads it.
    void QueueAndReadFailures() {
        for (const HRESULT hr : failures_) {
            errors_->Exchange().QueueError(hr);
            char* text = nullptr;
            SHORT code = 0;
            errors_->Exchange().GetNextError(&text, &code);
            benchmark::DoNotOptimize(text);
            delete[] text;
        }
        failures_.clear();
    }

private:
    int Unit(CKvQueuedMessage& unit) {
        try {
            const bool common = (unit.GetFlags() & MU_COMMON) != 0;
            LONG common_suffixes[kSuffixSlots] = {};
            CKvMnemonicNode* common_position = nullptr;
            if (!common && (position_ == nullptr || (unit.GetFlags() & MU_ROOTED))) {
                std::fill(std::begin(suffixes_), std::end(suffixes_), 0);
            }
            ULONG number = 0;
            const HRESULT resolved =
                common ? map_.GetRoot()->ResolveHeader(unit, common_position, common_suffixes, number)
                       : (position_ ? position_ : map_.GetRoot())->ResolveHeader(unit, position_, suffixes_, number);
            if (FAILED(resolved)) RaiseComError(resolved);
            CKvCommandDef* definition = map_.FindCommand(static_cast<WORD>(number));
            if (definition == nullptr) RaiseComError(KV_E_COMMAND_NOT_IN_TREE, number);
            const bool query = (unit.GetFlags() & MU_QUERY) != 0;
            CKvParsedCommand command;
            command.SetCommand(common ? KV_CMD_COMMON : definition->type, definition->type_disp,
                               query ? definition->disp_query : definition->disp_cmd, query, &map_, definition);
            if (!common) command.SetSuffixes(suffixes_, kSuffixSlots);
            const HRESULT hr = parser_->TryParseParameters(unit, &map_, definition, command, common ? -1 : 1);
            if (SUCCEEDED(hr)) return 1;
            failures_.push_back(hr);
            return 0;
        } catch (const _com_error&) {
            return 0;
        }
    }

    quor::bench::FreshRoot root_;
    std::unique_ptr<ErrorQueue> errors_;
    std::vector<HRESULT> failures_;
    CKvMessageQueue queue_;
    // The last unit, kept until the next is popped, as the parser thread keeps it.
    std::unique_ptr<CKvQueuedMessage> unit_;
    CKvCommandMap map_;
    std::unique_ptr<CKvParser> parser_;
    CKvMnemonicNode* position_ = nullptr;
    LONG suffixes_[kSuffixSlots] = {};
};

// What happens to the failures of a message after it is parsed.
enum class Failures { kDropped, kQueued, kQueuedAndRead };

Road& TheRoad() {
    static Road road;
    return road;
}

// Messages per batch: the two sides alternate by batches, so that a drift of
// the machine moves both alike.
constexpr int kBatch = 64;

// The CPU time of this thread: on a loaded machine the time the thread is
// not running counts for neither side.
using Clock = quor::bench::ThreadCpuClock;

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

#ifdef QUOR_SCPI_PEER
peer::Parser& ThePeer() {
    static peer::Parser parser(500, LeafName);
    return parser;
}

// One batch of the peer's parse of `message`, with its failures as the row
// treats them.
Clock::duration PeerBatch(const std::string& message, Failures failures) {
    peer::Parser& parser = ThePeer();
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
        benchmark::DoNotOptimize(parser.Message(message));
        if (failures == Failures::kQueued) parser.Drain();
        if (failures == Failures::kQueuedAndRead) benchmark::DoNotOptimize(parser.ReadError());
    }
    return Clock::now() - start;
}
#endif

// The row's time is the executive's CPU per batch, "ns" per message; with
// the peer, its batches alternate with the executive's. `paired` is false for the parse of a
// failure alone, which the peer cannot do without pushing it.
void Run(benchmark::State& state, const std::string& message, int units, Failures failures = Failures::kDropped,
         [[maybe_unused]] bool paired = true) {
    Road& road = TheRoad();
    double ours = 0;
    [[maybe_unused]] double theirs = 0;
#ifdef QUOR_SCPI_PEER
    if (paired && failures == Failures::kDropped && !ThePeer().Message(message)) {
        state.SkipWithError("the peer did not parse the message");
        return;
    }
#endif
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            const int parsed = road.Message(message);
            if (parsed != units) {
                state.SkipWithError("the message did not parse as expected");
                return;
            }
            if (failures == Failures::kQueued) road.QueueFailures();
            if (failures == Failures::kQueuedAndRead) road.QueueAndReadFailures();
            benchmark::DoNotOptimize(parsed);
        }
        const double batch = Seconds(Clock::now() - start);
        ours += batch;
        state.SetIterationTime(batch);
#ifdef QUOR_SCPI_PEER
        if (paired) theirs += Seconds(PeerBatch(message, failures));
#endif
    }
    const double messages = static_cast<double>(state.iterations()) * kBatch;
    if (messages > 0) state.counters["ns"] = ours / messages * 1e9;
#ifdef QUOR_SCPI_PEER
    if (paired && ours > 0) {
        state.counters["peer_ns"] = theirs / messages * 1e9;
        state.counters["x_peer_speed"] = theirs / ours;
    }
#endif
}

void Identification(benchmark::State& state) { Run(state, "*IDN?\n", 1); }
void SuffixAndUnit(benchmark::State& state) { Run(state, ":SOUR2:FREQ 5 MHZ\n", 1); }
void CompoundOfFive(benchmark::State& state) {
    Run(state, "*CLS;:CHAN1:INT 5;BOOL ON;:POW 1.5E3;*ESE 32\n", 5);
}
constexpr char kParameterFailure[] = ":CHAN:INT 2147483648\n";
void ParameterFailure(benchmark::State& state) { Run(state, kParameterFailure, 0, Failures::kDropped, false); }
void ParameterFailureQueued(benchmark::State& state) { Run(state, kParameterFailure, 0, Failures::kQueued); }
void ParameterFailureQueuedAndRead(benchmark::State& state) {
    Run(state, kParameterFailure, 0, Failures::kQueuedAndRead);
}
void DefiniteBlock(benchmark::State& state) {
    Run(state, ":CHAN:BLOC #41024" + std::string(1024, 'b') + "\n", 1);
}
void LastOf500Leaves(benchmark::State& state) { Run(state, ":TREE:" + LeafName(499) + " 7\n", 1); }

BENCHMARK(Identification)->UseManualTime();
BENCHMARK(SuffixAndUnit)->UseManualTime();
BENCHMARK(CompoundOfFive)->UseManualTime();
BENCHMARK(ParameterFailure)->UseManualTime();
BENCHMARK(ParameterFailureQueued)->UseManualTime();
BENCHMARK(ParameterFailureQueuedAndRead)->UseManualTime();
BENCHMARK(DefiniteBlock)->UseManualTime();
BENCHMARK(LastOf500Leaves)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
