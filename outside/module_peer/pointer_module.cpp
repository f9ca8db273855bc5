/*
 * Plays the pointer side of a module: it publishes scripted receiver statistics and acts out timed
 * pointer injections. An injection event arrives through the peer's reaction, is queued with its
 * due time and is reported as running; a worker thread waits for that time and reports it
 * finished. Core holds the state both threads share under one mutex, and its peer calls are made
 * with that mutex released. The destructor detaches the reaction, then stops and joins the worker,
 * so the peer must outlive the module.
 */
#include "outside/module_peer/pointer_module.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/module_peer/module_peer.h"

namespace {

using Kind = RecordBody::Kind;

// The counters' record fields, each "<member>.<field>".
#define QUOR_POINTER_COUNTER(name)                                                                 \
    {name ".History", Kind::Byte}, {name ".Current", Kind::Byte}, {name ".Count", Kind::Long},     \
        {name ".Second", Kind::Word}, {name ".Rate", Kind::Real}
// The members by name, as the record's member map orders them.
constexpr RecordBody::Field kReceiveFields[] = {
    {"CumulativePointerOffset", Kind::Word},
    {"CurrentPointerValue", Kind::Half},
    QUOR_POINTER_COUNTER("NewDataFlagCount"),
    QUOR_POINTER_COUNTER("NormalNewDataFlagCount"),
    QUOR_POINTER_COUNTER("PointerDecrementCount"),
    QUOR_POINTER_COUNTER("PointerIncrementCount"),
    {"RestrictiveAlarm", Kind::Byte},
    {"SummaryAlarm", Kind::Byte},
    {"SummaryAlarmHistory", Kind::Byte},
    {"ValidityFlag", Kind::Byte},
};
#undef QUOR_POINTER_COUNTER
constexpr RecordBody::Field kTransmitFields[] = {
    {"CurrentPointerValue", Kind::Half}, {"InjectionInProgress", Kind::Word}, {"SummaryAlarm", Kind::Byte},
    {"SummaryAlarmHistory", Kind::Byte}, {"ValidityFlag", Kind::Byte},
};
// By counter key.
constexpr const char* kCounters[] = {"PointerIncrementCount", "PointerDecrementCount", "NewDataFlagCount",
                                     "NormalNewDataFlagCount"};
constexpr std::uint8_t kFirstSend = 100, kLastSend = 102;
constexpr char kSeparator = '\xA7';

// The part of a key before the separator; a key without one comes back whole, since find then
// gives npos.
std::string OwnerOf(const std::string& key) { return key.substr(0, key.find(kSeparator)); }

}  // namespace

struct PointerModule::Core {
    Core(ModulePeer& on, std::chrono::milliseconds time) : peer(on), injection(time) {}

    void OnMessage(const ModulePeer::Message& message) {
        const std::string owner = OwnerOf(message.key);
        // The key is rebuilt from its owner and compared whole, so other records of the same owner
        // are ignored. The test for an empty body must precede the read of body[0].
        if (message.operation != ModulePeer::Event || message.body.empty() ||
            message.key != owner + kSeparator + "PtrAdjInjection")
            return;
        const std::uint8_t event = message.body[0];
        if (event < kFirstSend || event > kLastSend) return;
        {
            std::lock_guard<std::mutex> hold(mutex);
            ++sends;
            last_send = event;
            // The clock is read under the lock and the delay is the same for each entry, so due
            // stays sorted by time and its front is the next to finish.
            due.push_back({std::chrono::steady_clock::now() + injection, owner});
        }
        Progress(owner, 1);
        wake.notify_all();
    }
    void Progress(const std::string& owner, std::uint32_t progress) {
        const std::string key = owner + kSeparator + "PtrAdjStatistic";
        const std::vector<std::uint8_t> body = EncodeTransmit(0, progress).Encode();
        peer.SetBody(key, body);
        peer.Send(ModulePeer::Update, key, body);
    }
    // Reports each injection done once its time is up.
    void Run() {
        std::unique_lock<std::mutex> hold(mutex);
        while (!stopping) {
            if (due.empty()) {
                wake.wait(hold);
                continue;
            }
            // Copied, not referenced: the wait releases the mutex, and a push_back by OnMessage
            // may then move the queue's elements.
            const auto [at, owner] = due.front();
            // Only a timeout finishes the entry. A notification for a newer send goes round the
            // loop and waits for the same front again; with stopping set the loop ends and leaves
            // queued injections unreported.
            if (wake.wait_until(hold, at) != std::cv_status::timeout || stopping) continue;
            due.erase(due.begin());
            ++done;
            // The entry is already off the queue, so the lock can be dropped while the peer is
            // called; OnMessage may add further entries meanwhile.
            hold.unlock();
            Progress(owner, 0);
            hold.lock();
        }
    }

