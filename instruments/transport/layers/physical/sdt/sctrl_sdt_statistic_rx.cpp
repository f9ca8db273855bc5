/*
 * Keeps the state of the disruption results in step with the placement, the measurement switch and
 * the running test. A placement notification first renews the handler; once ready, Update looks
 * for a measurement start, which may invalidate the results, and only then computes the state.
 * That order matters because IsPending reads the flags and the validity the start tracking leaves
 * behind.
 */
#include "instruments/transport/layers/physical/sdt/sctrl_sdt_statistic_rx.h"

#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

std::vector<Subject*> HandlerInjection(TestCaseHandler& handler) { return {handler.GetInjection()}; }
constexpr SdtControlRows kStatisticRows{"SdtStatistic", SdtCondition::PlacedAndAttached,
                                        SdtCondition::ReservedOnPath, &HandlerInjection};

}  // namespace

SCtrlSdtStatisticRx::SCtrlSdtStatisticRx(ApfTestApplication& application, DbSdtStatisticRx& statistic,
                                         DbSdtAppParam& parameters, DbSdtInjectionRx& injection)
    : SCtrlSdtBase(kStatisticRows, &application, statistic, parameters,
                   {{&statistic, 0x01}, {&parameters, 0x02}, {&injection, 0x02}}),
      statistic_(statistic),
      injection_(injection) {}

bool SCtrlSdtStatisticRx::IsPending() { return !statistic_.IsValid() || started_while_running_ || start_event_seen_; }

void SCtrlSdtStatisticRx::Update(Subject* subject, Argument* argument) {
    if (subject == &parameters_) RefreshActiveReferences();
    if (!IsReady()) return;
    TrackMeasurementStart(subject, argument);
    if (UpdateObjectState()) statistic_.NotifyExternalClients();
}

void SCtrlSdtStatisticRx::RefreshActiveReferences() {
    const std::string path = parameters_.GetActiveDataPath();
    if (data_path_ != path) data_path_ = path;
    const std::string name = parameters_.GetActiveTCH();
    // An empty path keeps the handler already held, and an unchanged name saves a fresh lookup.
    if (path.empty() || handler_name_ == name) return;
    // Letting go first means that a failed lookup, which throws, leaves no handler and the
    // controller not ready.
    DropHandler();
    handler_name_ = name;
    AttachHandler(name);
}

void SCtrlSdtStatisticRx::TrackMeasurementStart(Subject* subject, Argument* argument) {
    const bool measuring = injection_.GetMeasurementStatus();
    // The flag lasts for one pass, while measurement_seen_ stays set until ResetDbObjects.
    // Switching the measurement off and on again therefore does not count as another first
    // sighting.
    started_while_running_ = false;
    if (!measurement_seen_ && measuring) {
        measurement_seen_ = true;
        started_while_running_ = handler_->GetInjection()->GetRunningStatus();
    }
    start_event_seen_ =
        measuring && handler_->GetInjection()->IsEventNotification(DbTestInject::kStartEvent, subject, argument);
    if (started_while_running_ || start_event_seen_) statistic_.Invalidate();
}

void SCtrlSdtStatisticRx::ResetDbObjects() {
    measurement_seen_ = started_while_running_ = start_event_seen_ = false;
    for (DbDataValidRange<std::uint64_t>* time :
         {&statistic_.ShortestTime(), &statistic_.LongestTime(), &statistic_.LastTime()}) {
        // The range is 0 to 300 seconds in microseconds, the same upper limit as the test
        // period's.
        time->SetMinimum(0);
        time->SetMaximum(kTimeMaximum);
    }
    statistic_.SetDefaults();
    // Called directly because the Update below is given the statistics as its subject and would
    // not renew the handler itself.
    RefreshActiveReferences();
    Update(&statistic_, nullptr);
}
