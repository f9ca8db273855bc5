#pragma once
// The way into the network model for the objects that serve clients beside
// it (module reservations, module energy accounts, the sinks of the power
// manager's events), which do not keep it alive: each of their calls passes
// the gate, and the model, before it goes, closes the gate and waits for the
// calls under way. A call that comes later finds the gate closed and reaches
// nothing.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class CModelGate {
public:
    // One call through the gate, open while it lasts; with no gate (a model
    // that is a counted reference of its own) it is always open.
    class Pass {
    public:
        explicit Pass(CModelGate* gate);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        explicit operator bool() const { return open_; }

    private:
        CModelGate* gate_;
        bool open_;
    };

    // Lets no call in from now on and waits at most `bound` for those under
    // way; false when some of them outlived it.
    bool Close(std::chrono::milliseconds bound);

private:
    std::mutex mutex_;
    std::condition_variable left_;
    bool closed_ = false;
    int under_way_ = 0;
};
