/*
 * Answers the properties of one stored error record, with each getter supplying a lambda that
 * reads a single value from it. States, seconds and the rate go through Answer, whose out-pointer
 * has the value's own type, while the count goes through AnswerCount because it leaves in a
 * VARIANT.
 */
#include "instruments/transport/object_model/com_error.h"

namespace quor::transport {

// State turns the record's own state into the EAlarmState published in the type library, where 0
// is inactive, 1 absent and 2 present.
HRESULT ComError::get_CurrentState(EAlarmState* state) {
    return Answer(state, [](const ErrorContainer& error) { return State(error.GetCurrentState()); });
}

// Uses the same State mapping as the current state, so a client can compare the two values
// directly.
HRESULT ComError::get_HistoryState(EAlarmState* state) {
    return Answer(state, [](const ErrorContainer& error) { return State(error.GetHistoryState()); });
}

// The cast gives the lambda the LONG type of the out-pointer. A LONG has room for 2147483647
// seconds, about 68 years.
HRESULT ComError::get_ErroredSeconds(LONG* seconds) {
    return Answer(seconds, [](const ErrorContainer& error) { return static_cast<LONG>(error.GetErroredSeconds()); });
}

// Takes the same route as the counts of ComCounter, so clients unpack an error count and a counter
// value in the same way.
HRESULT ComError::get_Count(VARIANT* count) {
    return AnswerCount(count, [](const ErrorContainer& error) { return error.GetCount(); });
}

// The rate is passed on as the record holds it; it is not derived here from the count or the
// errored seconds.
HRESULT ComError::get_Rate(DOUBLE* rate) {
    return Answer(rate, [](const ErrorContainer& error) { return error.GetRate(); });
}

}  // namespace quor::transport
