/*
 * Keeps one error's figures and alarm states, and moves them through a stream. Reading a record
 * shifts the present count and rate into the previous ones, while the two resets clear all figures
 * and differ only in the state they leave. Serialize and Deserialize must keep the same field
 * order, because value-only streams carry no names to find fields by.
 */
#include "instruments/transport/database/error_container.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/key_texts.h"

namespace ErrorKey = KeyText::ErrorContainer;

ErrorContainer::ErrorContainer(std::uint32_t n)
    : count_(n), previous_count_(n), errored_seconds_(n), rate_(static_cast<double>(n)),
      previous_rate_(static_cast<double>(n)), further_{n, n, n} {}

// The states go through CopyFrom rather than plain assignment, so the target's own tracking stays.
ErrorContainer& ErrorContainer::operator=(const ErrorContainer& other) {
    states_.CopyFrom(other.states_);
    count_ = other.count_;
    previous_count_ = other.previous_count_;
    errored_seconds_ = other.errored_seconds_;
    rate_ = other.rate_;
    previous_rate_ = other.previous_rate_;
    for (int i = 0; i < 3; ++i) further_[i] = other.further_[i];
    return *this;
}

// Equal records may still differ in their previous values and further counters.
bool ErrorContainer::operator==(const ErrorContainer& other) const {
    return count_ == other.count_ && errored_seconds_ == other.errored_seconds_ && rate_ == other.rate_ &&
           states_ == other.states_;
}

DbStream& ErrorContainer::Serialize(DbStream& stream) const {
    stream.BeginTag(ErrorKey::Error);
    stream.Serialize(ErrorKey::History, static_cast<std::uint8_t>(states_.history));
    stream.Serialize(ErrorKey::Current, static_cast<std::uint8_t>(states_.current));
    stream.Serialize(ErrorKey::Count, count_);
    stream.Serialize(ErrorKey::Second, errored_seconds_);
    stream.Serialize(ErrorKey::Rate, rate_);
    stream.EndTag(ErrorKey::Error);
    return stream;
}

DbStream& ErrorContainer::Deserialize(DbStream& stream) {
    // Starting from the present states keeps them when a text record lacks the element, since such
    // a read leaves its target unchanged.
    auto history = static_cast<std::uint8_t>(states_.history);
    auto current = static_cast<std::uint8_t>(states_.current);
    stream.ReadBeginTag(ErrorKey::Error);
    stream.Deserialize(ErrorKey::History, history);
    stream.Deserialize(ErrorKey::Current, current);
    states_.history = history;
    states_.current = current;
    // Saved before the read overwrites it: with a count of 5 and a record bringing 8, the previous
    // count becomes 5. If the element is missing, both end at 5.
    previous_count_ = count_;
    stream.Deserialize(ErrorKey::Count, count_);
    stream.Deserialize(ErrorKey::Second, errored_seconds_);
    previous_rate_ = rate_;
    stream.Deserialize(ErrorKey::Rate, rate_);
    stream.ReadEndTag(ErrorKey::Error);
    return stream;
}

// Leaves the states alone; each caller sets its own afterwards.
void ErrorContainer::ZeroCounts() {
    count_ = previous_count_ = 0;
    errored_seconds_ = 0;
    rate_ = previous_rate_ = 0.0;
    for (auto& counter : further_) counter = 0;
}

void ErrorContainer::Reset() {
    ZeroCounts();
    states_.Reset(AlarmStateInactive);
}

// A rate of -0.0 or NaN is not the reset's +0.0.
bool ErrorContainer::IsReset() const {
    const auto zero = [](double rate) { return rate == 0.0 && !std::signbit(rate); };
    return count_ == 0 && previous_count_ == 0 && errored_seconds_ == 0 && zero(rate_) && zero(previous_rate_) &&
           std::all_of(std::begin(further_), std::end(further_), [](std::uint64_t counter) { return counter == 0; }) &&
           states_.IsReset(AlarmStateInactive);
}

void ErrorContainer::ResetToAbsent() {
    ZeroCounts();
    states_.Reset(AlarmStateAbsent);
}
