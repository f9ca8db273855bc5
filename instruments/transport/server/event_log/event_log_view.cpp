/*
 * Turns a test's log file into a table, a summary and an SVG plot. FindLog maps a test path to a
 * file, and ReplayFile sends its records through a correlator into a logger, whose records are
 * what the other functions take. Summarise folds the alarm records into one entry per source and
 * event; SummaryText prints these entries, and Plot uses them for its scale and its curves. An
 * alarm still present is counted up to the latest end among the given records, not up to the
 * current time.
 */
#include "instruments/transport/server/event_log/event_log_view.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "instruments/transport/test_case/db_test_log_file.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/server/test_case_host/processor_log_event.h"
#include "instruments/transport/server/test_case_host/processor_log_event_correlator.h"
#include "instruments/transport/test_case/log_notif.h"

namespace event_log_view {

namespace fs = std::filesystem;

Replay ReplayFile(const fs::path& file) {
    Replay replay;
    const DbTestLogFile::Contents contents = DbTestLogFile::Read(file);
    replay.exists = contents.exists;
    replay.damaged = contents.damaged;
    // An unopened log file: it knows no paths, so it deletes nothing.
    DbTestLogFile source(DbObjectIdentifier("TestCaseHandler", "LogFile"));
    DbTestLogger logger(DbObjectIdentifier("TestCaseHandler", "Logger"));
    logger.SetDefaults();
    {
        // The source only relays: each record read above is announced through it as added, and the
        // correlator turns these notices into logger records. Order matters, since Activate comes
        // before the first notice.
        ProcessorLogEventCorrelator correlator(logger, source);
        correlator.Activate();
        for (const LogEventContainer& record : contents.records) {
            LogNotif added(LogNotif::RecordAdded, record);
            source.Notify(&added, 0xFF);
        }
    }
    // Read after the inner scope has closed, so the correlator is already gone when the records
    // are taken.
    replay.records = logger.Records();
    return replay;
}

// Matches on the start of the name, since the suffix varies. With the prefix
// "MainLogPirrowTestid1", "MainLogPirrowTestid1_C0_L0_U1_S3.log" fits, but a name going on with
// "0" belongs to test 10 and is passed over: only "_" or ".log" may follow the prefix. If several
// files fit, the first one the directory yields wins.
fs::path FindLog(const fs::path& folder, const std::string& test_path) {
    std::string name = test_path;
    if (!name.empty() && name.back() == '/') name.pop_back();
    const std::string prefix = "MainLog" + ProcessorLogEvent::FileNameOf(name);
    std::error_code ignored;
    // A folder that cannot be opened gives an empty loop, so the caller gets the plain name below
    // and learns from Replay::exists that there is no log.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(prefix, 0) == 0 && file.size() >= 4 && file.substr(file.size() - 4) == ".log" &&
            (file.size() == prefix.size() + 4 || file[prefix.size()] == '_'))
            return entry.path();
    }
    return folder / (prefix + ".log");
}

