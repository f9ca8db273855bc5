#pragma once
// The process's new and terminate handlers, shared by every module that
// installs its own: the modules' installations form one stack in this
// library, so that a module can leave it in any order.
//
// push_process_handlers makes the owner's handlers the process's;
// remove_process_handlers takes the owner's entry out wherever it stands.
// When it stood on top, the handlers of the entry below it (or those that
// were in force before the first entry) come back, provided the owner's are
// still in force (a handler set meanwhile by someone else stays). An entry
// below the top goes without a change, and nobody is left to restore
// handlers that point into a module that is gone.
#include <exception>
#include <new>

namespace quor::win {

void push_process_handlers(const void* owner, std::new_handler on_new, std::terminate_handler on_terminate) noexcept;
void remove_process_handlers(const void* owner) noexcept;

}  // namespace quor::win
