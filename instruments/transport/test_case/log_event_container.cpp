/*
 * Holds one log record and moves it to and from a database stream. Serialize writes the fields
 * between a begin and an end tag, and Deserialize reads them back in the same order, so the two
 * must change together. The state travels as an alarm state code and is turned back into a bool
 * after reading. Equality compares the whole record, while IsSameEvent compares only what
 * identifies an event.
 */
#include "instruments/transport/test_case/log_event_container.h"

#include "instruments/transport/database/alarm_state.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/key_texts.h"

namespace Key = KeyText::LogEvent;

LogEventContainer::LogEventContainer(std::uint32_t identifier, std::uint32_t time, std::uint32_t type,
                                     std::string source, std::string event, bool state, std::uint64_t count,
                                     double rate, std::uint32_t duration)
    : identifier_(identifier), time_(time), type_(type), event_(std::move(event)), state_(state), count_(count),
      duration_(duration), rate_(rate) {
    SetSource(std::move(source));
}

void LogEventContainer::SetSource(std::string source) {
    // The empty test comes first because back() on an empty string is undefined. Only one slash
    // goes: "a/b//" becomes "a/b/".
    if (!source.empty() && source.back() == '/') source.pop_back();
    source_ = std::move(source);
}

std::uint32_t LogEventContainer::GetBinarySize() const {
    // With a 4-byte source and a 3-byte event this gives 38 + 4 + 3 = 45.
    return static_cast<std::uint32_t>(kMinimumRecordBytes + source_.size() + event_.size());
}

bool LogEventContainer::operator==(const LogEventContainer& other) const {
    return identifier_ == other.identifier_ && time_ == other.time_ && type_ == other.type_ &&
           source_ == other.source_ && event_ == other.event_ && state_ == other.state_ &&
           count_ == other.count_ && duration_ == other.duration_ && rate_ == other.rate_;
}

LogEventContainer& LogEventContainer::operator=(const LogEventContainer& other) {
    identifier_ = other.identifier_;
    time_ = other.time_;
    type_ = other.type_;
    source_ = other.source_;
    event_ = other.event_;
    state_ = other.state_;
    count_ = other.count_;
    duration_ = other.duration_;
    rate_ = other.rate_;
    return *this;
}

// Time, state and count are left out, so a record that ends still matches the one that began it.
bool LogEventContainer::IsSameEvent(const LogEventContainer& other) const {
    return type_ == other.type_ && source_ == other.source_ && event_ == other.event_;
}

DbStream& LogEventContainer::Serialize(DbStream& stream) const {
    stream.BeginTag(Key::TestLogEvent);
    stream.Serialize(Key::Identifier, identifier_);
    stream.Serialize(Key::Time, time_);
    stream.Serialize(Key::Type, type_);
    stream.Serialize(Key::Source, source_);
    stream.Serialize(Key::Event, event_);
    stream.Serialize(Key::State, state_ ? std::uint32_t{AlarmStatePresent} : std::uint32_t{AlarmStateAbsent});
    stream.Serialize(Key::Count, count_);
    stream.Serialize(Key::Rate, rate_);
    stream.Serialize(Key::Duration, duration_);
    stream.EndTag(Key::TestLogEvent);
    return stream;
}

DbStream& LogEventContainer::Deserialize(DbStream& stream) {
    // Starts from the current state, so a read that leaves the variable alone keeps state_ as it
    // was.
    std::uint32_t state = state_ ? AlarmStatePresent : AlarmStateAbsent;
    stream.ReadBeginTag(Key::TestLogEvent);
    stream.Deserialize(Key::Identifier, identifier_);
    stream.Deserialize(Key::Time, time_);
    stream.Deserialize(Key::Type, type_);
    stream.Deserialize(Key::Source, source_);
    stream.Deserialize(Key::Event, event_);
    stream.Deserialize(Key::State, state);
    stream.Deserialize(Key::Count, count_);
    stream.Deserialize(Key::Rate, rate_);
    stream.Deserialize(Key::Duration, duration_);
    stream.ReadEndTag(Key::TestLogEvent);
    // Any code other than AlarmStatePresent counts as absent.
    state_ = state == AlarmStatePresent;
    return stream;
}
