#pragma once
// The external timing controllers. Their predicates are fixed: the
// configurations are always editable objects and the statistics walk to
// read-only. Each configuration controller watches its own configuration
// (type 1) and the other direction's (type 2): a change of the other's
// copies what both kinds of interface share (framing and line coding
// between the two E1 jacks; interface type too between DS1 and E1
// Bantam), the other's interface type limits this one's, this one's type
// gives its framings, line codings and line build-outs, and the member
// states follow. A value changed is sent, which tells the other
// direction's controller in turn; the walk ends once a copy changes
// nothing.
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_config.h"
#include "instruments/transport/test_case/state/sctrl_statistic.h"
#include "instruments/transport/layers/physical/timing/db_external_timing_configuration_coupled.h"
#include "instruments/transport/layers/physical/timing/db_external_timing_statistic.h"

class SCtrlExternalTimingConfiguration : public SCtrlConfig {
public:
    ~SCtrlExternalTimingConfiguration() override;

    void Update(Subject* subject, Argument* argument) override;
    DbObject* GetDbObject() override { return &own_; }
    bool IsReady() override { return true; }
    bool IsApplicable() override { return true; }
    bool IsEditable() override { return true; }
    // The defaults, then every observer told.
    virtual void ResetDbObjects();

protected:
    SCtrlExternalTimingConfiguration(DbExternalTimingConfigurationCoupled& own,
                                     DbExternalTimingConfigurationCoupled& partner);
    // The direction's own member sets and states; the flags of what changed.
    virtual DbChangeFlags SetOwnValidSets(std::uint8_t type) = 0;
    virtual bool SetOwnStates(std::uint8_t type) = 0;
    bool SetSharedStates(std::uint8_t type);
    bool Evaluate(LayerHandle<TimingByte> member, bool applicable);

    DbExternalTimingConfigurationCoupled& own_;

private:
    DbChangeFlags CopyFromPartner(std::uint8_t& type);

    DbExternalTimingConfigurationCoupled& partner_;
};

class SCtrlExternalTimingConfigurationRx final : public SCtrlExternalTimingConfiguration {
public:
    SCtrlExternalTimingConfigurationRx(DbExternalTimingConfigurationRx& own,
                                       DbExternalTimingConfigurationCoupled& transmit)
        : SCtrlExternalTimingConfiguration(own, transmit) {}

protected:
    DbChangeFlags SetOwnValidSets(std::uint8_t type) override;
    bool SetOwnStates(std::uint8_t type) override;
};

// Its reset gives the clock mode {internal, external, recovered}; nothing
// else changes that set.
class SCtrlExternalTimingConfigurationTx final : public SCtrlExternalTimingConfiguration {
public:
    SCtrlExternalTimingConfigurationTx(DbExternalTimingConfigurationTx& own,
                                       DbExternalTimingConfigurationCoupled& receive)
        : SCtrlExternalTimingConfiguration(own, receive) {}
    void ResetDbObjects() override;

protected:
    DbChangeFlags SetOwnValidSets(std::uint8_t type) override;
    bool SetOwnStates(std::uint8_t type) override;
};

// The statistics of either direction: read-only once evaluated. The
// receiver's alarms follow its interface type (none: all unapplicable;
// 2 MHz: no LOF or AIS), and its rates are pending while nothing is
// chosen or the signal is lost.
class SCtrlExternalTimingStatistic : public SCtrlStatistic {
public:
    // Watches the statistics (type 2) and, on receive, the configuration (type 4).
    SCtrlExternalTimingStatistic(DbBaseStatistic& statistic, DbExternalTimingConfigurationCoupled* configuration);
    ~SCtrlExternalTimingStatistic() override;

    void Update(Subject* subject, Argument* argument) override;
    DbObject* GetDbObject() override { return &statistic_; }
    bool IsReady() override { return true; }
    bool IsApplicable() override { return true; }
    bool IsPendingDone() override { return true; }
    // The defaults, then the states.
    void ResetDbObjects();

private:
    bool SetReceiveStates();

    DbBaseStatistic& statistic_;
    DbExternalTimingConfigurationCoupled* configuration_;
};

class SCtrlExternalTimingStatisticRx final : public SCtrlExternalTimingStatistic {
public:
    SCtrlExternalTimingStatisticRx(DbExternalTimingStatisticRx& statistic, DbExternalTimingConfigurationRx& configuration)
        : SCtrlExternalTimingStatistic(statistic, &configuration) {}
};
class SCtrlExternalTimingStatisticTx final : public SCtrlExternalTimingStatistic {
public:
    explicit SCtrlExternalTimingStatisticTx(DbExternalTimingStatisticTx& statistic)
        : SCtrlExternalTimingStatistic(statistic, nullptr) {}
};
