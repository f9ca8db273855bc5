#pragma once
// Decides when the host's time goes to the module: at activation, when the
// clock has moved by more than 10 s since the previous update, and otherwise
// every 3600 updates.
#include <cstdint>

#include "instruments/transport/application/apf_processor.h"

class ApfApplication;

class ProcessorTimeSynchronizer : public ApfProcessor {
public:
    static constexpr std::uint32_t kUpdateLimit = 3600;
    static constexpr std::int64_t kMaximumJump = 10;

    // Watches the subject (type 4) for the rest of its life; a missing
    // subject throws ExceptionRuntimeError.
    ProcessorTimeSynchronizer(ApfApplication* application, Subject* subject);
    ~ProcessorTimeSynchronizer() override;

    void Update(Subject* subject, Argument* argument) override;

    std::uint32_t GetUpdateCount() const { return update_count_; }

private:
    Subject* subject_;
    ApfApplication* application_;
    std::uint32_t update_count_ = 0;
};
