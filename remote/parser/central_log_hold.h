#pragma once
// The executive's shared hold on the central event log. Every object that
// wants the log for its life (the main object, the error-message broker)
// takes one hold when it is built and gives it back when it goes: the first
// hold creates the log and switches it to centralised logging, the last one
// released releases it. A log that cannot be created or switched is logged
// through the error library and done without: the hold is then given back
// at once and the taker goes on.
namespace quor::remote {

// True when the caller holds the log afterwards (the log exists).
bool TakeCentralLogHold() noexcept;
// Only for a hold that TakeCentralLogHold granted.
void GiveBackCentralLogHold() noexcept;

}  // namespace quor::remote
