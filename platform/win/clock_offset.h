#pragma once
// The machine clock's offset from the host's clock, as clock.h describes it,
// read without a file access on each clock read.
//
// <root>/clock_offset holds the offset; <root>/run/clock_changes holds a
// counter, mapped into every process that reads the clock, that
// write_clock_offset bumps after it replaced the file. A process reads the
// file again only when the counter or its machine root has changed, so a
// setting by any process is seen by the next read of every other. A file
// written by other means is read by a process that has not read it yet,
// and by all at the next setting.
//
// Where the counter cannot be mapped (a root that is not writable) the file
// is read at every clock read.
#include "platform/win/wintypes.h"

namespace quor::win {

// 100-ns units, signed.
LONGLONG clock_offset();

// Replaces the offset; 0 or the errno of the failing step.
int write_clock_offset(LONGLONG offset);

}  // namespace quor::win
