#pragma once
// Keeps a transmit or receive configuration in step with its coupled twin:
// one copy at activation, then one for each change the twin notifies, as
// long as the application parameters say Coupled.
#include "instruments/transport/application/apf_processor.h"

class DbAppParamBase;
class DbCoupledObject;
class DbObject;

class ProcessorSyncCoupled : public ApfProcessor {
public:
    ProcessorSyncCoupled(DbCoupledObject& target, DbAppParamBase& parameters)
        : target_(target), parameters_(parameters) {}
    // Leaves the twin, so that it never tells a destroyed processor.
    ~ProcessorSyncCoupled() override;

    void Update(Subject* subject, Argument* argument) override;
    // Watches the twin (type 4), then activates.
    void Activate() override;
    // Leaves and forgets the twin.
    void Deactivate() override;
    virtual bool IsSyncActive();

    void SetCoupledObject(DbObject* coupled) { coupled_ = coupled; }
    DbObject* GetCoupledObject() const { return coupled_; }

private:
    DbCoupledObject& target_;
    DbAppParamBase& parameters_;
    DbObject* coupled_ = nullptr;
};
