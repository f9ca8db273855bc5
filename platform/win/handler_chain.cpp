/*
 * Keeps handler pairs on one locked stack, with the pair found before the first push as its floor;
 * a push installs its own pair, and removing the top one brings back the pair beneath.
 */
#include "platform/win/handler_chain.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace quor::win {

namespace {

struct Entry {
    const void* owner;
    std::new_handler on_new;
    std::terminate_handler on_terminate;
};

struct Chain {
    std::mutex lock;
    std::vector<Entry> entries;
    Entry before{nullptr, nullptr, nullptr};  // in force before the first entry
};

// Never destroyed: modules leave it while the process ends.
Chain& chain() {
    static Chain* const the_chain = new Chain;
    return *the_chain;
}

}  // namespace

void push_process_handlers(const void* owner, std::new_handler on_new, std::terminate_handler on_terminate) noexcept {
    Chain& c = chain();
    std::lock_guard hold(c.lock);
    // Taken afresh whenever the stack is empty, so handlers set between two periods of use are the
    // ones that come back.
    if (c.entries.empty()) c.before = {nullptr, std::get_new_handler(), std::get_terminate()};
    c.entries.push_back({owner, on_new, on_terminate});
    std::set_new_handler(on_new);
    std::set_terminate(on_terminate);
}

void remove_process_handlers(const void* owner) noexcept {
    Chain& c = chain();
    std::lock_guard hold(c.lock);
    // Searched from the top, so an owner that pushed twice loses its latest entry first.
    const auto found = std::find_if(c.entries.rbegin(), c.entries.rend(),
                                    [&](const Entry& e) { return e.owner == owner; });
    if (found == c.entries.rend()) return;
    const bool on_top = found == c.entries.rbegin();
    const Entry gone = *found;
    // A reverse iterator's base() lies one element after it, hence the step by next to erase the
    // found entry itself.
    c.entries.erase(std::next(found).base());
    if (!on_top) return;
    const Entry& now = c.entries.empty() ? c.before : c.entries.back();
    // Each handler is compared on its own: one replaced meanwhile stays while the other is still
    // restored.
    if (std::get_new_handler() == gone.on_new) std::set_new_handler(now.on_new);
    if (std::get_terminate() == gone.on_terminate) std::set_terminate(now.on_terminate);
}

}  // namespace quor::win
