#pragma once
// The test case handler's parameters: its placement and whether the test
// mode may change, whether the test may be mounted, the recovered
// reference and the test mode every layer's controllers read.
#include <cstdint>

#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_app_param_base.h"

// Values of ETestMode.
enum : std::uint8_t { TestModeCoupled = 0, TestModeThroughMode = 1, TestModeDualRx = 2 };

class DbTchAppParam : public DbAppParamBase {
public:
    // Nothing is sent while constructing.
    explicit DbTchAppParam(const DbObjectIdentifier& identifier);
    void SetDefaults() override;

    // Setters store without validation, then send when automatic.
    void SetMountable(bool mountable);
    bool GetMountable();
    void SetTestModeModifiable(bool modifiable);
    bool GetTestModeModifiable();
    void SetRecoveredReference(const unsigned char& reference);
    void SetTestMode(unsigned char mode);
    unsigned char GetTestMode();

private:
    DbData<bool> test_mode_modifiable_{DbDataIdentifier("TestModeModifiable"), false};
    DbData<bool> mountable_{DbDataIdentifier("Mountable"), false};
    DbDataValidList<unsigned char> recovered_reference_{DbDataIdentifier("RecoveredReference")};
    DbData<unsigned char> test_mode_{DbDataIdentifier("TestMode")};
};
