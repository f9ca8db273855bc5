// A libFuzzer program over the relay's two VARIANT-taking methods, its text
// command and its command line (relay_input.h tells the input); needs clang:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Test \
//     -DQUOR_SANITIZE=address,undefined -DQUOR_FUZZ=ON
//   cmake --build build/fuzz --target automation_relay_fuzzer -- -j4
//   build/fuzz/bin/automation_relay_fuzzer -max_total_time=600 -rss_limit_mb=512
#include "tools/automation_relay/fuzz/relay_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static UvarinObject* relay = [] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        UvarinObject* made = nullptr;
        UvarinObject::CreateInstance(&made);
        return made;
    }();
    relay_fuzz::exercise(relay, data, size);
    return 0;
}
