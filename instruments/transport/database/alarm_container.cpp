/*
 * Keeps one alarm's history, current state and count of alarmed seconds, and moves them to and
 * from a stream. Each second is fed through UpdateSecond, while Set loads known values. Both leave
 * the changed flag raised when a tracked alarm enters or leaves Present, until it is asked for and
 * cleared.
 */
#include "instruments/transport/database/alarm_container.h"

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/key_texts.h"

namespace AlarmKey = KeyText::AlarmContainer;

AlarmContainer& AlarmContainer::operator=(const AlarmContainer& other) {
    states_.CopyFrom(other.states_);
    alarmed_seconds_ = other.alarmed_seconds_;
    return *this;
}

bool AlarmContainer::operator==(const AlarmContainer& other) const {
    return alarmed_seconds_ == other.alarmed_seconds_ && states_ == other.states_;
}

DbStream& AlarmContainer::Serialize(DbStream& stream) const {
    stream.BeginTag(AlarmKey::Alarm);
    stream.Serialize(AlarmKey::History, static_cast<std::uint8_t>(states_.history));
    stream.Serialize(AlarmKey::Current, static_cast<std::uint8_t>(states_.current));
    stream.Serialize(AlarmKey::Second, alarmed_seconds_);
    stream.EndTag(AlarmKey::Alarm);
    return stream;
}

DbStream& AlarmContainer::Deserialize(DbStream& stream) {
    // The states travel as single bytes but are held in 32 bits, so they are read through locals
    // that start from the present values.
    auto history = static_cast<std::uint8_t>(states_.history);
    auto current = static_cast<std::uint8_t>(states_.current);
    stream.ReadBeginTag(AlarmKey::Alarm);
    stream.Deserialize(AlarmKey::History, history);
    stream.Deserialize(AlarmKey::Current, current);
    stream.Deserialize(AlarmKey::Second, alarmed_seconds_);
    stream.ReadEndTag(AlarmKey::Alarm);
    states_.history = history;
    states_.current = current;
    return stream;
}

void AlarmContainer::Set(std::uint32_t history, std::uint32_t current, std::uint32_t seconds) {
    states_.history = history;
    states_.SetCurrent(current);
    alarmed_seconds_ = seconds;
}

void AlarmContainer::UpdateSecond(std::uint32_t state, bool forceAbsent) {
    if (forceAbsent) {
        // The flag is raised by hand because this path bypasses SetCurrent. The history and the
        // seconds stay, so a past alarm remains visible.
        if (states_.tracking && states_.current == AlarmStatePresent) states_.changed = true;
        states_.current = AlarmStateAbsent;
        return;
    }
    if (state == AlarmStatePresent) {
        states_.history = AlarmStatePresent;
        ++alarmed_seconds_;
    }
    // After a reset, two Present seconds count 2 but raise the flag only on the first, since the
    // second changes no state.
    states_.SetCurrent(state);
}

void AlarmContainer::Reset() {
    states_.Reset(AlarmStateInactive);
    alarmed_seconds_ = 0;
}

void AlarmContainer::ResetToAbsent() {
    states_.Reset(AlarmStateAbsent);
    alarmed_seconds_ = 0;
}
