#pragma once
// A small active rule: an observer that reacts to its subjects only while
// it is active, and works once when it is activated.
#include "instruments/transport/runtime/observer.h"

class ApfProcessor : public Observer {
public:
    // Derived processors test IsActive themselves.
    void Update(Subject*, Argument*) override {}
    // Active, then one Update with nulls.
    virtual void Activate();
    virtual void Deactivate() { active_ = false; }

    bool IsActive() const { return active_; }

private:
    bool active_ = false;
};
