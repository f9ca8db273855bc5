#pragma once
// The handler tables of the module link's layers: four lists of ten entries,
// each entry a handler with its context under a key of three numbers. A layer
// registers its own entry points and those of its neighbours, and passes a
// packet on by looking its neighbour up by list and key.
//
// A cookie names an entry: the list's tag in the high 16 bits, the index in
// the low ones. 0 is no cookie (a failed registration); 0xFFFFFFFF names
// every entry.
#include <array>
#include <cstdint>

#include "instruments/transport/runtime/trace.h"

template <typename F, int Keys>
class CCallback;

template <typename F>
class CCallback<F, 3> {
public:
    static constexpr std::uint32_t kLists = 4;
    static constexpr std::uint32_t kEntries = 10;
    static constexpr std::uint32_t kEveryEntry = 0xFFFFFFFF;

    struct Entry {
        F handler = nullptr;
        void* context = nullptr;
        std::uint32_t keys[3] = {0, 0, 0};
    };

    CCallback() = default;
    CCallback(const CCallback&) = delete;
    CCallback& operator=(const CCallback&) = delete;

    // The cookie of the first free entry of `list` (1 to 4), or 0 when the
    // list is unknown, full, or already has a handler under these keys.
    virtual std::uint32_t Register(F handler, void* context, std::uint32_t list, std::uint32_t key1,
                                   std::uint32_t key2, std::uint32_t key3) {
        if (!ValidList(list) || GetHandler(list, key1, key2, key3)) return 0;
        auto& entries = lists_[list - 1];
        for (std::uint32_t index = 0; index < kEntries; ++index) {
            Entry& entry = entries[index];
            if (entry.handler) continue;
            entry = Entry{handler, context, {key1, key2, key3}};
            return Tag(list) | index;
        }
        return 0;
    }

    // Only the entries of lists 1 and 2 take a new context.
    virtual bool SetContext(std::uint32_t cookie, void* context) {
        Entry* entry = EntryOf(cookie);
        const std::uint32_t list = ListOf(cookie);
        if (!entry || list > 2) return false;
        entry->context = context;
        return true;
    }

    virtual bool Unregister(std::uint32_t cookie) {
        if (cookie == kEveryEntry) {
            for (auto& entries : lists_) entries.fill(Entry{});
            return true;
        }
        Entry* entry = EntryOf(cookie);
        if (!entry) return false;
        *entry = Entry{};
        return true;
    }

    // The handler registered under the keys in `list`; null when none is.
    F GetHandler(std::uint32_t list, std::uint32_t key1, std::uint32_t key2, std::uint32_t key3) const {
        const Entry* entry = FindEntry(list, key1, key2, key3);
        return entry ? entry->handler : nullptr;
    }

    // The first entry of `list` in use under the keys; null when none is.
    const Entry* FindEntry(std::uint32_t list, std::uint32_t key1, std::uint32_t key2, std::uint32_t key3) const {
        if (!ValidList(list)) return nullptr;
        for (const Entry& entry : lists_[list - 1])
            if (entry.handler && entry.keys[0] == key1 && entry.keys[1] == key2 && entry.keys[2] == key3)
                return &entry;
        return nullptr;
    }

    // Passes the packet to the handler under the keys, which owns it from
    // then on; 0 when there is none (the caller still owns the packet).
    std::uint8_t Invoke(std::uint32_t list, std::uint32_t key1, std::uint32_t key2, std::uint32_t key3,
                        std::uint8_t* data, std::uint32_t length) const {
        const Entry* entry = FindEntry(list, key1, key2, key3);
        if (!entry) {
            TraceError("callback.h: no handler to invoke, cannot release buffer");
            return 0;
        }
        return entry->handler(entry->context, data, length);
    }

    // The number of entries in use, over every list.
    std::uint32_t CountRegistered() const {
        std::uint32_t count = 0;
        for (const auto& entries : lists_)
            for (const Entry& entry : entries) count += entry.handler != nullptr;
        return count;
    }

protected:
    ~CCallback() = default;

private:
    static constexpr std::uint32_t kTags[kLists] = {0xA55A0000, 0x5AA50000, 0xC33C0000, 0x3CC30000};

    static bool ValidList(std::uint32_t list) { return list >= 1 && list <= kLists; }
    static std::uint32_t Tag(std::uint32_t list) { return kTags[list - 1]; }
    // The list a cookie's tag names, or 0.
    static std::uint32_t ListOf(std::uint32_t cookie) {
        for (std::uint32_t list = 1; list <= kLists; ++list)
            if ((cookie & 0xFFFF0000u) == Tag(list)) return list;
        return 0;
    }
    Entry* EntryOf(std::uint32_t cookie) {
        const std::uint32_t list = ListOf(cookie);
        const std::uint32_t index = cookie & 0xFFFFu;
        return list && index < kEntries ? &lists_[list - 1][index] : nullptr;
    }

    std::array<std::array<Entry, kEntries>, kLists> lists_{};
};

// The handlers of the module link: (context, packet, length) -> accepted.
using LinkHandler = std::uint8_t (*)(void* context, std::uint8_t* data, std::uint32_t length);
using CLinkCallback = CCallback<LinkHandler, 3>;
