#pragma once
// What the layers' message fuzzers share: one module message for `key`,
// its operation and body taken from the fuzzer's bytes, received on the
// local platform as the link's receive thread receives it (a refusal is
// traced there), and waited for until its stream is given back.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "instruments/transport/application/tests/test_link.h"
#include "instruments/transport/link/receive_step.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/system_info.h"

namespace layer_fuzzing {

// `received` counts the messages given so far, this one included.
inline void ReceiveFuzzedMessage(app_testing::TestLink& platform, std::uint64_t& received, const std::string& key,
                                 std::uint8_t operation, const std::uint8_t* body, std::size_t size) {
    std::vector<std::uint8_t> message{operation};
    message.insert(message.end(), key.begin(), key.end());
    message.push_back(0);
    message.insert(message.end(), body, body + size);
    ++received;
    quor::link::RunReceiveStep("the fuzzer", [&] { platform.Receive(ModulePeer::ToHex(message)); });
    // One message at a time: the message task's queue stays short.
    while (platform.Released() != received) Sleep(0);
}

// The fuzzer's bytes as such a message: the first picks one of `keys`,
// the second is the operation and the rest the body; fewer give none.
inline void ReceiveFuzzedMessage(app_testing::TestLink& platform, std::uint64_t& received,
                                 std::span<const char* const> keys, const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    ReceiveFuzzedMessage(platform, received, keys[data[0] % keys.size()], data[1], data + 2, size - 2);
}

}  // namespace layer_fuzzing
