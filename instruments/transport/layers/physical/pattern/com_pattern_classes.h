#pragma once
// The pattern layers' COM classes, each over its record: the configuration
// of either direction (its owner), the injection, the received statistics
// (an alarm or error of no type is E_INVALIDARG and no item) and the user
// patterns (its owner).
#include <cstdint>

#include "instruments/transport/layers/common/layer_injection_com.h"
#include "instruments/transport/layers/physical/electrical/com_physical_statistic.h"
#include "instruments/transport/layers/physical/pattern/db_pattern_configuration_coupled.h"
#include "instruments/transport/layers/physical/pattern/db_pattern_injection.h"
#include "instruments/transport/layers/physical/pattern/db_pattern_statistic_rx.h"
#include "instruments/transport/layers/physical/pattern/db_user_pattern_configuration.h"
#include "instruments/transport/layers/physical/pattern/pattern_interfaces.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Db>
class ComPatternConfiguration : public LayerCom<T, Clsid, Itf, Db, LayerComKind::Owner> {
public:
    // The low byte of the long, as an enumeration's.
    HRESULT put_CurrentUserPatternIndex(LONG index) override {
        return this->template WriteRow<LayerRowOf(Db::kMembers, "CurrentUserPatternIndex")>(
            static_cast<std::uint8_t>(index));
    }
};

class ComPatternConfigurationTx
    : public ComPatternConfiguration<ComPatternConfigurationTx, CLSID_ComPatternConfigurationTx,
                                     IPatternConfigurationTx, DbPatternConfigurationTx> {
public:
    QUOR_LAYER_METHODS(IPatternConfigurationTx)
};
class ComPatternConfigurationRx
    : public ComPatternConfiguration<ComPatternConfigurationRx, CLSID_ComPatternConfigurationRx,
                                     IPatternConfigurationRx, DbPatternConfigurationRx> {
public:
    QUOR_LAYER_METHODS(IPatternConfigurationRx)
};
class ComPatternInjection : public LayerInjectionCom<ComPatternInjection, CLSID_ComPatternInjection, IPatternInjection,
                                                     DbPatternInjection, EPatternErrorType, EPatternAlarmType> {
public:
    QUOR_LAYER_METHODS(IPatternInjection)
};
class ComPatternStatisticRx : public ComPhysicalStatistic<ComPatternStatisticRx, CLSID_ComPatternStatisticRx,
                                                          IPatternStatisticRx, DbPatternStatisticRx> {
public:
    QUOR_LAYER_METHODS(IPatternStatisticRx)
    HRESULT GetAlarm(EPatternAlarmType type, IAlarm** alarm) override { return Snapshot<ComAlarm>(type, alarm); }
    HRESULT GetError(EPatternErrorType type, IError** error) override { return Snapshot<ComError>(type, error); }
};

// A user pattern by its index, 1 to 10: any other index is "Invalid user
// pattern index" whether read or written.
class ComUserPatternConfiguration
    : public LayerCom<ComUserPatternConfiguration, CLSID_ComUserPatternConfiguration, IUserPatternConfiguration,
                      DbUserPatternConfiguration, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IUserPatternConfiguration)
    // The pattern's bits as a long.
    HRESULT GetUserPattern(LONG index, LONG* pattern) override;
    // The long's bits as the pattern, sent.
    HRESULT SetUserPattern(LONG index, LONG pattern) override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComPatternConfigurationTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComPatternConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComPatternInjection)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComPatternStatisticRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComUserPatternConfiguration)
