#pragma once
// The module's regenerator and multiplex sections on the module peer, with
// its line looped back: what the host injects on the transmit side, the
// module measures on the receive side, as a module on a looped fibre does.
//
//   ModulePeer peer;
//   TestCaseModule test(peer);            // mount, start and stop
//   SectionLoopModule sections(peer);     // answers 201 and event 3 of the statistics
//   ... 200 of "SdhRsTx§RsInjection"      -> its AmountOfManualErrors and ManualErrorType kept
//   ... its event 100 (SendManualError)   -> that many errors of that type in "SdhRsRx§RsStatistic",
//                                            while a test runs
//   ... 200 of "SdhMsTx§MsInjection" with AlarmGenerationStatus on
//                                         -> its AlarmType Present in "SdhMsRx§MsStatistic"
//   ... event 110 of "TestCaseHandler§Injection" (the test's start)
//                                         -> every count and history cleared
// Each change is answered at once to 201 and event 3, and sent as a 200
// while the statistics record is visible. The statistics are always valid
// (ValidityFlag set); the module keeps no clock, so an errored or alarmed
// record counts one second, and error rates stay 0.
//
// The bodies are read and written from the records' members in their name
// order (the order of the database's member maps), without the host's
// classes.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "outside/module_peer/test_case_module.h"

class ModulePeer;

class SectionLoopModule {
public:
    // The records' keys, and their fields in the order the link carries them.
    static const std::string kRsInjectionKey;
    static const std::string kRsStatisticKey;
    static const std::string kMsInjectionKey;
    static const std::string kMsStatisticKey;
    static std::span<const RecordBody::Field> RsInjectionFields();
    static std::span<const RecordBody::Field> RsStatisticFields();
    static std::span<const RecordBody::Field> MsInjectionFields();
    static std::span<const RecordBody::Field> MsStatisticFields();

    // Adds its reaction to the peer's for as long as it lives.
    explicit SectionLoopModule(ModulePeer& peer);
    ~SectionLoopModule();
    SectionLoopModule(const SectionLoopModule&) = delete;
    SectionLoopModule& operator=(const SectionLoopModule&) = delete;

    // The statistics record of `key` as the module holds it now (empty for
    // another key).
    RecordBody Statistics(const std::string& key) const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
    int reaction_;
};
