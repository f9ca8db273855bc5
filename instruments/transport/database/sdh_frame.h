#pragma once
// SONET/SDH frame geometry of a signal and the smallest error rates the
// generator can produce on it: one errored unit per frame of the layer. An
// STS-1 carries 6480 bits per 125 us frame.
#include <cstdint>

class SdhFrame {
public:
    // An index outside its range stays 0.
    SdhFrame() = default;
    SdhFrame(std::int32_t rate, std::int32_t container, std::int32_t tributary);
    explicit SdhFrame(std::int32_t tributary) : SdhFrame(0, 0, tributary) {}
    virtual ~SdhFrame() = default;

    // Container 0 without the flag: 6120 bits; otherwise 6264 x factor.
    double GetPathPayloadBits(bool flag) const;
    double GetPathRateStep(bool flag) const { return 8.0 / GetPathPayloadBits(flag); }
    double GetLineRateStep() const { return 8.0 / FrameBits(); }
    double GetMsRateStep() const;
    // 255 in place of 8 x m above 255 (rate indices 5 and 6).
    double GetMsRateStepCapped() const;
    double GetTributaryRateStep() const;
    double GetTributarySingleRateStep() const;

    // Keeps the leading significant digit and n more, towards zero. A value
    // already that short is kept as it stands rather than lose an ulp; 0,
    // NaN and infinities come back unchanged.
    static double TruncateToSignificantDigits(double value, unsigned n);

    std::int32_t GetRateIndex() const { return rate_; }
    std::int32_t GetContainerIndex() const { return container_; }
    std::int32_t GetTributaryIndex() const { return tributary_; }

private:
    double Multiplier() const;
    double FrameBits() const;

    std::int32_t rate_ = 0;
    std::int32_t container_ = 0;
    std::int32_t tributary_ = 0;
};
