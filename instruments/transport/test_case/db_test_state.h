#pragma once
// The global state of the test, an ETestState value. Local: it never
// travels; the test state processor owns it and publishes it itself.
#include <cstdint>

#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_object.h"

// Values of ETestState.
enum : std::uint8_t {
    TestStateNotMounted = 0,
    TestStateTestTree = 1,
    TestStateMounting = 2,
    TestStateMonitoringStopped = 3,
    TestStateMonitoringStarted = 4,
    TestStateGeneratingReport = 5,
    TestStateSavingTestcaseWhileMonitoring = 6,
    TestStateSavingTestcaseWhileNotMonitoring = 7,
    TestStateLoadingFromFile = 8,
    TestStateClearing = 9,
    TestStateSMStructureScanInProgress = 10,
    TestStateSMStructureScanStopped = 11,
    TestStateSMAlarmScan = 12,
    TestStateSMChangingActivePath = 13,
    TestStateStarting = 14,
    TestStateStopping = 15,
};

class DbTestState : public DbObject {
public:
    // Valid values 0 to 13; the processor stores 14 and 15 unvalidated.
    explicit DbTestState(const DbObjectIdentifier& identifier);
    void SetDefaults() override {}

    void SetTestState(unsigned char state);
    unsigned char GetTestState();
    DbDataValidList<unsigned char>& TestState() { return test_state_; }

private:
    DbDataValidList<unsigned char> test_state_{DbDataIdentifier("TestState")};
};
