/*
 * Splits an external timing direction into a base that owns the records, controllers and COM
 * objects, and a template that supplies their concrete classes. The base works through pure
 * virtual Make hooks that return base-class pointers, and the template overrides each hook from
 * its six class parameters. Records come first: the hooks for controllers and COM objects
 * dereference them. A concrete direction therefore adds only its types, its identifier and its
 * partner's name.
 */
#pragma once
// An external timing direction as a plain sub-application, never mounted:
// its configuration and statistics made with its objects, their
// controllers made once both directions' objects exist (the configuration
// controller finds the other direction's configuration by name), and their
// COM objects entered under the application's description
// ("/Pirrow/ExternalTimingRx/") from CreateComObjects to
// DestroyComObjects. Activation resets the configuration, then the
// statistics.
#include <memory>
#include <string>
#include <type_traits>

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/apf_sub_application.h"
#include "instruments/transport/layers/common/layer_com_object.h"
#include "instruments/transport/layers/physical/timing/sctrl_external_timing.h"

class SubAppExternalTimingHost : public ApfSubApplication {
public:
    ~SubAppExternalTimingHost() override;

    void CreateDbObjects() override;
    void DestroyDbObjects() override;
    // None without the other direction's configuration (traced).
    void CreateControllers() override;
    void DestroyControllers() override;
    void CreateComObjects() override;
    void DestroyComObjects() override;
    void Activate() override;

    // Borrowed pointers: ownership stays with the unique_ptr members, and the result is null while
    // the object does not exist.
    DbObject* GetConfigurationObject() const { return configuration_.get(); }
    DbObject* GetStatisticObject() const { return statistic_.get(); }
    SCtrlExternalTimingConfiguration* GetConfigurationController() const { return configuration_control_.get(); }
    SCtrlExternalTimingStatistic* GetStatisticController() const { return statistic_control_.get(); }

protected:
    // `partner`: the other direction's application name.
    SubAppExternalTimingHost(const ApfIdentifier& identifier, std::string partner);

    virtual std::unique_ptr<DbObject> MakeConfiguration(const DbObjectIdentifier& identifier) const = 0;
    virtual std::unique_ptr<DbObject> MakeStatistic(const DbObjectIdentifier& identifier) const = 0;
    // `partner` is the other direction's configuration record, so that record must already exist
    // when this hook is called.
    virtual std::unique_ptr<SCtrlExternalTimingConfiguration> MakeConfigurationControl(DbObject& partner) const = 0;
    virtual std::unique_ptr<SCtrlExternalTimingStatistic> MakeStatisticControl() const = 0;
    virtual LayerComObject MakeConfigurationCom() const = 0;
    virtual LayerComObject MakeStatisticCom() const = 0;

private:
    std::string KeyOf(const DbObject& record) const;
    void Enter(const LayerComObject& com, const DbObject& record);

    std::string partner_;
    std::unique_ptr<DbObject> configuration_;
    std::unique_ptr<DbObject> statistic_;
    // Declared after the records so that, with members destroyed in reverse order, the controllers
    // go before the records they were built on.
    std::unique_ptr<SCtrlExternalTimingConfiguration> configuration_control_;
    std::unique_ptr<SCtrlExternalTimingStatistic> statistic_control_;
    LayerComObject configuration_com_;
    LayerComObject statistic_com_;
};

// One direction: its records, controllers and classes.
template <class Configuration, class Statistic, class ConfigurationControl, class StatisticControl,
          class ConfigurationCom, class StatisticCom>
class SubAppExternalTimingDirection : public SubAppExternalTimingHost {
public:
    // The unchecked cast holds because MakeConfiguration below makes exactly this type. Calling
    // either accessor before the records exist dereferences a null pointer.
    Configuration& GetConfiguration() const { return static_cast<Configuration&>(*GetConfigurationObject()); }
    Statistic& GetStatistic() const { return static_cast<Statistic&>(*GetStatisticObject()); }

protected:
    using SubAppExternalTimingHost::SubAppExternalTimingHost;

    std::unique_ptr<DbObject> MakeConfiguration(const DbObjectIdentifier& identifier) const override {
        return std::make_unique<Configuration>(identifier);
    }
    std::unique_ptr<DbObject> MakeStatistic(const DbObjectIdentifier& identifier) const override {
        return std::make_unique<Statistic>(identifier);
    }
    // The cast is to a reference, so a partner record that is not a
    // DbExternalTimingConfigurationCoupled throws std::bad_cast instead of yielding null.
    std::unique_ptr<SCtrlExternalTimingConfiguration> MakeConfigurationControl(DbObject& partner) const override {
        return std::make_unique<ConfigurationControl>(GetConfiguration(),
                                                      dynamic_cast<DbExternalTimingConfigurationCoupled&>(partner));
    }
    // The constructor of StatisticControl decides what it is given: one that accepts (Statistic&,
    // Configuration&) also gets the configuration, any other gets the statistic alone. The choice
    // must be `if constexpr`, because with a plain `if` both calls would have to compile for both
    // directions.
    std::unique_ptr<SCtrlExternalTimingStatistic> MakeStatisticControl() const override {
        if constexpr (std::is_constructible_v<StatisticControl, Statistic&, Configuration&>)
            return std::make_unique<StatisticControl>(GetStatistic(), GetConfiguration());
        else
            return std::make_unique<StatisticControl>(GetStatistic());
    }
    LayerComObject MakeConfigurationCom() const override { return MakeLayerComOf<ConfigurationCom>(GetConfiguration()); }
    LayerComObject MakeStatisticCom() const override { return MakeLayerComOf<StatisticCom>(GetStatistic()); }
};
