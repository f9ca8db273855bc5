// The NI-Device library stand-in: one simulated GPIB bus in process, with the
// test as controller and at most one device (see ni_device.h, ni_controller.h).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "outside/ni_device/ni_controller.h"

namespace nidevice {
namespace {

using Clock = std::chrono::steady_clock;

// How long written bytes wait for the device to post an input buffer before
// they are lost, as on a bus whose listener stopped handshaking.
constexpr auto kPostWait = std::chrono::seconds(5);
// SerialPoll overwrites this bit of the handler's status byte with the state of srq_.
constexpr BYTE kRqs = 0x40;

// One thread that runs tasks in the order they were posted.
class EventLoop {
public:
    // The thread starts here and uses the lock, the condition and the queue at once, so thread_
    // has to stay the last member: everything declared before it is constructed by then.
    EventLoop() : thread_([this] { Run(); }) {}
    ~EventLoop() { Stop(); }
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // A task may post to its own loop, because Run holds no lock while a task runs. After Stop the
    // task is dropped silently.
    void Post(std::function<void()> task) {
        std::lock_guard guard(lock_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
        // The same condition wakes Run for work and WaitIdle for the end of it, so waking a single
        // waiter could wake the wrong one.
        changed_.notify_all();
    }
    // An empty queue is not enough, since the last task may still be running, which busy_ shows. A
    // stopped loop counts as idle. With a deadline already past, the condition is still checked,
    // which Device::WaitIdle uses as a plain query.
    bool WaitIdle(Clock::time_point deadline) {
        std::unique_lock guard(lock_);
        return changed_.wait_until(guard, deadline, [this] { return stopping_ || (tasks_.empty() && !busy_); });
    }
    // Tasks not yet run are dropped. Never called on the loop's own thread.
    void Stop() {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
            tasks_.clear();
        }
        changed_.notify_all();
        // Waits for the task in progress to end. A second Stop finds the thread no longer
        // joinable, so the destructor may follow an explicit Stop.
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run() {
        std::unique_lock guard(lock_);
        for (;;) {
            changed_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_) return;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // Set under the same lock that takes the task from the queue, so WaitIdle cannot see
            // an idle loop between the two.
            busy_ = true;
            guard.unlock();
            task();
            guard.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// A buffer the device lent the library: posted for input or queued as a response.
struct Lent {
    // The memory stays the lender's and is not copied on lending, so it has to remain valid until
    // the buffer comes back or is dropped. Null means that nothing is lent.
    BYTE* data = nullptr;
    ULONG size = 0;     // capacity of an input buffer, length of a response
    ULONG used = 0;     // bytes received into it, or bytes of it already read
    bool last = false;  // a response whose final byte goes with END
};

// The executive's calls and the controller's calls meet in the state under lock_. Handlers are
// called with lock_ released, since they may call methods that take it and std::mutex is not
// recursive. Where both locks are needed, lock_ is taken before a loop's own lock.
class Device final : public INiDevice {
public:
    ~Device() { Stop(); }

    // ---- the executive's calls -------------------------------------------------
    void Enable(LONG* status) override {
        std::lock_guard guard(lock_);
        // Only recorded for Enabled; Raise calls the handlers whether or not it is set.
        enabled_ = true;
        *status = kStatusSuccess;
    }
    void InstallCallback(LONG type, Callback callback, void* context, LONG* status) override {
        std::lock_guard guard(lock_);
        // The type indexes handlers_ directly, so this check keeps the write inside its nine
        // entries; 3 is a gap in EventType.
        if (type < kEventInputQueue || type > kEventHardware || type == 3) {
            *status = kStatusDeviceSettingsInvalid;
            return;
        }
        // Replaces an earlier handler of the same type. A null callback is accepted and makes
        // Raise return 0 for that type.
        handlers_[type] = {callback, context};
        *status = kStatusSuccess;
    }
    void PostInputBuffer(BYTE* data, ULONG capacity, LONG, LONG* status) override {
        std::lock_guard guard(lock_);
        *status = CheckBuffer(data, capacity);
        if (*status != kStatusSuccess) return;
        // One input buffer at a time. ReturnInput empties input_ before it raises the event, so a
        // handler may post the next buffer from inside its callback.
        if (input_.data) {
            *status = kStatusInputQueueAlreadyEnabled;
            return;
        }
        input_ = {data, capacity, 0, false};
        changed_.notify_all();
    }
    void QueueResponse(const BYTE* data, ULONG length, BOOL last, LONG* status) override {
        std::lock_guard guard(lock_);
        if (!data || length == 0) {
            *status = kStatusMsgBufferInvalid;
            return;
        }
        if (output_.data) {
            *status = kStatusResponseAlreadyQueued;
            return;
        }
        // The const is cast away only to share Lent with the input buffers; Read copies out of a
        // response and does not write to it.
        output_ = {const_cast<BYTE*>(data), length, 0, last != FALSE};
        calls_.push_back("QueueResponse:" + std::to_string(length) + ":" + (last ? "last" : "more"));
        *status = kStatusSuccess;
        changed_.notify_all();
    }
    void QueryDetected(LONG* status) override {
        std::lock_guard guard(lock_);
        Record("QueryDetected", status);
    }
    void AcknowledgeEndOfMessage(LONG* status) override {
        std::lock_guard guard(lock_);
        Record("AcknowledgeEndOfMessage", status);
    }
    void UnterminatedQuery(LONG* status) override {
        std::lock_guard guard(lock_);
        // Drops the queued response without an output event, unlike DeviceClear, which reports it
        // as cleared.
        output_ = {};
        Record("UnterminatedQuery", status);
    }
    void RequestService(LONG* status) override {
        std::lock_guard guard(lock_);
        // Stays set until CancelServiceRequest or a serial poll clears it.
        srq_ = true;
        Record("RequestService", status);
    }
    void CancelServiceRequest(LONG* status) override {
        std::lock_guard guard(lock_);
        srq_ = false;
        Record("CancelServiceRequest", status);
    }
    void GoToLocal(LONG* status) override {
        std::lock_guard guard(lock_);
        // No remote/local event is raised for the device's own change, unlike SetRemote.
        remote_ = false;
        Record("GoToLocal", status);
    }

    // ---- the controller's side ---------------------------------------------------
    void Write(const std::string& bytes, bool end) {
        // The task holds its own copy of the bytes, because Write returns before they are
        // delivered.
        PostData([this, bytes, end] { Deliver(bytes, end); });
    }
    // One deadline covers the whole call, however many chunks it takes. A response longer than the
    // room left stays queued: of 6 bytes read with `max` 4, 4 are taken and `used` becomes 4; the
    // next Read takes the other 2, and only then is the response reported as sent. On a time-out
    // or stop the bytes collected so far are returned with `end` false.
    ReadResult Read(std::size_t max, DWORD timeout_ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        ReadResult result;
        // Has to come before lock_ is taken, because PostData takes it too. Posted first, it also
        // runs before the output-requested event below.
        ReportUnterminated();
        bool requested = false;
        std::unique_lock guard(lock_);
        while (result.bytes.size() < max) {
            // Asked at most once per Read, and only when nothing is queued. After that Read just
            // waits for further chunks, which a handler can queue when it is told that the
            // previous one was sent.
            if (!output_.data && !requested) {
                requested = true;
                PostDataLocked([this] { Raise(kEventOutputQueue, kCodeOutputRequested, 0, false); });
            }
            // A queued response is taken even when the deadline has passed, because the condition
            // decides, not the clock; a stop wins over queued data.
            if (!changed_.wait_until(guard, deadline, [this] { return stopped_ || output_.data; }) || stopped_) break;
            const std::size_t take = std::min<std::size_t>(max - result.bytes.size(), output_.size - output_.used);
            result.bytes.append(reinterpret_cast<const char*>(output_.data) + output_.used, take);
            output_.used += static_cast<ULONG>(take);
            if (output_.used < output_.size) continue;
            // The slot is emptied before the event is posted, so the handler can queue the next
            // chunk without getting kStatusResponseAlreadyQueued. The event carries the whole
            // length, not just the part this Read took.
            const Lent sent = output_;
            output_ = {};
            PostDataLocked(
                [this, sent] { Raise(kEventOutputQueue, kCodeOutputSent, static_cast<LONG>(sent.size), true); });
            if (sent.last) {
                result.end = true;
                break;
            }
        }
        return result;
    }
    void Trigger() {
        PostData([this] { DeliverTrigger(); });
    }
    void DeviceClear() {
        // On the control thread, so that a clear gets through while the data thread is in a
        // handler or waits for a buffer.
        PostControl([this] {
            Lent dropped;
            {
                std::lock_guard guard(lock_);
                partial_ = false;
                // The posted buffer stays lent and is filled again from its start; only the
                // received bytes are forgotten.
                input_.used = 0;
                dropped = output_;
                output_ = {};
            }
            // Raised before the device clear event, so the device has its response buffer back
            // when it handles the clear.
            if (dropped.data) Raise(kEventOutputQueue, kCodeOutputCleared, static_cast<LONG>(dropped.size), true);
            Raise(kEventDeviceClear, 0, 0, false);
        });
    }
    bool SerialPoll(BYTE* status_byte, DWORD timeout_ms) {
        // Shared because a poll that times out returns while its task may still be queued, and the
        // task needs the promise when it runs. A bare promise would not do either: std::function
        // needs a copyable callable.
        auto answer = std::make_shared<std::promise<BYTE>>();
        auto future = answer->get_future();
        PostControl([this, answer] {
            const auto stb = static_cast<BYTE>(Raise(kEventStatusByteRequest, 0, 0, false));
            bool srq = false;
            {
                // Read after the handler has returned, so a service request that it makes or
                // cancels counts in this answer.
                std::lock_guard guard(lock_);
                srq = srq_;
                srq_ = false;
            }
            // A handler's 0x50 without a service request is answered as 0x10, and its 0x10 with
            // one as 0x50.
            answer->set_value(static_cast<BYTE>((stb & ~kRqs) | (srq ? kRqs : 0)));
        });
        if (future.wait_for(std::chrono::milliseconds(timeout_ms)) != std::future_status::ready) return false;
        *status_byte = future.get();
        return true;
    }
    void SetRemote(bool remote) {
        PostControl([this, remote] {
            {
                std::lock_guard guard(lock_);
                // Set before the event, so that a handler calling GoToLocal has the last word.
                remote_ = remote;
            }
            Raise(kEventRemoteLocal, remote ? kCodeRemote : kCodeLocal, 0, false);
        });
    }
    void HardwareEvent(bool fault) {
        PostControl(
            [this, fault] { Raise(kEventHardware, fault ? kCodeHardwareFault : kCodeHardwareUnavailable, 0, false); });
    }
    bool Enabled() {
        std::lock_guard guard(lock_);
        return enabled_;
    }
    bool ServiceRequested() {
        std::lock_guard guard(lock_);
        return srq_;
    }
    bool Remote() {
        std::lock_guard guard(lock_);
        return remote_;
    }
    bool WaitIdle(DWORD timeout_ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        // A handler may start work on the other thread: look until both are idle together.
        for (;;) {
            // Both waits share one deadline. A control handler may have posted data work after the
            // first wait, hence the second look at the data loop, which does not block; if it is
            // busy, the round starts again.
            if (!data_.WaitIdle(deadline) || !control_.WaitIdle(deadline)) return false;
            if (data_.WaitIdle(Clock::now())) return true;
        }
    }
    std::vector<std::string> TakeCalls() {
        std::lock_guard guard(lock_);
        std::vector<std::string> calls;
        calls.swap(calls_);
        return calls;
    }

    // Stops both threads; waiting controller calls return.
    void Stop() {
        {
            std::lock_guard guard(lock_);
            // Set before the loops are stopped: the notification ends a Deliver that waits for a
            // buffer, which could otherwise hold up the join for as long as kPostWait.
            stopped_ = true;
        }
        changed_.notify_all();
        data_.Stop();
        control_.Stop();
    }

private:
    struct Handler {
        Callback callback = nullptr;
        void* context = nullptr;
    };

    // The first failed check decides the status: a misaligned buffer of 6 bytes is reported as not
    // aligned, not as a bad size.
    static LONG CheckBuffer(const BYTE* data, ULONG capacity) {
        if (!data || capacity == 0) return kStatusMsgBufferInvalid;
        if (reinterpret_cast<std::uintptr_t>(data) % 4 != 0) return kStatusMsgBufferNotAligned;
        if (capacity % 4 != 0) return kStatusMsgBufferSizeInvalid;
        return kStatusSuccess;
    }

    // Under the lock.
    void Record(const char* call, LONG* status) {
        calls_.emplace_back(call);
        *status = kStatusSuccess;
    }

    // Copies the handler under the lock and calls it without, so callers must not hold lock_. A
    // stopped device or a missing handler gives 0, which SerialPoll takes as a status byte with no
    // bits set.
    LONG Raise(LONG type, LONG code, LONG count, bool returned) {
        Handler handler;
        {
            std::lock_guard guard(lock_);
            if (stopped_) return 0;
            handler = handlers_[type];
        }
        return handler.callback ? handler.callback(code, count, handler.context, returned ? 1 : 0) : 0;
    }

    void PostData(std::function<void()> task) {
        std::lock_guard guard(lock_);
        PostDataLocked(std::move(task));
    }
    // For callers that already hold lock_, which PostData would lock a second time.
    void PostDataLocked(std::function<void()> task) {
        if (!stopped_) data_.Post(std::move(task));
    }
    void PostControl(std::function<void()> task) {
        std::lock_guard guard(lock_);
        if (!stopped_) control_.Post(std::move(task));
    }

    // Gives the posted input buffer back with `code` (null buffer: none was posted).
    void ReturnInput(LONG code, std::unique_lock<std::mutex>& guard) {
        const Lent returned = input_;
        input_ = {};
        guard.unlock();
        Raise(kEventInputQueue, code, static_cast<LONG>(returned.used), returned.data != nullptr);
        guard.lock();
    }

    // Bytes written by the controller, on the data thread.
    void Deliver(const std::string& bytes, bool end) {
        std::unique_lock guard(lock_);
        // Only the start of a message interrupts; its later parts leave a queued response alone.
        if (!partial_ && output_.data) {
            // A new message before the response was read interrupts it.
            const Lent interrupted = output_;
            output_ = {};
            guard.unlock();
            Raise(kEventOutputQueue, kCodeOutputInterrupted, static_cast<LONG>(interrupted.size), true);
            guard.lock();
        }
        std::size_t at = 0;
        for (;;) {
            if (!changed_.wait_for(guard, kPostWait, [this] { return stopped_ || input_.data; }) || stopped_) return;
            const std::size_t take = std::min<std::size_t>(input_.size - input_.used, bytes.size() - at);
            std::memcpy(input_.data + input_.used, bytes.data() + at, take);
            input_.used += static_cast<ULONG>(take);
            at += take;
            // A Write of no bytes without END leaves the flag as it was.
            partial_ = partial_ || take != 0;
            const bool done = at == bytes.size() && end;
            // A buffer filled exactly by the last bytes is not returned as full. With END it goes
            // back as the end of the message; without END it stays until the next Write with bytes
            // finds no room and returns it.
            const bool full = input_.used == input_.size && at < bytes.size();
            if (!done && !full) return;
            partial_ = !done;
            ReturnInput(done ? kCodeInputEndMessage : kCodeInputBufferFull, guard);
            if (done) return;
        }
    }
    // A trigger, on the data thread so that it keeps its place among the bytes.
    void DeliverTrigger() {
        std::unique_lock guard(lock_);
        if (partial_) {
            // The message goes on after the trigger; its start comes back with the event.
            ReturnInput(kCodeInputTrigger, guard);
            return;
        }
        guard.unlock();
        Raise(kEventDeviceTrigger, 0, 0, false);
    }
    // Talk addressed before the message's END; on the data thread, after the bytes written before.
    void ReportUnterminated() {
        PostData([this] {
            std::unique_lock guard(lock_);
            if (!partial_) return;
            // Cleared, unlike for a trigger, so the next bytes written start a new message.
            partial_ = false;
            ReturnInput(kCodeInputUnterminated, guard);
        });
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool stopped_ = false;
    bool enabled_ = false;
    bool partial_ = false;  // bytes of a message arrived, its END not yet
    bool srq_ = false;
    bool remote_ = false;
    Handler handlers_[kEventHardware + 1];
    Lent input_;
    Lent output_;
    std::vector<std::string> calls_;
    // The loops come after the state their tasks use, so they are constructed after it and
    // destroyed before it.
    EventLoop data_;
    EventLoop control_;

    friend class Bus;
};

// Each byte is widened to ULONG before the shift, so a high top byte is not shifted into the sign
// of an int. The bytes 48, 0, 0, 0 give 48.
LONG ReadLong(const BYTE* bytes) {
    return static_cast<LONG>(ULONG{bytes[0]} | ULONG{bytes[1]} << 8 | ULONG{bytes[2]} << 16 | ULONG{bytes[3]} << 24);
}

// The name is compared over all of its 16 bytes, so anything but zeros after it is refused too.
// The caller value and high-speed fields are not checked.
bool ValidBlock(const BYTE* block) {
    char name[kGpibBlockServerNameSize] = {};
    std::memcpy(name, kGpibServerName, sizeof kGpibServerName);
    const BYTE timing = block[kGpibBlockBusTiming];
    const BYTE secondary = block[kGpibBlockSecondary];
    return ReadLong(block) == static_cast<LONG>(kGpibBlockSize) &&
           std::memcmp(block + kGpibBlockServerName, name, sizeof name) == 0 && timing >= 1 && timing <= 3 &&
           block[kGpibBlockPrimary] <= kMaxAddress && (secondary == kNoSecondaryAddress || secondary <= kMaxAddress);
}

// Owns the one device. A controller call takes its own reference from Current and works with the
// bus lock free, so a Delete meanwhile does not destroy the device under it, and a long Read does
// not hold up other calls.
class Bus final : public IGpibController {
public:
    INiDevice* Create(const BYTE* block, LONG* status) {
        std::lock_guard guard(lock_);
        if (!block) {
            *status = kStatusDeviceSettingsInvalid;
            return nullptr;
        }
        // Kept before the checks, so LastBlock also shows a refused block. The caller has to
        // supply all 48 bytes, whatever the size field says.
        std::copy(block, block + kGpibBlockSize, last_block_.begin());
        // A forced failure goes before the other checks and is used up by this call, even when a
        // device exists.
        if (fail_next_ != kStatusSuccess) {
            *status = std::exchange(fail_next_, kStatusSuccess);
            return nullptr;
        }
        if (device_) {
            *status = kStatusDeviceAlreadyExists;
            return nullptr;
        }
        if (!ValidBlock(block)) {
            *status = kStatusDeviceSettingsInvalid;
            return nullptr;
        }
        device_ = std::make_shared<Device>();
        *status = kStatusSuccess;
        // The bus keeps ownership; the caller ends the device through Delete.
        return device_.get();
    }
    void Delete(INiDevice* device, LONG* status) {
        std::shared_ptr<Device> gone;
        {
            std::lock_guard guard(lock_);
            if (!device || device != device_.get()) {
                *status = kStatusDeviceSettingsInvalid;
                return;
            }
            // Empties device_, so controller calls find no device from here on. Stop follows
            // outside the lock because it waits for running handlers; for the same reason Delete
            // must not be called from one.
            gone = std::move(device_);
        }
        gone->Stop();
        *status = kStatusSuccess;
    }

    bool DeviceExists() override { return Current() != nullptr; }
    bool DeviceEnabled() override {
        auto device = Current();
        return device && device->Enabled();
    }
    bool Write(const std::string& bytes, bool end) override {
        auto device = Current();
        if (device) device->Write(bytes, end);
        return device != nullptr;
    }
    ReadResult Read(std::size_t max, DWORD timeout_ms) override {
        auto device = Current();
        return device ? device->Read(max, timeout_ms) : ReadResult{};
    }
    void DeviceClear() override {
        if (auto device = Current()) device->DeviceClear();
    }
    void Trigger() override {
        if (auto device = Current()) device->Trigger();
    }
    bool SerialPoll(BYTE* status_byte, DWORD timeout_ms) override {
        auto device = Current();
        // A null `status_byte` is refused before the poll, so the service request stays as it is.
        return device && status_byte && device->SerialPoll(status_byte, timeout_ms);
    }
    void SetRemote(bool remote) override {
        if (auto device = Current()) device->SetRemote(remote);
    }
    void HardwareEvent(bool fault) override {
        if (auto device = Current()) device->HardwareEvent(fault);
    }
    bool ServiceRequested() override {
        auto device = Current();
        return device && device->ServiceRequested();
    }
    bool Remote() override {
        auto device = Current();
        return device && device->Remote();
    }
    bool WaitIdle(DWORD timeout_ms) override {
        auto device = Current();
        return !device || device->WaitIdle(timeout_ms);
    }
    std::vector<std::string> TakeCalls() override {
        auto device = Current();
        return device ? device->TakeCalls() : std::vector<std::string>{};
    }
    std::array<BYTE, kGpibBlockSize> LastBlock() override {
        std::lock_guard guard(lock_);
        return last_block_;
    }
    void FailNextCreate(LONG status) override {
        std::lock_guard guard(lock_);
        fail_next_ = status;
    }

private:
    std::shared_ptr<Device> Current() {
        std::lock_guard guard(lock_);
        return device_;
    }

    std::mutex lock_;
    std::shared_ptr<Device> device_;
    std::array<BYTE, kGpibBlockSize> last_block_{};
    LONG fail_next_ = kStatusSuccess;
};

// Constructed at first use and shared by all three exports, so that the executive and the test
// meet on the same bus.
Bus& TheBus() {
    static Bus bus;
    return bus;
}

}  // namespace
}  // namespace nidevice

extern "C" {

__attribute__((visibility("default"))) nidevice::INiDevice* CreateNiDeviceInterfaceObj(const BYTE* block,
                                                                                       LONG* status) {
    LONG ignored = 0;
    return nidevice::TheBus().Create(block, status ? status : &ignored);
}

__attribute__((visibility("default"))) void DeleteNiDeviceInterfaceObj(nidevice::INiDevice* device, LONG* status) {
    LONG ignored = 0;
    nidevice::TheBus().Delete(device, status ? status : &ignored);
}

__attribute__((visibility("default"))) nidevice::IGpibController* NiDeviceController() { return &nidevice::TheBus(); }

}  // extern "C"
