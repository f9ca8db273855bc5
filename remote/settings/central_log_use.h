#pragma once
// The settings objects' shared use of the central event log: the first
// object of the module opens it, the last one to go releases it. A log that
// cannot be created or switched is done without; only a fault of the
// process (no memory, a broken lock) escapes TakeCentralLog, before the use
// is taken.
namespace quor::lindrel {

void TakeCentralLog();
void GiveBackCentralLog() noexcept;

}  // namespace quor::lindrel
