#pragma once
// Something that subjects tell about their changes.
#include "instruments/transport/runtime/observer_stats.h"

class Argument;
class Subject;

class Observer {
public:
    Observer() : stats_(*this) {}
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    virtual ~Observer() = default;

    // The entry a subject calls: counts one refresh, then updates.
    virtual void Notify(Subject* subject, Argument* argument);
    // Either may be null (a processor updates itself when it is activated).
    virtual void Update(Subject* subject, Argument* argument) = 0;

    ObserverStats& GetStats() { return stats_; }
    const ObserverStats& GetStats() const { return stats_; }

private:
    ObserverStats stats_;
};
