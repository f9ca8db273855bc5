#pragma once
// A small active rule: an observer that reacts to its subjects only while
// it is active, and works once when it is activated.
#include <atomic>

#include "instruments/transport/runtime/observer.h"

class ApfProcessor : public Observer {
public:
    // Derived processors test IsActive themselves.
    void Update(Subject*, Argument*) override {}
    // Active, then one Update with nulls.
    virtual void Activate();
    virtual void Deactivate() { active_.store(false, std::memory_order_release); }

    bool IsActive() const { return active_.load(std::memory_order_acquire); }

private:
    // Read on the database's threads as they notify, written where the
    // rule is started and stopped.
    std::atomic<bool> active_{false};
};
