#pragma once
// The reservations that client processes hold, kept in a file of the
// machine root's run folder: a service started again after it died holds,
// for each holder whose process still lives, the module it held, and so
// never hands that module to another client. A process is known by its
// number and its start time, so that a number used again is no holder.
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "platform/com/call_context.h"
#include "platform/win/wintypes.h"

class CReservationLedger {
public:
    using Owners = std::map<ULONG, quor::com::CallerIdentity>;
    struct Held {
        ULONG handle;
        quor::com::CallerIdentity holder;
        unsigned long long started;  // the holder's start time
    };

    explicit CReservationLedger(std::filesystem::path file);
    static std::filesystem::path DefaultFile();

    // Writes the holders that are other processes; a failure is traced,
    // and the reservations stand in this service all the same.
    void Save(const Owners& owners) const;
    // What the file holds for processes that still live.
    std::vector<Held> Living() const;
    // Whether the process that held a module then lives still.
    static bool Lives(const Held& held);
    // The start time of a process, none when it is gone.
    static std::optional<unsigned long long> StartTime(DWORD pid);

private:
    std::filesystem::path file_;
};
