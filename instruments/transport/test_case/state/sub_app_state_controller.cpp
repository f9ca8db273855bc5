/*
 * Asks for each state once at construction, so that later calls of Get find the instances made.
 */
#include "instruments/transport/test_case/state/sub_app_state_controller.h"

#include "instruments/transport/test_case/state/sctrl_state.h"

SubAppStateController::SubAppStateController(const ApfIdentifier& identifier) : ApfSubApplication(identifier) {
    for (int id = 0; id < SCtrlState::kStates; ++id) SCtrlState::Get(static_cast<SCtrlStateId>(id));
}
