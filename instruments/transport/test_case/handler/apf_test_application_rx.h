#pragma once
// What every receive application adds: its service-disruption triggers.
#include <memory>

#include "instruments/transport/test_case/handler/apf_test_application.h"

class DbSdtTriggers;

class ApfTestApplicationRx : public ApfTestApplication {
public:
    explicit ApfTestApplicationRx(const ApfIdentifier& identifier);
    ~ApfTestApplicationRx() override;

    // The base part, then the triggers, registered with the initial state
    // and editable.
    void CreateDbObjects() override;
    void DestroyDbObjects() override;

    DbSdtTriggers* GetSdtTriggers() const { return sdt_triggers_.get(); }

private:
    std::unique_ptr<DbSdtTriggers> sdt_triggers_;
};
