#include "platform/win/handle.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/win/winerror.h"

namespace quor::win {
namespace {

// A handle's value is its slot's number plus one, times four, in the low 32
// bits (multiples of four, as the original platform hands them out), and
// the slot's generation above them: no value is null, a pseudo handle or a
// predefined registry key. A slot's generation grows at each entry, so a
// closed handle stays refused after its slot is reused; freed slots are
// reused oldest first, which spreads the reuse of any one slot.
constexpr std::size_t kChunkSlots = 1024;
constexpr std::size_t kChunks = 16384;
constexpr std::uint64_t kSlots = std::uint64_t{kChunks} * kChunkSlots;
constexpr std::uint64_t kMostGeneration = (std::uint64_t{1} << 30) - 1;

// A reader counts itself in before it looks at the generation and out once
// it holds its copy of the object; a removal marks the slot free first and
// then waits for the readers counted in, so that none copies an object while
// it is let go. Both sides use sequentially consistent operations: a reader
// either sees the slot free or is seen by the removal.
struct Slot {
    // The generation of the open handle; 0 while the slot is free.
    std::atomic<std::uint64_t> open{0};
    std::atomic<std::uint32_t> readers{0};
    std::shared_ptr<KernelObject> object;  // written only while no reader can look at it
    std::uint64_t last = 0;                // the last generation given, under the writers' lock
};

struct Chunk {
    std::array<Slot, kChunkSlots> slots;
};

// Readers take no lock: they find the slot by the handle's value and check
// its generation before and after taking the object. Entries and removals
// take the writers' lock. Chunks, once made, live as long as the table.
struct HandleTable {
    std::mutex lock;
    std::array<std::atomic<Chunk*>, kChunks> chunks{};
    std::size_t used = 0;         // slots handed out at least once, under the lock
    std::deque<std::size_t> free;  // under the lock

    Slot* slot(std::uint64_t index) {
        if (index >= kSlots) return nullptr;
        Chunk* chunk = chunks[index / kChunkSlots].load(std::memory_order_acquire);
        return chunk == nullptr ? nullptr : &chunk->slots[index % kChunkSlots];
    }

    // Under the lock; none when every slot is open.
    std::optional<std::size_t> take_slot() {
        if (!free.empty()) {
            const std::size_t index = free.front();
            free.pop_front();
            return index;
        }
        if (used == kSlots) return std::nullopt;
        auto& chunk = chunks[used / kChunkSlots];
        if (chunk.load(std::memory_order_relaxed) == nullptr) chunk.store(new Chunk, std::memory_order_release);
        return used++;
    }
};

HandleTable& table() {
    static HandleTable* instance = new HandleTable;  // lives until exit, past static destructors
    return *instance;
}

struct Parts {
    std::uint64_t index;
    std::uint64_t generation;
};

Parts parts(HANDLE handle) {
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    const std::uint64_t low = value & 0xFFFFFFFFu;
    if (low % 4 != 0 || low == 0) return {0, 0};
    return {low / 4 - 1, value >> 32};
}

HANDLE handle_of(std::uint64_t index, std::uint64_t generation) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>((generation << 32) | ((index + 1) * 4)));
}

}  // namespace

HANDLE add_handle(std::shared_ptr<KernelObject> object) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    const auto index = t.take_slot();
    if (!index) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Slot& slot = *t.slot(*index);
    // Generation 0 marks a free slot.
    slot.last = slot.last == kMostGeneration ? 1 : slot.last + 1;
    slot.object = std::move(object);
    slot.open.store(slot.last);
    return handle_of(*index, slot.last);
}

std::shared_ptr<KernelObject> find_handle(HANDLE handle) {
    const Parts p = parts(handle);
    if (p.generation == 0) return nullptr;
    Slot* slot = table().slot(p.index);
    if (slot == nullptr) return nullptr;
    slot->readers.fetch_add(1);
    std::shared_ptr<KernelObject> object;
    if (slot->open.load() == p.generation) object = slot->object;
    slot->readers.fetch_sub(1);
    return object;
}

bool remove_handle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;  // destroyed outside the lock
    const Parts p = parts(handle);
    auto& t = table();
    std::lock_guard guard(t.lock);
    Slot* slot = p.generation == 0 ? nullptr : t.slot(p.index);
    if (slot == nullptr || slot->open.load() != p.generation) return false;
    slot->open.store(0);
    // A reader counted in copies a pointer and leaves at once.
    while (slot->readers.load() != 0) std::this_thread::yield();
    object = std::move(slot->object);
    t.free.push_back(p.index);
    return true;
}

}  // namespace quor::win

BOOL CloseHandle(HANDLE handle) {
    if (!quor::win::remove_handle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
