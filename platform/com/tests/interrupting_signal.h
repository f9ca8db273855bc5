#pragma once
// A signal whose handler is installed without SA_RESTART, sent to every
// other thread of the process while it sleeps: each blocking call under way
// there returns EINTR, which the threads that read sockets must take in
// their stride. The handler stays installed, so that a hit still pending on
// a thread that masks the signal never ends the process.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace quor::testing {

class InterruptingSignal {
public:
    static constexpr int kSignal = SIGUSR2;

    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = &Handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: calls under way end with EINTR
        ::sigaction(kSignal, &action, nullptr);
    }

    // Hits each other thread `rounds` times, each time once it sleeps (it
    // blocks in a call) and until its handler ran, each wait bounded; the
    // names of the threads that were hit.
    std::set<std::string> HitOtherThreads(int rounds = 3) const {
        std::set<std::string> names;
        const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            const pid_t thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
            if (thread == self) continue;
            for (int round = 0; round < rounds; ++round)
                if (Asleep(task.path()) && Hit(thread)) names.insert(Name(task.path()));
        }
        return names;
    }

private:
    static void Handle(int) { hits_.fetch_add(1); }

    static bool Hit(pid_t thread) {
        const int before = hits_.load();
        if (::syscall(SYS_tgkill, ::getpid(), thread, kSignal) != 0) return false;
        return Within([&] { return hits_.load() > before; });
    }
    static bool Asleep(const std::filesystem::path& task) {
        return Within([&] {
            std::ifstream stat(task / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const auto name_end = text.rfind(')');
            return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
        });
    }
    static std::string Name(const std::filesystem::path& task) {
        std::string name;
        std::getline(std::ifstream(task / "comm"), name);
        return name;
    }
    template <class Done>
    static bool Within(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    static inline std::atomic<int> hits_{0};
};

}  // namespace quor::testing
