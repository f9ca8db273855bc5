#pragma once
// The codes of the database messages that the module peer's parts read and
// write: a user event travels as its code plus 100 (SendManualError's is 0,
// the test's start 10 and stop 11); events 3 and 4 make a record visible
// and invisible; alarm and error records hold EAlarmState values.
#include <cstdint>

namespace peer_link {

inline constexpr std::uint8_t kVisible = 3;
inline constexpr std::uint8_t kInvisible = 4;
inline constexpr std::uint8_t kManualErrorEvent = 100;
inline constexpr std::uint8_t kStartEvent = 110;
inline constexpr std::uint8_t kStopEvent = 111;
inline constexpr std::int64_t kAlarmAbsent = 1;
inline constexpr std::int64_t kAlarmPresent = 2;

}  // namespace peer_link
