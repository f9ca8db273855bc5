#include "platform/com/marshal_table.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/com/guid_text.h"
#include "platform/com/proxy_modules.h"
#include "platform/win/debug_output.h"

namespace quor::com {

namespace detail {
// The entries of the slots that IUnknown and IDispatch take (proxy.cpp).
void base_proxy_entries(std::vector<void*>& entries, bool dispatch);
}  // namespace detail

namespace {

struct Known {
    std::mutex lock;
    // Every module's announcement of an interface, the first in use.
    std::map<GUID, std::list<MarshalledInterface>> interfaces;
    std::map<GUID, std::unique_ptr<ProxyLayout>> layouts;
    // Layouts of withdrawn announcements, with a copy of what they describe:
    // never freed, as proxies made before may hold them.
    std::vector<std::unique_ptr<ProxyLayout>> retired;
    std::list<MarshalledInterface> retired_descriptions;
    std::map<GUID, bool> refused;  // layouts that cannot be made, reported once
    // Interfaces whose registered module was looked for: the registry is
    // asked once per interface and process, not at every query that misses.
    std::set<GUID> sought;
};

// Never destroyed: proxies may be released while the process ends.
Known& known() {
    static Known* const table = new Known;
    return *table;
}

const MarshalledInterface kUnknown{IID_IUnknown, nullptr, nullptr, false, &typeid(IUnknown)};
const MarshalledInterface kDispatch{IID_IDispatch, nullptr, &kUnknown, true, &typeid(IDispatch)};

std::unique_ptr<ProxyLayout> make_layout(const MarshalledInterface& description) {
    auto layout = std::make_unique<ProxyLayout>();
    layout->interface = &description;
    detail::base_proxy_entries(layout->entries, description.dispatch);
    for (const MarshalledInterface* level = &description; level; level = level->base) {
        if (!level->table) continue;
        for (const Member& member : level->table->members()) {
            const int slot = member.slot();
            if (slot < description.first_member_slot()) continue;  // an event, or not a vtable member
            void* entry = reinterpret_cast<void*>(member.proxy_entry());
            if (!entry) return nullptr;
            const auto index = static_cast<std::size_t>(slot);
            if (layout->entries.size() <= index) layout->entries.resize(index + 1, nullptr);
            layout->entries[index] = entry;
            if (layout->members.size() <= index) layout->members.resize(index + 1, nullptr);
            if (layout->tables.size() <= index) layout->tables.resize(index + 1, nullptr);
            layout->members[index] = &member;
            layout->tables[index] = level->table;
        }
    }
    layout->members.resize(layout->entries.size(), nullptr);
    layout->tables.resize(layout->entries.size(), nullptr);
    if (layout->entries.size() > static_cast<std::size_t>(detail::kMaxProxySlots)) return nullptr;
    for (void* entry : layout->entries)
        if (!entry) return nullptr;
    layout->vtable = {nullptr, const_cast<std::type_info*>(description.type)};
    layout->vtable.insert(layout->vtable.end(), layout->entries.begin(), layout->entries.end());
    return layout;
}

}  // namespace

namespace detail {

void announce_interface(const MarshalledInterface& description) {
    Known& table = known();
    std::lock_guard lock(table.lock);
    table.interfaces[description.iid].push_back(description);
}

void withdraw_interface(const MarshalledInterface& description) {
    Known& table = known();
    std::lock_guard lock(table.lock);
    const auto found = table.interfaces.find(description.iid);
    if (found == table.interfaces.end()) return;
    std::list<MarshalledInterface>& announced = found->second;
    const auto same = [&](const MarshalledInterface& other) {
        return other.table == description.table && other.type == description.type;
    };
    if (!announced.empty() && same(announced.front())) {
        if (auto layout = table.layouts.find(description.iid); layout != table.layouts.end()) {
            layout->second->interface = &table.retired_descriptions.emplace_back(announced.front());
            table.retired.push_back(std::move(layout->second));
            table.layouts.erase(layout);
        }
        table.refused.erase(description.iid);
    }
    announced.remove_if(same);
    if (announced.empty()) table.interfaces.erase(found);
}

const MarshalledInterface* unknown_description() { return &kUnknown; }
const MarshalledInterface* dispatch_description() { return &kDispatch; }

}  // namespace detail

namespace {
// The known description of `iid`, or null; `first_miss` tells whether this
// is the process's first search for it that found none.
const MarshalledInterface* find_known(REFIID iid, bool* first_miss = nullptr) {
    Known& table = known();
    std::lock_guard lock(table.lock);
    const auto found = table.interfaces.find(iid);
    if (found != table.interfaces.end()) return &found->second.front();
    if (first_miss) *first_miss = table.sought.insert(iid).second;
    return nullptr;
}
}  // namespace

const MarshalledInterface* find_marshalled_interface(REFIID iid) {
    if (iid == IID_IUnknown) return &kUnknown;
    if (iid == IID_IDispatch) return &kDispatch;
    if (const MarshalledInterface* found = find_known(iid)) return found;
    // An interface this program was not built with: the module registered
    // for it carries its table. One search at a time, so that a second
    // caller finds what the first loaded; outside the table's lock, since
    // the module's start-up announces its interfaces.
    static std::recursive_mutex searching;
    std::lock_guard search(searching);
    bool first_miss = false;
    if (const MarshalledInterface* found = find_known(iid, &first_miss)) return found;
    if (!first_miss || !load_interface_module(iid)) return nullptr;
    return find_known(iid);
}

const ProxyLayout* proxy_layout(REFIID iid) {
    const MarshalledInterface* description = find_marshalled_interface(iid);
    if (!description) return nullptr;
    Known& table = known();
    std::lock_guard lock(table.lock);
    if (auto found = table.layouts.find(iid); found != table.layouts.end()) return found->second.get();
    if (table.refused.contains(iid)) return nullptr;
    std::unique_ptr<ProxyLayout> made = make_layout(*description);
    if (!made) {
        table.refused[iid] = true;
        win::trace("interface " + to_string(iid) + " is not carried: its table leaves a slot undescribed");
        return nullptr;
    }
    return table.layouts.emplace(iid, std::move(made)).first->second.get();
}

}  // namespace quor::com