    ModulePeer& peer;
    const std::chrono::milliseconds injection;
    // Guards due, the counts, last_send and stopping; peer and injection are fixed at
    // construction.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> due;
    std::size_t sends = 0, done = 0;
    std::uint8_t last_send = 0;
    bool stopping = false;
    std::thread thread;
};

std::span<const RecordBody::Field> PointerModule::ReceiveFields() { return kReceiveFields; }
std::span<const RecordBody::Field> PointerModule::TransmitFields() { return kTransmitFields; }

RecordBody PointerModule::Encode(const PointerReport& report) {
    RecordBody body(kReceiveFields);
    body.SetNumber("CurrentPointerValue", report.pointer);
    // A negative offset travels as its 32 bit two's complement: -1 is sent as 4294967295.
    body.SetNumber("CumulativePointerOffset", static_cast<std::uint32_t>(report.offset));
    body.SetNumber("RestrictiveAlarm", report.restrictive);
    body.SetNumber("ValidityFlag", report.valid);
    // The position in report.counters picks the name in kCounters, so the two orders must agree:
    // counters[1] fills the "PointerDecrementCount" fields. The ".Rate" fields are not set here.
    for (std::size_t key = 0; key < report.counters.size(); ++key) {
        const std::string name = kCounters[key];
        const PointerCounter& counter = report.counters[key];
        body.SetNumber(name + ".History", counter.history);
        body.SetNumber(name + ".Current", counter.current);
        body.SetNumber(name + ".Count", static_cast<std::int64_t>(counter.count));
        body.SetNumber(name + ".Second", counter.seconds);
    }
    return body;
}

RecordBody PointerModule::EncodeTransmit(std::uint16_t pointer, std::uint32_t progress) {
    RecordBody body(kTransmitFields);
    body.SetNumber("CurrentPointerValue", pointer);
    body.SetNumber("InjectionInProgress", progress);
    body.SetNumber("ValidityFlag", 1);
    return body;
}

PointerModule::PointerModule(ModulePeer& peer, std::chrono::milliseconds injection)
    : core_(std::make_shared<Core>(peer, injection)) {
    // The worker may use a plain pointer because the destructor joins it while core_ still holds
    // Core. The reaction takes a share of its own, which keeps Core alive for a call still under
    // way.
    core_->thread = std::thread([core = core_.get()] { core->Run(); });
    peer.SetReaction([core = core_](const ModulePeer::Message& message) { core->OnMessage(message); });
}

PointerModule::~PointerModule() {
    core_->peer.SetReaction(nullptr);
    {
        std::lock_guard<std::mutex> hold(core_->mutex);
        // Set under the mutex so that the worker cannot miss it between testing stopping and
        // starting to wait.
        core_->stopping = true;
    }
    core_->wake.notify_all();
    core_->thread.join();
}

void PointerModule::Report(const std::string& owner, const PointerReport& report) {
    const std::string key = owner + kSeparator + "PtrAdjStatistic";
    const std::vector<std::uint8_t> body = Encode(report).Encode();
    core_->peer.SetBody(key, body);
    core_->peer.Send(ModulePeer::Update, key, body);
}

std::size_t PointerModule::Sends() const {
    std::lock_guard<std::mutex> hold(core_->mutex);
    return core_->sends;
}

std::uint8_t PointerModule::LastSend() const {
    std::lock_guard<std::mutex> hold(core_->mutex);
    return core_->last_send;
}

std::size_t PointerModule::Done() const {
    std::lock_guard<std::mutex> hold(core_->mutex);
    return core_->done;
}
