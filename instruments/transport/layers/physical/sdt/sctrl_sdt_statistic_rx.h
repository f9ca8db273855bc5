#pragma once
// The service disruption results' state: unchanged until the placement has
// an owner and a handler is attached; then unapplicable without a
// reservation or a data path, pending while the results are invalid or a
// start was just seen, read-only once the module marks them valid. The
// first sighting of the measurement while the test runs, and the test's
// start event with the measurement on, invalidate the results.
#include <string>

#include "instruments/transport/layers/physical/sdt/db_sdt_app_param.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_injection_rx.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_statistic_rx.h"
#include "instruments/transport/layers/physical/sdt/sctrl_sdt_base.h"

class SCtrlSdtStatisticRx : public SCtrlSdtBase<SCtrlStatistic> {
public:
    static constexpr std::uint64_t kTimeMaximum = 300000000;

    // Watches the statistics (type 1), the placement and the switch (type 2).
    SCtrlSdtStatisticRx(ApfTestApplication& application, DbSdtStatisticRx& statistic, DbSdtAppParam& parameters,
                        DbSdtInjectionRx& injection);

    void Update(Subject* subject, Argument* argument) override;
    bool IsPending() override;
    bool IsPendingDone() override { return statistic_.IsValid(); }
    // At mounting: the flags cleared, the times narrowed, the defaults, the
    // handler taken up again, and the states computed.
    void ResetDbObjects();

private:
    void RefreshActiveReferences();
    void TrackMeasurementStart(Subject* subject, Argument* argument);

    DbSdtStatisticRx& statistic_;
    DbSdtInjectionRx& injection_;
    bool measurement_seen_ = false;
    bool started_while_running_ = false;
    bool start_event_seen_ = false;
    std::string data_path_;
    std::string handler_name_;
};
