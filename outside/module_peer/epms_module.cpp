/*
 * Turns a played run of seconds into performance counters and publishes them on the peer as a
 * record body. Play and PlayBits differ only in the units and the rule they pass to
 * CountEpmsSeconds; both hand the result to Publish, which stores the encoded body for later
 * requests and sends it when the record is visible. Visibility comes the other way: the peer's
 * reaction passes the host's events to Core, which notes the last state per key. The peer is held
 * by reference and must outlive the module.
 */
#include "outside/module_peer/epms_module.h"

#include "outside/module_peer/link_codes.h"
#include "outside/module_peer/module_peer.h"

namespace {

using Kind = RecordBody::Kind;

// The record's members by name, as its member map orders them.
constexpr RecordBody::Field kFields[] = {
    {"As", Kind::Word},     {"Bbe", Kind::Long},          {"Bber", Kind::Real},
    {"Dm", Kind::Word},     {"Ec", Kind::Long},           {"Efs", Kind::Word},
    {"Es", Kind::Word},     {"Esr", Kind::Real},          {"Sep", Kind::Word},
    {"Sepi", Kind::Real},   {"Ses", Kind::Word},          {"Sesr", Kind::Real},
    {"SummaryAlarm", Kind::Byte}, {"SummaryAlarmHistory", Kind::Byte}, {"Uas", Kind::Word},
    {"ValidityFlag", Kind::Byte},
};

// Length of the run that switches between available and unavailable time, in either direction.
constexpr std::size_t kSwitch = 10;
using peer_link::kInvisible;
using peer_link::kVisible;

// Cross-multiplied in 64 bits, so nothing is rounded and 32-bit factors cannot overflow. With 8000
// blocks and 3/10, 2400 errored blocks give 24000 >= 24000 and are severe, 2399 give 23990 and are
// not. With zero units every second is severe.
bool Severe(const EpmsSecond& second, std::uint32_t units, EpmsSevere severe) {
    return second.defect ||
           std::uint64_t{second.errored_blocks} * severe.denominator >= std::uint64_t{units} * severe.numerator;
}

// Whether the 10 seconds from `at` all are (or all are not) severely errored.
bool RunFrom(const std::vector<bool>& severe, std::size_t at, bool value) {
    // Too few seconds left answers false for either value, so neither switch can happen near the
    // end.
    if (at + kSwitch > severe.size()) return false;
    for (std::size_t i = at; i < at + kSwitch; ++i)
        if (severe[i] != value) return false;
    return true;
}

// Without available seconds or counted blocks the ratio is 0 instead of a division by zero.
double Ratio(double count, double per) { return per == 0 ? 0 : count / per; }

}  // namespace

// Classifies all seconds first, because the state of a second depends on the nine after it. The
// second pass then counts each second as available or unavailable.
EpmsCounts CountEpmsSeconds(std::span<const EpmsSecond> seconds, std::uint32_t blocksPerSecond, EpmsSevere rule) {
    std::vector<bool> severe;
    for (const EpmsSecond& second : seconds) severe.push_back(Severe(second, blocksPerSecond, rule));
    EpmsCounts counts;
    std::uint64_t blocks = 0;  // of the available non-SES seconds
    std::uint32_t run = 0;     // available SES in a row
    bool available = true;
    for (std::size_t at = 0; at < seconds.size(); ++at) {
        // The look ahead puts the first second of a run of ten already into the new state. Two
        // clean seconds followed by ten severe ones switch at index 2 and give as = 2 and uas =
        // 10.
        if (available && RunFrom(severe, at, true)) available = false;
        else if (!available && RunFrom(severe, at, false)) available = true;
        if (!available) {
            ++counts.uas;
            run = 0;
            continue;
        }
        const EpmsSecond& second = seconds[at];
        ++counts.as;
        counts.ec += second.errored_blocks;
        if (severe[at]) {
            ++counts.ses;
            ++counts.es;
            ++run;
            continue;
        }
        // Checked only when a non-severe second follows, so a run still open at the end of the
        // seconds adds no period. Three severe seconds and a clean one add one, two severe seconds
        // add none.
        if (run >= 3 && run < kSwitch) ++counts.sep;
        run = 0;
        blocks += blocksPerSecond;
        counts.bbe += second.errored_blocks;
        // A defect makes a second severe, so only errored units can make one errored here.
        if (second.errored_blocks > 0) ++counts.es;
        else ++counts.efs;
    }
    counts.esr = Ratio(counts.es, counts.as);
    counts.sesr = Ratio(counts.ses, counts.as);
    counts.bber = Ratio(static_cast<double>(counts.bbe), static_cast<double>(blocks));
    counts.sepi = Ratio(counts.sep, counts.as);
    return counts;
}

