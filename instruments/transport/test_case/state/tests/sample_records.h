#pragma once
// The records of a sample layer: a configuration with a valid set and a
// range that follows its coupled twin, an injection with its alarm and
// error groups, and a statistics record with two alarms and one error whose
// controller offers service-disruption triggers on SDT layer 13 and has one
// rule row: AlarmAis is unapplicable while the configuration's Framing is 0.
#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/test_case/state/sctrl_app_statistic_with_sdt.h"

namespace sample {

class Configuration : public DbCoupledObject {
public:
    explicit Configuration(const DbObjectIdentifier& identifier) : DbCoupledObject(identifier, false) {
        AddMember(framing);
        AddMember(level);
        framing.SetValidValues({0, 1, 2});
        SetAutoUpdate(false);
        Configuration::SetDefaults();
        SetAutoUpdate(true);
    }
    explicit Configuration(const char* owner) : Configuration(DbObjectIdentifier(owner, "Configuration")) {}
    void SetDefaults() override {
        framing.Set(1);
        level.Set(1);
        AutoUpdate();
    }
    void SyncFromCoupled(DbCoupledObject& coupled) override {
        auto& twin = static_cast<Configuration&>(coupled);
        // Only a change goes on: the twins follow each other both ways.
        const DbChangeFlags changed = framing.Set(twin.framing.GetValue()) | level.Set(twin.level.GetValue());
        if (changed.Any()) AutoUpdate();
    }
    DbDataValidList<unsigned char> framing{DbDataIdentifier("Framing")};
    DbDataValidRange<unsigned char> level{DbDataIdentifier("Level"), 1, 10};
};

class Injection : public DbBaseInjection {
public:
    explicit Injection(const DbObjectIdentifier& identifier = DbObjectIdentifier("SmplTx", "Injection"))
        : DbBaseInjection(identifier, true, true) {
        AlarmType().SetValidValues({0, 1});
        ManualErrorType().SetValidValues({0});
        AutomatedErrorType().SetValidValues({0});
    }
};

class Statistic : public DbBaseStatistic {
public:
    explicit Statistic(const DbObjectIdentifier& identifier = DbObjectIdentifier("SmplRx", "Statistic"))
        : DbBaseStatistic(identifier, false) {
        AddMember(los);
        AddMember(ais);
        AddMember(bit);
    }
    const Alarms& GetAlarms() const override { return alarms_; }
    const Errors& GetErrors() const override { return errors_; }
    DbData<AlarmContainer> los{DbDataIdentifier("AlarmLos")}, ais{DbDataIdentifier("AlarmAis")};
    DbData<ErrorContainer> bit{DbDataIdentifier("ErrorBit")};

private:
    Alarms alarms_{{0, &los}, {1, &ais}};
    Errors errors_{{0, &bit}};
};

inline constexpr ESdtLayer kRxLayer = ESdtLayerE1;
inline constexpr std::uint32_t kFramingZero = 1u << 16;
inline constexpr SCtrlMemberRule kRxStatisticRules[] = {{"AlarmAis", SCtrlCondition::Unapplicable, kFramingZero}};

class RxStatisticController : public SCtrlAppStatisticWithSdt {
public:
    RxStatisticController(Statistic& statistic, DbAppParamBase& parameters, DbSdtTriggers& triggers,
                          Configuration& configuration)
        : SCtrlAppStatisticWithSdt(statistic, parameters, triggers, kRxLayer, "SmplRxStatistic"),
          configuration_(configuration) {
        AddMemberRules(kRxStatisticRules);
        configuration_.Register(this, 0x02);
    }
    ~RxStatisticController() override { configuration_.Unregister(this); }

protected:
    std::uint32_t GetFacts() override { return configuration_.framing.GetValue() == 0 ? kFramingZero : 0; }

private:
    Configuration& configuration_;
};

}  // namespace sample
