/*
 * Stores reservations as text, one line per holder with handle, caller kind, process number, link
 * number and start time, and reads them back after a restart. Save and Living both rest on
 * StartTime, which takes the start time from the process's stat file under /proc: Save writes it
 * beside the process number, and Living keeps a line only while the same number still shows the
 * same time. Save replaces the whole file on each call, so it needs the complete map of owners.
 */
#include "hardware_access/service/reservation_ledger.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/win/debug_output.h"
#include "platform/win/file_io.h"
#include "platform/win/machine_root.h"

namespace {

using quor::com::CallerIdentity;

// Far more than a chassis holds modules.
constexpr std::size_t kMaxBytes = 1 << 20;

}  // namespace

CReservationLedger::CReservationLedger(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path CReservationLedger::DefaultFile() { return quor::win::run_folder() / "ostran-reservations"; }

std::optional<unsigned long long> CReservationLedger::StartTime(DWORD pid) {
    const auto read = quor::win::io::read_file("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (read.error) return std::nullopt;
    // The name in parentheses may hold spaces: the fields count from its end.
    const std::size_t name_end = read.bytes.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream fields(read.bytes.substr(name_end + 1));
    std::string field;
    // After the name: state is field 3, the start time field 22. A process
    // that ended and was not yet waited for holds nothing any more.
    if (!(fields >> field) || field == "Z" || field == "X") return std::nullopt;
    // Skips fields 4 to 21, so that the next read gets field 22. On a line that is too short the
    // stream has failed by then, and the result is none.
    for (int number = 4; number < 22; ++number) fields >> field;
    unsigned long long started = 0;
    if (!(fields >> started)) return std::nullopt;
    return started;
}

// An empty result equals no number, so a process that is gone, or whose entry cannot be read, does
// not live.
bool CReservationLedger::Lives(const Held& held) { return StartTime(held.holder.process_id) == held.started; }

void CReservationLedger::Save(const Owners& owners) const {
    std::string text;
    for (const auto& [handle, holder] : owners) {
        // Holders inside this process end with it, so a later start has nothing to restore for
        // them.
        if (holder.kind == CallerIdentity::Kind::InProcess || holder.process_id == DWORD(::getpid())) continue;
        const auto started = StartTime(holder.process_id);
        if (!started) continue;
        text += std::to_string(handle) + ' ' + std::to_string(int(holder.kind)) + ' ' +
                std::to_string(holder.process_id) + ' ' + std::to_string(holder.link_id) + ' ' +
                std::to_string(*started) + '\n';
    }
    // An error here needs no handling of its own: without the folder the write below fails and is
    // traced.
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    if (const int error = quor::win::io::write_atomically(file_, text))
        quor::win::trace("Ostran: the reservations could not be kept in " + file_.string() + " (errno " +
                         std::to_string(error) + ")");
}

std::vector<CReservationLedger::Held> CReservationLedger::Living() const {
    std::vector<Held> living;
    const auto read = quor::win::io::read_file(file_, kMaxBytes);
    // A file that cannot be read counts as empty, which yields no holders.
    std::istringstream lines(read.error ? std::string() : read.bytes);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        unsigned long long handle = 0, pid = 0, link = 0, started = 0;
        int kind = 0;
        // The ranges are checked before the casts below, so that no number is cut to fit: a handle
        // of 4294967297 would otherwise become 1.
        if (!(fields >> handle >> kind >> pid >> link >> started) || handle > 0xFFFFFFFFULL || pid > 0x7FFFFFFFULL ||
            kind < int(CallerIdentity::Kind::Process) || kind > int(CallerIdentity::Kind::RemoteLink))
            continue;  // not a line this service wrote
        const Held held{ULONG(handle), {CallerIdentity::Kind(kind), DWORD(pid), link}, started};
        if (Lives(held)) living.push_back(held);
    }
    return living;
}
