#pragma once
// A count of the changes made to one thing of the machine root (the clock's
// offset, the registry), that every process of the root sees at once: the
// count lives in <run folder>/<name>, mapped into each process that reads
// it, and the writer bumps it after each change. A reader keeps what it
// read from the thing while the version stays the same, and reads the
// thing again when it differs; reading the version costs no system call
// while the machine root stays the same.
//
// The root is told apart by its name in the environment (QUOR_ROOT, else
// HOME): a process that moves to another root gets another version.
#include <cstdint>
#include <optional>
#include <string>

namespace quor::win {

struct ChangeVersion {
    std::uint64_t root = 0;   // counts the roots this counter was mapped for
    std::uint64_t count = 0;
    bool operator==(const ChangeVersion&) const = default;
};

class ChangeCounter {
public:
    // `name`: the file in the run folder.
    explicit ChangeCounter(std::string name);
    ~ChangeCounter();
    ChangeCounter(const ChangeCounter&) = delete;
    ChangeCounter& operator=(const ChangeCounter&) = delete;

    // The version now; none when the count cannot be kept (a root that is
    // not writable): the thing is then to be read each time.
    std::optional<ChangeVersion> version();

    // After a change of the current root's thing, for every process.
    void bump();

private:
    class State;
    State* state_;
};

}  // namespace quor::win
