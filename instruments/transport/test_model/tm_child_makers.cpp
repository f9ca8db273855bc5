/*
 * Keeps one table for the whole process from node type to maker, filled with the layer makers on
 * first use. TmSetChildMaker swaps entries and TmMakeChild looks one up and runs it, both under
 * the same lock.
 */
#include "instruments/transport/test_model/tm_child_makers.h"

#include <map>
#include <mutex>

#include "instruments/transport/test_model/layers/tm_layer_makers.h"

namespace {

// The layer families' makers from the start.
struct Makers {
    Makers() { TmAddLayerMakers(by_type); }
    std::mutex lock;
    std::map<int, TmChildMaker> by_type;
};

Makers& TheMakers() {
    static Makers makers;
    return makers;
}

}  // namespace

TmChildMaker TmSetChildMaker(int nodeType, TmChildMaker maker) {
    Makers& makers = TheMakers();
    std::lock_guard guard(makers.lock);
    TmChildMaker before;
    if (const auto found = makers.by_type.find(nodeType); found != makers.by_type.end()) before = found->second;
    if (maker)
        makers.by_type[nodeType] = std::move(maker);
    else
        makers.by_type.erase(nodeType);
    return before;
}

TmComponent* TmMakeChild(int nodeType, TmComponent* parent, TmTest* test, const TmLayerInfo& info) {
    TmChildMaker maker;
    {
        Makers& makers = TheMakers();
        std::lock_guard guard(makers.lock);
        const auto found = makers.by_type.find(nodeType);
        if (found == makers.by_type.end()) return nullptr;
        // Copied so that the maker runs after the lock is released: it may then call back into
        // this table without deadlock, and replacing the entry meanwhile does not destroy it.
        maker = found->second;
    }
    return maker(parent, test, info);
}
