#pragma once
// A GFP channel controller in its host: bound by the host, before it
// joins, to the parent's GFP global configuration (and, for the injection,
// to the feedback whose done event ends a manual injection); then attached
// to the test, that record and that source; detached from all at leave;
// reset at mount.
#include <cstdint>
#include <memory>
#include <utility>

#include "instruments/transport/layers/common/layer_controls.h"

class ApfTestApplication;
class DbGfpGlobalConfigurationCoupled;

template <class Controller>
class GfpSignalControl final : public LayerControl {
public:
    template <class... Args>
    explicit GfpSignalControl(Args&&... args) : controller_(std::forward<Args>(args)...) {}

    void Bind(DbGfpGlobalConfigurationCoupled* global, DbObject* source = nullptr) {
        global_ = global;
        source_ = source;
    }
    void Attach(TestCaseHandler* handler) override {
        controller_.AttachApplication(handler);
        controller_.AttachGlobalConfiguration(global_);
        if constexpr (requires { controller_.AttachSource(source_, kDoneEvent); })
            if (source_) controller_.AttachSource(source_, kDoneEvent);
    }
    void Detach() override {
        controller_.DetachGlobalConfiguration();
        controller_.DetachApplication();
        if constexpr (requires { controller_.DetachSource(); }) controller_.DetachSource();
    }
    void Reset() override { controller_.ResetObjects(); }
    Controller& Get() { return controller_; }

    static GfpSignalControl& Of(const LayerControls& controls, std::size_t part) {
        return static_cast<GfpSignalControl&>(*controls.At(part));
    }

private:
    static constexpr std::uint8_t kDoneEvent = 10;
    Controller controller_;
    DbGfpGlobalConfigurationCoupled* global_ = nullptr;
    DbObject* source_ = nullptr;
};

// The configuration of `application`'s parent when that is a `Parent` (the
// GFP global host of the same direction); else none, traced.
template <class Parent>
DbGfpGlobalConfigurationCoupled* ParentGfpConfiguration(const ApfTestApplication& application);
