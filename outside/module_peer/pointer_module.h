#pragma once
// The pointer processing of the module's high-order paths on the module
// peer: a receiver's pointer statistics as a test scripts them, and the
// pointer injection of a transmitter, which answers each send (events 100
// to 102 of "<path>§PtrAdjInjection") by reporting the injection running
// ("InjectionInProgress" 1 in "<path>§PtrAdjStatistic"), then done (0)
// after the injection time.
//
//   ModulePeer peer;
//   PointerModule module(peer, std::chrono::milliseconds(200));  // takes the peer's reaction
//   module.Report("SdhHpRx", {.pointer = 522, .counters = {{3, 2}}});
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "outside/module_peer/test_case_module.h"

class ModulePeer;

struct PointerCounter {
    std::uint64_t count = 0;
    std::uint32_t seconds = 0;
    // EAlarmState values.
    std::uint8_t history = 1;
    std::uint8_t current = 0;
};

// What a receiver's "PtrAdjStatistic" reports; the counters by key:
// increments, decrements, pointers with a new data flag, normal ones.
struct PointerReport {
    std::uint16_t pointer = 0;
    std::int32_t offset = 0;
    bool restrictive = false;
    std::array<PointerCounter, 4> counters{};
    bool valid = true;
};

class PointerModule {
public:
    // The records' fields in the order the link carries them.
    static std::span<const RecordBody::Field> ReceiveFields();
    static std::span<const RecordBody::Field> TransmitFields();
    static RecordBody Encode(const PointerReport& report);
    // A transmitter's statistics: the pointer sent and the progress.
    static RecordBody EncodeTransmit(std::uint16_t pointer, std::uint32_t progress);

    explicit PointerModule(ModulePeer& peer, std::chrono::milliseconds injection = std::chrono::milliseconds(200));
    ~PointerModule();
    PointerModule(const PointerModule&) = delete;
    PointerModule& operator=(const PointerModule&) = delete;

    // The receiver `owner` (an application's name) reports: its body
    // answers the host's 201 from now on and goes as a 200 at once.
    void Report(const std::string& owner, const PointerReport& report);
    // The sends received so far (their event codes, 100 to 102) and the
    // injections reported done.
    std::size_t Sends() const;
    std::uint8_t LastSend() const;
    std::size_t Done() const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};
