#pragma once
// A fresh machine root for a benchmark, removed when it goes, as the machine
// clock and the registry live in one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace quor::bench {

class FreshRoot {
public:
    FreshRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quor-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        ::setenv("QUOR_ROOT", pattern.c_str(), 1);
    }
    // A server that activation started writes its registrations and its
    // socket folder into the root as it ends, so the root goes once the
    // process has no children left (or after a bound).
    ~FreshRoot() {
        if (path_.empty()) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (has_children() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FreshRoot(const FreshRoot&) = delete;
    FreshRoot& operator=(const FreshRoot&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

private:
    static bool has_children() {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::ifstream children(task.path() / "children");
            if (children.peek() != std::ifstream::traits_type::eof()) return true;
        }
        return false;
    }

    std::filesystem::path path_;
};

// Runs the benchmarks of a program in one fresh machine root.
inline int run_in_fresh_root(int argc, char** argv) {
    FreshRoot root;
    if (!root.ok()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace quor::bench
