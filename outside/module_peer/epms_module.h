#pragma once
// The module's error performance monitoring on the module peer: a test
// plays seconds for a record key (errored blocks and a defect flag each, at
// a number of blocks per second), and the module counts them as the
// recommendations for blocks do, answers the host's 201 for the record with
// the counters and sends them as a 200 while the record is visible.
//
//   ModulePeer peer;
//   EpmsModule module(peer);           // takes the peer's reaction
//   module.Play("SdhMsRx\xA7MsEpmsStatistic\xB6G829Ism\xB6near", seconds);
//
// Counting:
// - a second is errored (ES) with one errored block or a defect, severely
//   errored (SES) with 30 % or more of its blocks errored or a defect; for
//   G.821 (a pattern's bits, PlayBits) with one bit error, and severely
//   errored at a bit error ratio of 1e-3 or more or a defect (LSS);
// - unavailable time begins at the first of 10 consecutive SES and ends at
//   the first of 10 consecutive non-SES; a trailing run shorter than 10
//   keeps the state it found;
// - ES, SES, EFS, BBE (errored blocks outside SES) and Ec count only in
//   available time; ESR and SESR are per available second, BBER per block
//   of the available non-SES seconds;
// - a severely errored period (SEP) is an available run of 3 to 9 SES ended
//   by a non-SES; SEPI is SEPs per available second.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "outside/module_peer/test_case_module.h"

class ModulePeer;

struct EpmsSecond {
    std::uint32_t errored_blocks = 0;
    bool defect = false;
};

struct EpmsCounts {
    std::uint64_t ec = 0, bbe = 0;
    std::uint32_t es = 0, ses = 0, efs = 0, as = 0, uas = 0, sep = 0, dm = 0;
    double esr = 0, sesr = 0, bber = 0, sepi = 0;
};

// What makes a second severely errored besides a defect: errored units
// (blocks, or bits) of at least numerator / denominator of the second's.
struct EpmsSevere {
    std::uint32_t numerator, denominator;
};
inline constexpr EpmsSevere kEpmsBlocksSevere{3, 10};
inline constexpr EpmsSevere kEpmsBitsSevere{1, 1000};

// The counters of a played run of seconds.
EpmsCounts CountEpmsSeconds(std::span<const EpmsSecond> seconds, std::uint32_t blocksPerSecond,
                            EpmsSevere severe = kEpmsBlocksSevere);

class EpmsModule {
public:
    // The record's fields in the order the link carries them.
    static std::span<const RecordBody::Field> Fields();
    static RecordBody Encode(const EpmsCounts& counts);

    explicit EpmsModule(ModulePeer& peer, std::uint32_t blocksPerSecond = 8000);
    ~EpmsModule();
    EpmsModule(const EpmsModule&) = delete;
    EpmsModule& operator=(const EpmsModule&) = delete;

    // Counts `seconds` for the record `key` (its full key) from zero: the
    // peer answers its 201 with them from now on, and they go as a 200 at
    // once when the record is visible.
    EpmsCounts Play(const std::string& key, std::span<const EpmsSecond> seconds);
    // The same for a pattern's G.821 record: each second's bit errors of
    // `bitsPerSecond`.
    EpmsCounts PlayBits(const std::string& key, std::span<const EpmsSecond> seconds, std::uint32_t bitsPerSecond);
    bool IsVisible(const std::string& key) const;

private:
    EpmsCounts Publish(const std::string& key, const EpmsCounts& counts);

    struct Core;
    std::shared_ptr<Core> core_;
};
