#pragma once
// The controller of one error performance record: the record's state as
// every statistic's, then its counters applicable (pending) or not by the
// standard's mask and the layer kind's coverage rule. The layer kinds are
// rows of one table, not classes.
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_app_statistic.h"
#include "instruments/transport/layers/epms/epms_coverage.h"

class DbEpmsStatisticRx;
class DbObject;

class SCtrlEpmsStatisticRx : public SCtrlAppStatistic {
public:
    // `configuration` is watched (type 2) when the kind reads it; a kind
    // above 11 covers nothing.
    SCtrlEpmsStatisticRx(DbEpmsStatisticRx& record, DbObject* configuration, DbAppParamBase& parameters,
                         int standard, int end, int kind, std::uint32_t secondReceiver);
    ~SCtrlEpmsStatisticRx() override;

    void Update(Subject* subject, Argument* argument) override;
    // Only in dual-receive mode for the second receiver of a kind that has one.
    bool IsSupported() override;

    std::uint32_t GetMemberMask() const { return member_mask_; }

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;
    // A kind that reads the configuration takes it fresh from its owner.
    bool WatchesEveryInput() const override { return !configuration_; }

private:
    EpmsCoverage Coverage();

    std::uint32_t standard_mask_ = 0;
    std::uint32_t member_mask_ = 0;
    DbEpmsStatisticRx& record_;
    int end_;
    const EpmsLayerKind* kind_;
    DbObject* configuration_;
    std::uint32_t second_receiver_;
    // While this controller refreshes the configuration it watches.
    bool refreshing_ = false;
};
