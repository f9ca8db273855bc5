/*
 * Answers the two counts of a stored counter record by passing the client's VARIANT and a small
 * reader lambda to the base's AnswerCount, so each getter only chooses which value is read.
 */
#include "instruments/transport/object_model/com_counter.h"

namespace quor::transport {

// The result is a VARIANT because a 64-bit total can pass 2147483647, the largest value a LONG
// holds; 5000000000, for example, would not fit.
HRESULT ComCounter::get_TotalCount(VARIANT* count) {
    return AnswerCount(count, [](const CounterContainer& counter) { return counter.GetTotalCount(); });
}

HRESULT ComCounter::get_LastSecondCount(VARIANT* count) {
    return AnswerCount(count, [](const CounterContainer& counter) { return counter.GetLastSecondCount(); });
}

}  // namespace quor::transport
