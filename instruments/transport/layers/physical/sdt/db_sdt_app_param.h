#pragma once
// The placement of a service disruption receiver, with the handler that
// runs its test and the receive data path it measures on (empty: none).
// Both are editable from the start.
#include <string>

#include "instruments/transport/database/db_app_param_base.h"

class DbSdtAppParam : public DbAppParamBase {
public:
    explicit DbSdtAppParam(const DbObjectIdentifier& identifier);

    // Each validates, sets and updates.
    void SetActiveTCH(const std::string& name);
    void SetActiveDataPath(const std::string& path);
    // Each asks the owner for current values first.
    std::string GetActiveTCH();
    std::string GetActiveDataPath();
    // Both empty, then the placement's defaults.
    void SetDefaults() override;

private:
    DbData<StringContainer> active_tch_{DbDataIdentifier("ActiveTCH")};
    DbData<StringContainer> active_data_path_{DbDataIdentifier("ActiveDataPath")};
};
