/*
 * Builds a small transmit and a small receive application on ApfLayerApplication. The application
 * constructors only list parts; objects are made in CreateDbObjects and controllers later in
 * CreateControllers, so a controller's factory can fetch any object by its part index. On the
 * receive side the statistics controller observes the configuration and turns its framing into a
 * fact, which decides whether the rule row applies.
 */
#pragma once
// A sample layer, as data: "SmplTx" with a coupled configuration and an
// injection object, "SmplRx" with the same configuration and a statistics
// object that offers service-disruption triggers on SDT layer 13. One rule
// row: AlarmAis is unapplicable while Framing is 0.
#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/database/state/apf_layer_application.h"
#include "instruments/transport/database/state/sctrl_app_configuration.h"
#include "instruments/transport/database/state/sctrl_app_injection.h"
#include "instruments/transport/database/state/sctrl_app_statistic_with_sdt.h"
#include "instruments/transport/framework/application/apf_test_application_rx.h"

namespace sample {

class Configuration : public DbCoupledObject {
public:
    explicit Configuration(const char* owner) : DbCoupledObject(DbObjectIdentifier(owner, "Configuration"), false) {
        AddMember(framing);
        AddMember(level);
        framing.SetValidValues({0, 1, 2});
        // Automatic updating is off while the defaults are set, because SetDefaults ends in
        // AutoUpdate and the object is still under construction.
        SetAutoUpdate(false);
        Configuration::SetDefaults();
        SetAutoUpdate(true);
    }
    void SetDefaults() override {
        framing.Set(1);
        level.Set(1);
        AutoUpdate();
    }
    // The twin must also be a Configuration, since the cast is not checked.
    void SyncFromCoupled(DbCoupledObject& coupled) override {
        auto& twin = static_cast<Configuration&>(coupled);
        // Only a change goes on: the twins follow each other both ways.
        const DbChangeFlags changed = framing.Set(twin.framing.GetValue()) | level.Set(twin.level.GetValue());
        // One update covers both members. If the twin goes from framing 1 to 0, this side changes
        // and updates once; when the twin follows back it finds equal values and the exchange
        // ends.
        if (changed.Any()) AutoUpdate();
    }
    DbDataValidList<unsigned char> framing{DbDataIdentifier("Framing")};
    DbDataValidRange<unsigned char> level{DbDataIdentifier("Level"), 1, 10};
};

// The valid types agree with the numbers Statistic uses: alarms 0 and 1, and error 0 for both
// manual and automated errors.
class Injection : public DbBaseInjection {
public:
    Injection() : DbBaseInjection(DbObjectIdentifier("SmplTx", "Injection"), true, true) {
        AlarmType().SetValidValues({0, 1});
        ManualErrorType().SetValidValues({0});
        AutomatedErrorType().SetValidValues({0});
    }
};

class Statistic : public DbBaseStatistic {
public:
    Statistic() : DbBaseStatistic(DbObjectIdentifier("SmplRx", "Statistic"), false) {
        AddMember(los);
        AddMember(ais);
        AddMember(bit);
    }
    const Alarms& GetAlarms() const override { return alarms_; }
    const Errors& GetErrors() const override { return errors_; }
    DbData<AlarmContainer> los{DbDataIdentifier("AlarmLos")}, ais{DbDataIdentifier("AlarmAis")};
    DbData<ErrorContainer> bit{DbDataIdentifier("ErrorBit")};

private:
    // Pairs each type number with the address of this object's own member, so the entries are good
    // only as long as the object lives.
    Alarms alarms_{{0, &los}, {1, &ais}};
    Errors errors_{{0, &bit}};
};

inline constexpr ESdtLayer kRxLayer = ESdtLayerE1;
// A fact needs a bit of its own, because a row applies as soon as one bit of its mask is set.
inline constexpr std::uint32_t kFramingZero = 1u << 16;
// With framing 0 the facts hold 0x10000, the mask matches and AlarmAis is evaluated as
// unapplicable; with framing 1 this bit is clear and the row is skipped.
inline constexpr SCtrlMemberRule kRxStatisticRules[] = {{"AlarmAis", SCtrlCondition::Unapplicable, kFramingZero}};

class RxStatisticController : public SCtrlAppStatisticWithSdt {
public:
    RxStatisticController(Statistic& statistic, DbAppParamBase& parameters, DbSdtTriggers& triggers,
                          Configuration& configuration)
        : SCtrlAppStatisticWithSdt(statistic, parameters, triggers, kRxLayer, "SmplRxStatistic"),
          configuration_(configuration) {
        AddMemberRules(kRxStatisticRules);
        // Observing the configuration lets a framing change reach this controller, whose own
        // object does not contain that member.
        configuration_.Register(this, 0x02);
    }
    // The configuration must still exist here, so DestroyControllers has to come before
    // DestroyDbObjects.
    ~RxStatisticController() override { configuration_.Unregister(this); }

protected:
    // Framing is read afresh at each call, so no stored copy can fall behind the configuration.
    std::uint32_t GetFacts() override { return configuration_.framing.GetValue() == 0 ? kFramingZero : 0; }

private:
    Configuration& configuration_;
};

// Serves both applications, and relies on each adding its Configuration first: Object casts part 0
// without a check. The controller's name follows the application's, as in "SmplTxConfiguration".
template <class Application>
std::unique_ptr<SCtrlBaseContext> ConfigurationController(Application& application) {
    return std::make_unique<SCtrlAppConfiguration>(application.template Object<Configuration>(0),
                                                   *application.GetAppParam(),
                                                   application.GetIdentifier().GetName() + "Configuration");
}

class SmplTx : public ApfLayerApplication<ApfTestApplication> {
public:
    SmplTx() : ApfLayerApplication(ApfIdentifier("SmplTx", 201)) {
        // Added first, so it is part 0. Its coupled role also makes CreateControllers give it a
        // sync processor, which follows the twin's configuration.
        AddPart(
            ApfLayerRole::CoupledConfiguration, [] { return std::make_unique<Configuration>("SmplTx"); },
            [](auto& application) { return ConfigurationController(application); });
        // Added second, which is the index 1 its controller's factory asks for; reordering the
        // parts means changing the indices.
        AddPart(
            ApfLayerRole::Injection, [] { return std::make_unique<Injection>(); },
            [](auto& application) {
                return std::make_unique<SCtrlAppInjection>(application.template Object<Injection>(1),
                                                           *application.GetAppParam(), "SmplTxInjection");
            });
    }
};

class SmplRx : public ApfLayerApplication<ApfTestApplicationRx> {
public:
    SmplRx() : ApfLayerApplication(ApfIdentifier("SmplRx", 202)) {
        AddPart(
            ApfLayerRole::CoupledConfiguration, [] { return std::make_unique<Configuration>("SmplRx"); },
            [](auto& application) { return ConfigurationController(application); });
        AddPart(
            ApfLayerRole::Statistic, [] { return std::make_unique<Statistic>(); },
            [](auto& application) {
                // Needs two parts, its own statistic at 1 and the configuration at 0; both exist
                // by now. The SDT triggers are dereferenced, so the application must have them
                // before controllers are made.
                return std::make_unique<RxStatisticController>(
                    application.template Object<Statistic>(1), *application.GetAppParam(),
                    *application.GetSdtTriggers(), application.template Object<Configuration>(0));
            });
    }
};

}  // namespace sample