std::span<const RecordBody::Field> EpmsModule::Fields() { return kFields; }

RecordBody EpmsModule::Encode(const EpmsCounts& counts) {
    RecordBody body(kFields);
    const std::pair<const char*, std::int64_t> numbers[] = {
        {"Ec", static_cast<std::int64_t>(counts.ec)}, {"Bbe", static_cast<std::int64_t>(counts.bbe)},
        {"Es", counts.es}, {"Ses", counts.ses}, {"Efs", counts.efs}, {"As", counts.as}, {"Uas", counts.uas},
        {"Sep", counts.sep}, {"Dm", counts.dm}, {"ValidityFlag", 1},
    };
    // ValidityFlag is always 1, and dm stays at its initial 0 in counts from CountEpmsSeconds.
    for (const auto& [field, value] : numbers) body.SetNumber(field, value);
    const std::pair<const char*, double> ratios[] = {
        {"Esr", counts.esr}, {"Sesr", counts.sesr}, {"Bber", counts.bber}, {"Sepi", counts.sepi}};
    for (const auto& [field, value] : ratios) body.SetReal(field, value);
    return body;
}

// Kept apart from the module and shared with the reaction, so that a call still running on a peer
// thread finds valid state after the module has gone.
struct EpmsModule::Core {
    Core(ModulePeer& on, std::uint32_t per) : peer(on), blocks(per) {}

    void OnMessage(const ModulePeer::Message& message) {
        if (message.operation != ModulePeer::Event || message.body.empty()) return;
        std::lock_guard<std::mutex> hold(mutex);
        if (message.body[0] == kVisible) visible[message.key] = true;
        if (message.body[0] == kInvisible) visible[message.key] = false;
    }

    ModulePeer& peer;
    const std::uint32_t blocks;
    mutable std::mutex mutex;
    // A key without an entry counts as invisible.
    std::map<std::string, bool> visible;
};

EpmsModule::EpmsModule(ModulePeer& peer, std::uint32_t blocksPerSecond)
    : core_(std::make_shared<Core>(peer, blocksPerSecond)) {
    peer.SetReaction([core = core_](const ModulePeer::Message& message) { core->OnMessage(message); });
}

// Frees the peer's single reaction slot. ModulePeer::Deliver copies the reaction before calling
// it, so a last call may still follow.
EpmsModule::~EpmsModule() { core_->peer.SetReaction(nullptr); }

EpmsCounts EpmsModule::Play(const std::string& key, std::span<const EpmsSecond> seconds) {
    return Publish(key, CountEpmsSeconds(seconds, core_->blocks));
}

EpmsCounts EpmsModule::PlayBits(const std::string& key, std::span<const EpmsSecond> seconds,
                                std::uint32_t bitsPerSecond) {
    return Publish(key, CountEpmsSeconds(seconds, bitsPerSecond, kEpmsBitsSevere));
}

EpmsCounts EpmsModule::Publish(const std::string& key, const EpmsCounts& counts) {
    const std::vector<std::uint8_t> body = Encode(counts).Encode();
    // The body is stored before the update goes, so a request that follows the update is answered
    // with the same counters.
    core_->peer.SetBody(key, body);
    if (IsVisible(key)) core_->peer.Send(ModulePeer::Update, key, body);
    return counts;
}

bool EpmsModule::IsVisible(const std::string& key) const {
    std::lock_guard<std::mutex> hold(core_->mutex);
    const auto found = core_->visible.find(key);
    return found != core_->visible.end() && found->second;
}
