#pragma once
// The common base of every layer's error and alarm injection object: manual
// and automated error generation and alarm generation. Layers fill the
// valid error and alarm types.
#include <cstdint>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/event_container.h"

class DbBaseInjection : public DbObject {
public:
    static constexpr std::uint8_t kMinimumManualErrors = 1;
    static constexpr std::uint8_t kMaximumManualErrors = 50;
    static constexpr double kMinimumErrorRate = 1e-10;
    static constexpr double kMaximumErrorRate = 0.01;

    // Only the members of the enabled groups are in the member map, so only
    // they travel and take states.
    DbBaseInjection(const DbObjectIdentifier& identifier, bool alarmGroup, bool errorGroup);

    // Every value of both groups, whether mapped or not; the types stay.
    void SetDefaults() override;
    virtual bool IsSameErrorType() const;
    // Whether SetDefaults would leave every value as it is; false where a
    // record does not tell.
    virtual bool AtDefaults() const { return false; }
    bool HasAlarmGroup() const { return alarm_group_; }
    bool HasErrorGroup() const { return error_group_; }

    void SetManualErrorType(std::uint8_t type);
    void SetAutomatedErrorType(std::uint8_t type);
    void SetAlarmType(std::uint8_t type);
    void SetAlarmGenerationStatus(bool on);
    void SetAmountOfManualErrors(std::uint8_t amount);
    void SetAutomatedErrorRate(double rate);
    void SetAutomatedErrorGenerationStatus(bool on);
    void SetAutomatedErrorContinuousModeStatus(bool on);
    // Not validated: the value follows into the new range.
    void SetAutomatedErrorRateMaximum(double maximum);

    std::uint8_t GetManualErrorType();
    std::uint8_t GetAutomatedErrorType();
    std::uint8_t GetAlarmType();
    bool GetAlarmGenerationStatus();
    std::uint8_t GetAmountOfManualErrors();
    double GetAutomatedErrorRate();
    bool GetAutomatedErrorGenerationStatus();
    bool GetAutomatedErrorContinuousModeStatus();

    // The owner's event to the peer.
    bool SendManualError(DbSendFailure* why = nullptr);

    DbDataValidList<unsigned char>& ManualErrorType() { return manual_error_type_; }
    DbDataValidList<unsigned char>& AutomatedErrorType() { return automated_error_type_; }
    DbDataValidList<unsigned char>& AlarmType() { return alarm_type_; }
    DbData<bool>& AlarmGenerationStatus() { return alarm_generation_status_; }
    DbDataValidRange<unsigned char>& AmountOfManualErrors() { return amount_of_manual_errors_; }
    DbData<EventContainer>& SendManualErrorMember() { return send_manual_error_; }
    DbDataValidRange<double>& AutomatedErrorRate() { return automated_error_rate_; }
    DbData<bool>& AutomatedErrorGenerationStatus() { return automated_error_generation_status_; }
    DbData<bool>& AutomatedErrorContinuousModeStatus() { return automated_error_continuous_mode_status_; }

protected:
    // Whether SetDefaults would leave the values of both groups as they are.
    bool GroupsAtDefaults() const;
    // Whether the alarm and both error types are `type`.
    bool TypesAre(std::uint8_t type) const;

private:
    bool alarm_group_;
    bool error_group_;
    DbDataValidList<unsigned char> manual_error_type_{DbDataIdentifier("ManualErrorType")};
    DbDataValidList<unsigned char> automated_error_type_{DbDataIdentifier("AutomatedErrorType")};
    DbDataValidList<unsigned char> alarm_type_{DbDataIdentifier("AlarmType")};
    DbData<bool> alarm_generation_status_{DbDataIdentifier("AlarmGenerationStatus"), false};
    DbDataValidRange<unsigned char> amount_of_manual_errors_{DbDataIdentifier("AmountOfManualErrors"),
                                                             kMinimumManualErrors, kMaximumManualErrors};
    DbData<EventContainer> send_manual_error_{DbDataIdentifier("SendManualError")};
    DbDataValidRange<double> automated_error_rate_{DbDataIdentifier("AutomatedErrorRate"), kMinimumErrorRate,
                                                   kMaximumErrorRate};
    DbData<bool> automated_error_generation_status_{DbDataIdentifier("AutomatedErrorGenerationStatus"), false};
    DbData<bool> automated_error_continuous_mode_status_{DbDataIdentifier("AutomatedErrorContinuousModeStatus"),
                                                         false};
};
