/*
 * Decides the fate of each datagram from a queue of steps and a random share. Apply tries the
 * share first, then lets Transform use up one count of the front step. Delayed datagrams leave
 * through Due instead, so the caller must poll NextDue.
 */
#include "outside/module_peer/fault_script.h"

#include <algorithm>

void FaultScript::Add(Fault fault, std::size_t count, unsigned argument) {
    if (count > 0) steps_.push_back({fault, count, argument});
}

void FaultScript::DropShare(unsigned percent, unsigned seed) {
    share_ = std::min(percent, 100u);
    random_.seed(seed);
}

void FaultScript::Clear() {
    steps_.clear();
    share_ = 0;
    held_.reset();
    delayed_.clear();
}

// A datagram lost to the share uses up no step.
std::vector<FaultScript::Datagram> FaultScript::Apply(Datagram datagram, unsigned long long now) {
    if (share_ > 0 && random_() % 100 < share_) return {};
    // Read before Transform, so that a datagram held back just now is not released behind itself.
    const bool holding = held_.has_value();
    std::vector<Datagram> out = Transform(std::move(datagram), now);
    // A datagram held back goes on behind the next one that passes.
    if (holding && !out.empty()) {
        out.push_back(std::move(*held_));
        held_.reset();
    }
    return out;
}

std::vector<FaultScript::Datagram> FaultScript::Transform(Datagram datagram, unsigned long long now) {
    if (steps_.empty()) return {std::move(datagram)};
    const Step step = steps_.front();
    // The step was copied above, as the last count removes it from the queue.
    if (--steps_.front().count == 0) steps_.pop_front();
    switch (step.fault) {
        case Fault::Drop: return {};
        case Fault::Delay: delayed_.emplace(now + step.argument, std::move(datagram)); return {};
        case Fault::Duplicate: return {datagram, datagram};
        case Fault::Reorder:
            // Only one datagram can be held; a second passes and releases the first.
            if (held_) return {std::move(datagram)};
            held_ = std::move(datagram);
            return {};
        case Fault::Corrupt:
            if (step.argument < datagram.size()) datagram[step.argument] ^= 0xFF;
            return {std::move(datagram)};
        case Fault::Cut: datagram.resize(std::min<std::size_t>(step.argument, datagram.size())); return {std::move(datagram)};
    }
    return {std::move(datagram)};
}

std::vector<FaultScript::Datagram> FaultScript::Due(unsigned long long now) {
    std::vector<Datagram> due;
    // A datagram due exactly at `now` is included.
    const auto end = delayed_.upper_bound(now);
    for (auto entry = delayed_.begin(); entry != end; ++entry) due.push_back(std::move(entry->second));
    delayed_.erase(delayed_.begin(), end);
    return due;
}

unsigned long long FaultScript::NextDue() const { return delayed_.empty() ? kNever : delayed_.begin()->first; }
