#pragma once
// What the signal carried on an electrical connector, known by its mapping
// code, allows: line codings (the first is the default), receive
// terminations, transmit line build-outs with their default, the state of
// the receiver's excessive-zeros error, and the automated EXZ rate caps
// (none where EXZ cannot be injected).
#include <cstdint>
#include <span>

enum class ElecConnExz : std::uint8_t { Applicable, Unapplicable, Unchanged };

struct ElecConnSignal {
    std::span<const double> line_codings;
    std::span<const double> terminations;
    std::span<const double> lbos;
    std::uint8_t lbo_default;
    ElecConnExz exz;
    // The automated EXZ rate's maximum with the default line coding and
    // with another; 0 where EXZ is not injected.
    double exz_cap;
    double exz_cap_other_coding;
};

// The signal of a mapping; the plain B8ZS signal for 0 and every code
// without its own line settings.
const ElecConnSignal& ElecConnSignalOf(std::uint32_t mapping);

// The automated error rate's range while CV is injected.
inline constexpr double kCvRateMinimum = 1e-9, kCvRateMaximum = 0.01;

// A controller told the signal its connector carries: the mapping code of
// the child application placed on it, 0 when there is none.
class ElecConnMapped {
public:
    virtual void SetSignalMapping(std::uint32_t mapping) = 0;

protected:
    ~ElecConnMapped() = default;
};
