#pragma once
// Runs the benchmarks of a program in a fresh machine root, removed after
// the run, as the machine clock and the registry live in one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quor::bench {

inline int run_in_fresh_root(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "quor-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    ::setenv("QUOR_ROOT", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}

}  // namespace quor::bench
