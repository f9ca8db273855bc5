#pragma once
// quor-pirrow's "optical": the instrument object over a module peer of this
// process, its tree given an STM-16 line on the optical connector, and the
// laser cut-off as the peer's transceivers change.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ModulePeer;
namespace quor::transport {
class ComPirrow;
}

// Prints "LaserCutoffStatus <false|true> with the SFP <speed>" for the
// optical transmitter of a tree whose connector carries an STM-16: first
// with the peer's transceiver as `inventory` (its settings' body) has it,
// then once the peer announces an STM-4 transceiver alone. 0 when the
// first reads false and the second true.
int ShowLaserCutoff(quor::transport::ComPirrow& instrument, ModulePeer& peer, const std::vector<std::uint8_t>& inventory,
                    const std::function<void(const std::string&)>& print);

// `config` is the peer's settings file; prints each line through `print`;
// 0, or 1 at the first refused step.
int RunOpticalDemo(const std::string& config, const std::function<void(const std::string&)>& print);
