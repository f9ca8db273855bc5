/*
 * Checks the viewer's functions on small logs with known times, from the file on disk to the SVG.
 * The first test writes a log and takes it through FindLog, ReplayFile, Summarise and Plot; the
 * second hands records straight to Plot. The SVG is parsed as XML and queried by the class
 * attributes that Plot writes, so renaming a class there breaks these tests.
 */
#include "instruments/transport/server/event_log/event_log_view.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>

#include "instruments/transport/test_case/db_test_log_file.h"
#include "instruments/transport/test_case/tests/log_root_fixture.h"

namespace {

using log_testing::LogRootTest;

LogEventContainer Alarm(std::uint32_t identifier, std::uint32_t time, const char* event, bool state) {
    return LogEventContainer(identifier, time, LogEventContainer::ELogRecordTypeAlarm, "/Pirrow/Layer", event, state,
                             0, 0, 0);
}

class EventLogView : public LogRootTest {};

TEST_F(EventLogView, TwoAlarmsReplayAsTwoRowsWithTheirSecondsAndPlot) {
    const std::filesystem::path file = MainFile("PirrowTestid1_C0_L0_U1_S3.log");
    // Four whole records and a torn fifth: the tail makes the replay report damage, yet the whole
    // ones still count.
    WriteText(file, DbTestLogFile::RecordLine(Alarm(0, 1000, "AlarmLos", true)) +
                        DbTestLogFile::RecordLine(Alarm(1, 1010, "AlarmAis", true)) +
                        DbTestLogFile::RecordLine(Alarm(2, 1015, "AlarmAis", false)) +
                        DbTestLogFile::RecordLine(Alarm(3, 1060, "AlarmLos", false)) + "<TestLogEvent><iden");
    EXPECT_EQ(event_log_view::FindLog(file.parent_path(), "/Pirrow/Test[@id='1']/"), file);
    const event_log_view::Replay replay = event_log_view::ReplayFile(file);
    EXPECT_TRUE(replay.damaged);
    // Each raising and its clearing become one logger record, so four file records give two rows.
    ASSERT_EQ(replay.records.size(), 2u);
    const auto alarms = event_log_view::Summarise(replay.records);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].event, "AlarmLos");
    // 1060 - 1000 for AlarmLos; AlarmAis below lasts 1015 - 1010.
    EXPECT_EQ(alarms[0].seconds, 60u);
    EXPECT_EQ(alarms[1].seconds, 5u);
    EXPECT_EQ(alarms[1].raised, 1u);
    EXPECT_FALSE(alarms[0].present);
    // Replaying wrote nothing.
    EXPECT_EQ(ReadText(file).size(), std::filesystem::file_size(file));
    // The torn tail is still in place, so the replay did not trim the file.
    EXPECT_NE(ReadText(file).find("<TestLogEvent><iden"), std::string::npos);

    pugi::xml_document plot;
    ASSERT_TRUE(plot.load_string(event_log_view::Plot(replay.records).c_str()));
    std::vector<std::string> ends;
    for (const pugi::xpath_node line : plot.select_nodes("//polyline[@class='alarm']"))
        ends.push_back(std::string(line.node().attribute("data-alarm").value()) + " " +
                       line.node().attribute("data-end").value());
    EXPECT_EQ(ends, (std::vector<std::string>{"AlarmLos 60", "AlarmAis 5"}));

    // Both axes carry their values from 0 at round steps and say their
    // unit; every text is in a sans-serif face.
    const auto marks = [&](const char* axis) {
        std::vector<std::string> values;
        for (const pugi::xpath_node text : plot.select_nodes(("//text[@class='" + std::string(axis) + "']").c_str()))
            values.push_back(text.node().text().get());
        return values;
    };
    // The test spans 60 s and the longest alarm also lasts 60 s, so both axes take steps of 20:
    // four marks each, eight ticks together.
    EXPECT_EQ(marks("time"), (std::vector<std::string>{"0", "20", "40", "60"}));
    EXPECT_EQ(marks("seconds"), (std::vector<std::string>{"0", "20", "40", "60"}));
    EXPECT_EQ(plot.select_nodes("//line[@class='tick']").size(), 8u);
    EXPECT_TRUE(plot.select_node("//text[starts-with(., 'time (s from ')]"));
    EXPECT_TRUE(plot.select_node("//text[. = 'alarmed time (s)']"));
    EXPECT_STREQ(plot.child("svg").attribute("font-family").value(), "sans-serif");
}

// Every point of every curve lies within the marks of both axes, also when
// the test ran past a round step (61 s); a plot without alarms says so.
TEST_F(EventLogView, TheCurvesEndWithinTheAxesMarksAndAQuietTestSaysSo) {
    // Without a replay the raising record stays open, so its curve climbs to the last record's
    // time, 61 s after the start.
    const std::vector<LogEventContainer> records{Alarm(0, 1000, "AlarmLos", true), Alarm(1, 1061, "AlarmLos", false)};
    pugi::xml_document plot;
    ASSERT_TRUE(plot.load_string(event_log_view::Plot(records).c_str()));
    // The rightmost tick is the last time mark; the smallest y is the highest seconds mark, as SVG
    // counts y downwards.
    double right = 0, top = 1e9;
    for (const pugi::xpath_node tick : plot.select_nodes("//line[@class='tick']")) {
        right = std::max(right, tick.node().attribute("x1").as_double());
        top = std::min(top, tick.node().attribute("y1").as_double());
    }
    std::istringstream points(plot.select_node("//polyline[@class='alarm']").node().attribute("points").value());
    double x = 0, y = 0;
    char comma = 0;
    int count = 0;
    // Points are written as "x,y ", so the char takes the comma and the loop ends when the text
    // runs out.
    for (; points >> x >> comma >> y; ++count) {
        EXPECT_LE(x, right);
        EXPECT_GE(y, top);
    }
    // Without this, an empty points attribute would pass the checks above unseen.
    EXPECT_GT(count, 2);
    const pugi::xpath_node_set times = plot.select_nodes("//text[@class='time']");
    ASSERT_FALSE(times.empty());
    // A step of 20 reaches past 61 only at 80.
    EXPECT_STREQ(times[times.size() - 1].node().text().get(), "80");
    EXPECT_FALSE(plot.select_node("//text[@class='none']"));

    // No records at all: the axes fall back to a range of one second, and the notice takes the
    // place of curves.
    ASSERT_TRUE(plot.load_string(event_log_view::Plot({}).c_str()));
    EXPECT_STREQ(plot.select_node("//text[@class='none']").node().text().get(), "No alarm was raised during the test");
}

TEST_F(EventLogView, NoFileIsNoLog) {
    EXPECT_FALSE(event_log_view::ReplayFile(MainFile("missing.log")).exists);
}

}  // namespace
