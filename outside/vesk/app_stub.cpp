/*
 * Keeps one process-wide list of live stubs behind a mutex. Construction enters a stub and
 * destruction removes it, so the list holds bare pointers and owns nothing. An end-of-session
 * query copies the list, then runs the handlers on the calling thread.
 */
#include "outside/vesk/app_stub.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/win/debug_output.h"

namespace quor::outside::vesk {

namespace {

std::mutex stubs_lock;
std::vector<VeskOrbeltAppStub*>& stubs() {
    static std::vector<VeskOrbeltAppStub*> live;
    return live;
}

}  // namespace

VeskOrbeltAppStub::VeskOrbeltAppStub(QueryEndSessionHandler handler) : handler_(std::move(handler)) {
    std::lock_guard hold(stubs_lock);
    stubs().push_back(this);
}

VeskOrbeltAppStub::~VeskOrbeltAppStub() {
    std::lock_guard hold(stubs_lock);
    std::erase(stubs(), this);
}

void VeskOrbeltAppStub::initialise(LONG app_id, LONG window) {
    win::trace("VeskOrbeltAppStub initialise(" + std::to_string(app_id) + ", " + std::to_string(window) + ")");
}

bool VeskOrbeltAppStub::FireQueryEndSession() {
    std::vector<VeskOrbeltAppStub*> asked;
    {
        // Handlers run after this lock is released: one that creates a stub would otherwise lock
        // the same non-recursive mutex again.
        std::lock_guard hold(stubs_lock);
        asked = stubs();
    }
    bool agreed = !asked.empty();
    for (VeskOrbeltAppStub* stub : asked) {
        EndSessionAnswer answer;
        if (stub->handler_) stub->handler_(answer);
        agreed = agreed && answer.get_Answer();
    }
    return agreed;
}

}  // namespace quor::outside::vesk