namespace {

// The latest moment that the records reach, which stands for the end of the test; 0 without
// records.
std::uint32_t EndTime(const std::vector<LogEventContainer>& records) {
    std::uint32_t end = 0;
    for (const LogEventContainer& record : records) end = std::max(end, record.GetTime() + record.GetDuration());
    return end;
}

std::string Utc(std::uint32_t seconds) {
    const std::time_t time = seconds;
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Makes text fit for SVG content and for attributes in double quotes; an apostrophe needs no
// escape in either.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The names are indexed by the numeric record type, so their order must follow the type constants;
// a type from 3 up prints as "?".
const char* TypeName(std::uint32_t type) {
    static const char* const names[] = {"Counter", "Alarm", "Instant"};
    return type < 3 ? names[type] : "?";
}

// Whole-second marks from 0 at a round step (1, 2 or 5 times a power of
// ten), about five of them, the last at or past `span`: an axis ends at its
// last mark, so that nothing is drawn past the values it names.
std::vector<std::uint64_t> SecondMarks(std::uint64_t span) {
    std::uint64_t step = 1;
    // Tries 1, 2, 5, 10, 20 and so on until five steps cover the span. For 61 it stops at 20, as 5
    // * 20 >= 61, and the marks are 0, 20, 40, 60, 80. A span of 0 would leave the single mark 0,
    // by which Plot would then divide, so Plot passes at least 1.
    for (std::uint64_t power = 1; step * 5 < span; power *= 10)
        for (const std::uint64_t factor : {1, 2, 5})
            if (step * 5 < span) step = factor * power;
    std::vector<std::uint64_t> marks{0};
    while (marks.back() < span) marks.push_back(marks.back() + step);
    return marks;
}

}  // namespace

// Entries keep the order in which the alarms first appear, which also fixes the order of the
// plot's curves and colours; the map only finds an entry's position.
std::vector<AlarmSummary> Summarise(const std::vector<LogEventContainer>& records) {
    const std::uint32_t end = EndTime(records);
    std::vector<AlarmSummary> alarms;
    std::map<std::pair<std::string, std::string>, std::size_t> index;
    for (const LogEventContainer& record : records) {
        if (record.GetType() != LogEventContainer::ELogRecordTypeAlarm) continue;
        const auto key = std::make_pair(record.GetSource(), record.GetEvent());
        auto [found, added] = index.try_emplace(key, alarms.size());
        if (added) alarms.push_back({record.GetSource(), record.GetEvent()});
        // Taken after the push_back, which may move the vector's elements.
        AlarmSummary& alarm = alarms[found->second];
        ++alarm.raised;
        // An open record counts from its raising to the end, a closed one its own duration. The
        // min keeps the unsigned subtraction from wrapping below zero.
        alarm.seconds += record.GetState() ? end - std::min(end, record.GetTime()) : record.GetDuration();
        alarm.present = alarm.present || record.GetState();
    }
    return alarms;
}

std::string Table(const std::vector<LogEventContainer>& records) {
    // The header's spacing repeats the column widths of the format below, so change both together.
    // The widths are minimums: a longer source shifts the rest of its row.
    std::string text = "Identifier  Time UTC             Type     Source                          Event            "
                       "Status   Count  Rate      Duration\n";
    char line[1024];
    for (const LogEventContainer& record : records) {
        std::snprintf(line, sizeof line, "%-10u  %-19s  %-7s  %-30s  %-15s  %-7s  %-5llu  %-8g  %u\n",
                      record.GetIdentifier(), Utc(record.GetTime()).c_str(), TypeName(record.GetType()),
                      record.GetSource().c_str(), record.GetEvent().c_str(), record.GetState() ? "Present" : "Absent",
                      static_cast<unsigned long long>(record.GetCount()), record.GetRate(), record.GetDuration());
        text += line;
    }
    return text;
}

std::string SummaryText(const std::vector<AlarmSummary>& alarms) {
    std::string text = "Alarm                                            Raised  Alarmed s  Present at end\n";
    char line[1024];
    for (const AlarmSummary& alarm : alarms) {
        std::snprintf(line, sizeof line, "%-48s %-7u %-10llu %s\n", (alarm.source + " " + alarm.event).c_str(),
                      alarm.raised, static_cast<unsigned long long>(alarm.seconds), alarm.present ? "yes" : "no");
        text += line;
    }
    return text;
}

std::string Plot(const std::vector<LogEventContainer>& records) {
    const std::vector<AlarmSummary> alarms = Summarise(records);
    std::uint32_t start = records.empty() ? 0 : records.front().GetTime();
    for (const LogEventContainer& record : records) start = std::min(start, record.GetTime());
    // At least one second of range, so that an empty log or a single instant still gives an axis
    // that can be divided by; `most` starts at 1 for the same reason.
    const std::uint32_t end = std::max(EndTime(records), start + 1);
    std::uint64_t most = 1;
    for (const AlarmSummary& alarm : alarms) most = std::max(most, alarm.seconds);
    const std::vector<std::uint64_t> times = SecondMarks(end - start), seconds = SecondMarks(most);
    constexpr double kLeft = 70, kTop = 20, kWidth = 600, kHeight = 300;
    // Takes an absolute time and scales by the last mark, not by `end`. With marks up to 60 and a
    // start of 1000, the time 1015 lands at 70 + 15 * 600 / 60 = 220.
    const auto x = [&](double t) { return kLeft + (t - start) * kWidth / static_cast<double>(times.back()); };
    // SVG's y grows downwards, so 0 seconds lies at 320 and the last mark at 20.
    const auto y = [&](double s) { return kTop + kHeight - s * kHeight / static_cast<double>(seconds.back()); };
    static const char* const colours[] = {"#d62728", "#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"};
    char buffer[256];
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"840\" height=\"390\" "
                      "font-family=\"sans-serif\" font-size=\"12\">\n";
    std::snprintf(buffer, sizeof buffer,
                  "<g class=\"axes\" stroke=\"black\"><line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\"/>"
                  "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\"/></g>\n",
                  kLeft, kTop + kHeight, kLeft + kWidth, kTop + kHeight, kLeft, kTop, kLeft, kTop + kHeight);
    svg += buffer;
    // The marks of both axes, each with its tick and its value in seconds.
    for (const std::uint64_t t : times) {
        // Marks are offsets from the start, while x() expects an absolute time.
        const double at = x(static_cast<double>(start + t));
        std::snprintf(buffer, sizeof buffer,
                      "<line class=\"tick\" x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%g\" stroke=\"black\"/>"
                      "<text class=\"time\" x=\"%.1f\" y=\"%g\" text-anchor=\"middle\">%llu</text>\n",
                      at, kTop + kHeight, at, kTop + kHeight + 5, at, kTop + kHeight + 18,
                      static_cast<unsigned long long>(t));
        svg += buffer;
    }
    for (const std::uint64_t s : seconds) {
        const double at = y(static_cast<double>(s));
        std::snprintf(buffer, sizeof buffer,
                      "<line class=\"tick\" x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\" stroke=\"black\"/>"
                      "<text class=\"seconds\" x=\"%g\" y=\"%.1f\" text-anchor=\"end\">%llu</text>\n",
                      kLeft - 5, at, kLeft, at, kLeft - 8, at + 4, static_cast<unsigned long long>(s));
        svg += buffer;
    }
    std::snprintf(buffer, sizeof buffer,
                  "<text x=\"%g\" y=\"%g\" text-anchor=\"middle\">time (s from %s UTC)</text>"
                  "<text x=\"20\" y=\"%g\" text-anchor=\"middle\" transform=\"rotate(-90 20 %g)\">"
                  "alarmed time (s)</text>\n",
                  kLeft + kWidth / 2, kTop + kHeight + 40, Utc(start).c_str(), kTop + kHeight / 2, kTop + kHeight / 2);
    svg += buffer;
    // An empty frame would not tell a quiet test from a plot that failed.
    if (alarms.empty()) {
        std::snprintf(buffer, sizeof buffer,
                      "<text class=\"none\" x=\"%g\" y=\"%g\" text-anchor=\"middle\">No alarm was raised during "
                      "the test</text>\n",
                      kLeft + kWidth / 2, kTop + kHeight / 2);
        svg += buffer;
    }
    for (std::size_t a = 0; a < alarms.size(); ++a) {
        const AlarmSummary& alarm = alarms[a];
        std::uint64_t total = 0;
        std::string points;
        const auto point = [&](double t, double s) {
            std::snprintf(buffer, sizeof buffer, "%.1f,%.1f ", x(t), y(s));
            points += buffer;
        };
        // The curve is flat while the alarm is clear and climbs while it is raised. An alarm from
        // 1010 to 1015 in a test from 1000 to 1060 gives (1000, 0), (1010, 0), (1015, 5), (1060,
        // 5), the middle two from its record.
        point(start, 0);
        for (const LogEventContainer& record : records) {
            if (record.GetType() != LogEventContainer::ELogRecordTypeAlarm || record.GetSource() != alarm.source ||
                record.GetEvent() != alarm.event)
                continue;
            const std::uint32_t lasted = record.GetState() ? end - std::min(end, record.GetTime()) : record.GetDuration();
            point(record.GetTime(), static_cast<double>(total));
            total += lasted;
            point(record.GetTime() + lasted, static_cast<double>(total));
        }
        point(end, static_cast<double>(total));
        // The colours repeat from the seventh alarm on.
        const char* colour = colours[a % 6];
        svg += "<polyline class=\"alarm\" data-alarm=\"" + Escaped(alarm.event) + "\" data-end=\"" +
               std::to_string(total) + "\" fill=\"none\" stroke=\"" + colour + "\" points=\"" + points + "\"/>\n";
        std::snprintf(buffer, sizeof buffer, "<text class=\"legend\" x=\"%g\" y=\"%g\" fill=\"%s\">", kLeft + kWidth + 10,
                      kTop + 20.0 * static_cast<double>(a + 1), colour);
        // The event name is joined as a string, outside the fixed buffer, because its length has
        // no bound here.
        svg += buffer + Escaped(alarm.event) + " " + std::to_string(total) + " s</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace event_log_view
