/*
 * Appends text to log files and renders the local time for their entries. AppendDeveloperLog maps
 * the Windows path, creates its directory, checks the size and only then writes; LocalLogTime
 * reads the clock and leaves the formatting to MakeLogTime.
 */
#include "instruments/transport/link/developer_log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/win/clock.h"
#include "platform/win/machine_root.h"

namespace quor::link {

bool AppendDeveloperLog(const char* windows_path, const std::string& text) {
    const auto path = quor::win::map_path(windows_path);
    if (!path) return false;
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    const auto size = std::filesystem::file_size(*path, error);
    // A missing file leaves `error` set, so nothing is moved then. A failed rename is ignored, and
    // the text still goes to the end of the full file.
    if (!error && size + text.size() > kDeveloperLogLimit) {
        std::filesystem::path old = *path;
        old += ".old";
        std::filesystem::rename(*path, old, error);
    }
    std::ofstream file(*path, std::ios::app | std::ios::binary);
    if (!file) return false;
    file << text;
    return static_cast<bool>(file);
}

LogTime MakeLogTime(const SYSTEMTIME& time) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int hour = time.wHour % 24;
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    char text[64];
    // The remainders keep each index inside its table: month 12 gives 23 % 12 = 11, "Dec".
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d", kDays[time.wDayOfWeek % 7],
                  kMonths[(time.wMonth + 11) % 12], time.wDay, shown, time.wMinute, time.wSecond);
    return {std::string(text).substr(0, 19), hour >= 12 ? "PM" : "AM"};
}

LogTime LocalLogTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return MakeLogTime(now);
}

}  // namespace quor::link
