#pragma once
// The controller of a transmitted path: its error-rate limit from the frame
// geometry, the LOM alarm by own and payload Mapping, its trace members by
// TraceStatus, and the trace of a virtual-concatenation member.
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/test_case/state/sctrl_path_sources.h"

class DbBasePathInjection;

class SCtrlBasePathInjection : public SCtrlAppInjection {
public:
    static constexpr std::int32_t kNoLineRate = 7;
    // The trace switched off; a layer on path injection declares above it.
    static constexpr SCtrlFacts kFacts = SCtrlAppInjection::kFacts.Declare(1);

    SCtrlBasePathInjection(DbBasePathInjection& injection, DbAppParamBase& parameters);
    ~SCtrlBasePathInjection() override;

    // 7 and above: no line rate; everything is evaluated but the rate cap,
    // which keeps the maximum as it is.
    void SetLayerIndex(std::int32_t index);
    std::int32_t GetLayerIndex() const { return layer_index_; }
    void AttachPayloadSource(DbAppParamBase* source);
    void DetachPayloadSource();
    // Ignored while a source is attached.
    void AttachTraceSource(DbObject* source, int vcg);
    void DetachTraceSource();
    // The low-order 64-byte text for own Mapping 16, else the high-order one.
    void SetDefaultTraces();

    // The valid types and formats, then the defaults, sent.
    void ResetAndUpdate() override;

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;
    std::uint32_t GetFacts() override;
    // The parameters, the test's, the payload, the trace source and the
    // line rate, which is set without an update.
    bool WatchesEveryInput() const override { return true; }

private:
    DbBasePathInjection& path_;
    std::int32_t layer_index_ = kNoLineRate;
    bool no_rate_traced_ = false;
    SCtrlPayloadSource payload_;
    SCtrlTraceSource trace_;
};
