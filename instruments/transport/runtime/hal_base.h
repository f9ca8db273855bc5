#pragma once
// A hardware block: an observer that becomes active when it is told of a
// state whose flags are both clear.
#include "instruments/transport/runtime/hal_instance_id.h"
#include "instruments/transport/runtime/observer.h"

// The two state flags a block looks at; an argument that carries them takes
// this as a second base.
class HalStateFlags {
public:
    virtual ~HalStateFlags() = default;
    bool stateFlag1 = false;
    bool stateFlag2 = false;
};

class HalBase : public Observer {
public:
    HalBase(const HalInstanceId& id, const char* name) : id_(id), name_(name) {}

    // Activates the block when `argument` carries both state flags clear.
    void Update(Subject* subject, Argument* argument) override;
    virtual int Activate();
    virtual int Deactivate();

    bool IsActive() const { return active_; }
    const HalInstanceId& GetInstanceId() const { return id_; }
    const char* GetName() const { return name_; }

private:
    const HalInstanceId& id_;
    const char* name_;
    bool active_ = false;
};
