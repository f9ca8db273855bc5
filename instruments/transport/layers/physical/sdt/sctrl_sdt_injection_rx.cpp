/*
 * Recomputes the measurement switch's state at each placement notification and tells external
 * clients only when the object's or a member's state moved.
 */
#include "instruments/transport/layers/physical/sdt/sctrl_sdt_injection_rx.h"

namespace {

// Fills the row's pointer; this controller attaches no handler, which is also why its base gets a
// null application.
std::vector<Subject*> NoSubjects(TestCaseHandler&) { return {}; }
constexpr SdtControlRows kInjectionRows{"SdtInjection", SdtCondition::Always, SdtCondition::Reserved,
                                        &NoSubjects};

}  // namespace

SCtrlSdtInjectionRx::SCtrlSdtInjectionRx(DbSdtInjectionRx& injection, DbSdtAppParam& parameters)
    : SCtrlSdtBase(kInjectionRows, nullptr, injection, parameters, {{&parameters, 0x02}}),
      injection_(injection) {}

void SCtrlSdtInjectionRx::Update(Subject*, Argument*) {
    if (UpdateObjectState()) injection_.NotifyExternalClients();
}

void SCtrlSdtInjectionRx::ResetAndUpdate() {
    injection_.SetDefaults();
    injection_.Update();
}
