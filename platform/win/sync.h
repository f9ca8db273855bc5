#pragma once
// Synchronisation of the original platform: critical sections, events,
// mutexes, semaphores, waits and interlocked operations.
//
// Text convention of this layer: a function that takes text comes in an "A"
// form (UTF-8) and a "W" form (UTF-16), without an unsuffixed alias; a
// function without text has one, unsuffixed, name.
//
// Named objects: events, mutexes and semaphores share one name space, as on
// the original platform; a "Global\" or "Local\" prefix names the same object
// as the bare name (there is one session). Named mutexes work across the
// processes of one machine root (a lock file in the run folder; a process
// that dies abandons what it held). Named events and semaphores are shared
// within the process only.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/win/handle.h"
#include "platform/win/wintypes.h"

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
inline constexpr DWORD STILL_ACTIVE = 259;

// Access rights: accepted by the Open functions and otherwise ignored.
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
inline constexpr DWORD SEMAPHORE_MODIFY_STATE = 0x0002;
inline constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003;

// ---- Critical sections: recursive, within the process -------------------

// A futex word (0 free, 1 held, 2 held with sleepers) and the owning
// thread with its recursion count: entering a section the thread holds, or
// a free one, costs one atomic operation and no call into the C library.
struct CRITICAL_SECTION {
    std::atomic<std::uint32_t> word{0};
    std::atomic<std::uintptr_t> owner{0};  // the owning thread's pthread_self, 0 when free
    std::uint32_t recursion = 0;           // the owner's alone
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

namespace quor::win {

// Holds a critical section for a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~CriticalSectionLock() { LeaveCriticalSection(&section_); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

// Every object a wait can wait on. One lock (the wait lock) guards the state
// of all of them, so that a wait on several objects sees them at one instant
// and a wait-all takes them all at once. The virtual functions run under it.
class Waitable : public KernelObject {
public:
    static constexpr std::uint32_t kKind = kWaitableKind;
    Waitable() { add_kind(kKind); }

    // Whether `thread` could take the object now, as far as this process knows.
    virtual bool signaled(DWORD thread) const = 0;

    // Takes the object for `thread`: an auto-reset event resets, a semaphore
    // counts down, a mutex gains its owner. True when it was abandoned.
    virtual bool acquire(DWORD thread) {
        (void)thread;
        return false;
    }

    // Objects whose state also lives outside the process (named mutexes)
    // claim that part before they are acquired and give it back when a
    // wait-all cannot take every object. A wait that holds one of them
    // looks again at short intervals, since another process cannot wake it.
    virtual bool shared_across_processes() const { return false; }
    virtual bool claim_shared(DWORD thread) {
        (void)thread;
        return true;
    }
    virtual void unclaim_shared() {}

    // A wait that may take the object starts (+1) or ends (-1) looking at
    // it, under the wait lock. An object that changes without the lock
    // while no wait looks at it (an event) counts them.
    virtual void watch(int change) { (void)change; }

    // Without the wait lock: kTaken when the object was signalled and is
    // now taken, kNotSignalled when it was not, kUnknown when only a look
    // under the lock can tell (the object is left as it was). Only objects
    // that no thread owns are taken so, so the waiting thread need not be
    // known.
    enum class AtOnce { kUnknown, kNotSignalled, kTaken };
    virtual AtOnce take_at_once() { return AtOnce::kUnknown; }

protected:
    // Runs `change` under the wait lock and then wakes every waiter to look again.
    template <class Change>
    static decltype(auto) change_state(Change&& change) {
        std::lock_guard guard(wait_lock());
        struct Wake {
            ~Wake() { wake_waiters(); }
        } wake;
        return change();
    }
    // Reads state under the wait lock.
    template <class Read>
    static decltype(auto) read_state(Read&& read) {
        std::lock_guard guard(wait_lock());
        return read();
    }

private:
    static std::mutex& wait_lock();
    static void wake_waiters();
    friend DWORD wait_for(std::span<const std::shared_ptr<Waitable>> objects, bool wait_all, DWORD milliseconds);
};

// Signalled once and for good: a thread or a process that has ended.
class CompletionObject : public Waitable {
public:
    bool signaled(DWORD) const override { return done_; }
    bool completed() const;

protected:
    void complete();

private:
    bool done_ = false;
};

// The waitable object behind a handle, the pseudo handles of the current
// thread and process included; null when the handle names none.
std::shared_ptr<Waitable> find_waitable(HANDLE handle);

// WaitForMultipleObjects on objects already looked up.
DWORD wait_for(std::span<const std::shared_ptr<Waitable>> objects, bool wait_all, DWORD milliseconds);

// An event kept by its object, for an owner that sets and resets it often:
// a change does not look the handle up in the process-wide handle table. It
// keeps the event alive when its handle is closed; one made from a handle
// that names no event does nothing.
class EventSignal {
public:
    EventSignal() = default;
    explicit EventSignal(HANDLE event);
    void set(bool signalled) const;
    explicit operator bool() const { return object_ != nullptr; }

private:
    std::shared_ptr<Waitable> object_;
};

}  // namespace quor::win

// ---- Events --------------------------------------------------------------

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCSTR name);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// ---- Mutexes: owned by a thread, recursive, abandoned when the owner ends ---

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCSTR name);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// ---- Semaphores ----------------------------------------------------------

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count, LPCSTR name);
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count, LPCWSTR name);
HANDLE OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name);
HANDLE OpenSemaphoreW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG release_count, PLONG previous_count);

// ---- Waits ---------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds);

// ---- Interlocked operations: sequentially consistent ---------------------

inline LONG InterlockedIncrement(LONG volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
// Returns the value before; stores `exchange` only where it was `comparand`.
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
