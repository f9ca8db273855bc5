#pragma once
// The one rule of pointer processing, which the receive and transmit
// statistics and the injection controllers share: no pointer for a member
// path of a virtually concatenated group (own Mapping 13, 15, 25, 26), nor
// for a path whose payload is GFP (a child of Mapping 45). The child's
// placement is followed from AttachChildAppParam to DetachChildAppParam.
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_app_statistic.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/layers/common/layer_control.h"

// Whether a path of this own Mapping processes pointers at all.
bool IsPointerPath(std::uint8_t ownMapping);

class PointerChild {
public:
    // An earlier child is let go first, so that none is left watched.
    void Attach(Observer& controller, DbAppParamBase* child);
    void Detach(Observer& controller);
    // The rule over the own placement and the child's.
    bool IsSupported(DbAppParamBase& own) const;

private:
    DbAppParamBase* child_ = nullptr;
};

// A pointer statistics controller: supported by the rule, applicable when
// `Applicable` says so of its record; attaching a child evaluates at once,
// detaching it waits for the next notification.
template <class Record, bool (*Applicable)(Record&)>
class PointerStatisticControl : public SCtrlAppStatistic {
public:
    PointerStatisticControl(Record& statistic, DbAppParamBase& parameters, const char* name)
        : SCtrlAppStatistic(statistic, parameters, name), record_(statistic) {}
    ~PointerStatisticControl() override { child_.Detach(*this); }

    void AttachChildAppParam(DbAppParamBase* child) {
        child_.Attach(*this, child);
        Update(nullptr, nullptr);
    }
    void DetachChildAppParam() {
        child_.Detach(*this);
        Unsettle();
    }
    bool IsSupported() override { return child_.IsSupported(parameters_); }
    bool IsApplicable() override { return Applicable(record_); }

protected:
    bool WatchesEveryInput() const override { return true; }

private:
    Record& record_;
    PointerChild child_;
};

// The controller of a transmit pointer part: attached only on a path that
// processes pointers by its own Mapping at the join, and detached from
// exactly what that join attached.
template <class Controller>
class PointerPathControl final : public LayerControl {
public:
    template <class... Args>
    explicit PointerPathControl(DbAppParamBase& parameters, Args&&... args)
        : parameters_(parameters), controller_(std::forward<Args>(args)...) {}

    void Attach(TestCaseHandler* handler) override {
        Detach();
        if (!IsPointerPath(parameters_.GetMapping())) return;
        controller_.AttachApplication(handler);
        attached_ = true;
    }
    void Detach() override {
        if (attached_) controller_.DetachApplication();
        attached_ = false;
    }
    void Reset() override { controller_.ResetObjects(); }
    Controller& Get() { return controller_; }

private:
    DbAppParamBase& parameters_;
    Controller controller_;
    bool attached_ = false;
};
