/*
 * Checks how the console picks a menu for a command line and what the "db" menu writes, by
 * comparing the exact text that reaches a recording console. The dispatch test calls Execute on
 * the console itself, while the DbMenu tests hand their lines straight to the menu through Run.
 * The fixture gives the manager two objects that share one observer, so that filtering, ordering,
 * resetting and duplicate handling show in the output. Written text piles up in the console, so it
 * is cleared before a command whose output is compared.
 */
#include "instruments/transport/link/console/console_menu_db_man.h"

#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/link/console/tests/console_fixture.h"

namespace {

using console_testing::RecordingConsole;

class Named : public DbObject {
public:
    Named(const char* owner, const char* name) : DbObject(DbObjectIdentifier(owner, name), true) {}
    void SetDefaults() override {}
};

// The class name matters: ObserversOnceEach looks for "Quiet" in the printed observer stats.
class Quiet : public Observer {
public:
    void Update(Subject*, Argument*) override {}
};

// Writes back the whole line it was given, which shows that a menu receives the command word,
// leading blanks and spacing unchanged.
class Echo : public CConsole::ConsoleMenu {
public:
    using ConsoleMenu::ConsoleMenu;
    void Execute(const char* line) override { GetConsole().Write(line, 1, 0); }
};

TEST(ConsoleExecute, DispatchesByTheFirstWordAndAlwaysPrompts) {
    RecordingConsole console;
    Echo echo("echo", "echo          - says it again", console);
    // Has the same word as the first menu, so a single reply to "echo  a b" proves that one menu
    // takes the line. Its empty help text adds no line to the listing.
    Echo second("echo", "", console);
    console.AddMenu(&echo);
    console.AddMenu(&second);
    struct Case {
        std::string line;
        std::string written;
    };
    // The whole first word is compared, so "echoes" does not reach "echo", while blanks before the
    // word are skipped. The length limit is met exactly: 512 characters are still looked up and
    // give "Command not found", 513 are refused as too long.
    const Case cases[] = {
        {"", "Pirrow> "},
        {"ver", "QUOR Console ver.1\r\nPirrow> "},
        {"Ver", "Command not found\r\nPirrow> "},
        {"echo  a b", "echo  a b\r\nPirrow> "},
        {"  echo", "  echo\r\nPirrow> "},
        {"echoes", "Command not found\r\nPirrow> "},
        {std::string(512, 'x'), "Command not found\r\nPirrow> "},
        {std::string(513, 'x'), "Command too long\r\nPirrow> "},
        {"h", "All commands are case INSENSITIVE\r\n---------------------------------\r\n"
              "echo          - says it again\r\nh              - display commands list\r\n"
              "help           - display commands list\r\nPirrow> "},
    };
    for (const Case& c : cases) {
        console.written.clear();
        console.Execute(c.line.c_str());
        EXPECT_EQ(console.written, c.written) << c.line.substr(0, 20);
    }
    // Both menus have the same word, so removal has to go by the object: "echo" must still answer
    // through the first one.
    console.RemoveMenu(&second);
    console.written.clear();
    console.Execute("echo");
    EXPECT_EQ(console.written, "echo\r\nPirrow> ") << "only the registered menu leaves";
    console.RemoveMenu(&echo);
    console.written.clear();
    console.Execute("echo");
    EXPECT_EQ(console.written, "Command not found\r\nPirrow> ");
}

class DbMenu : public ::testing::Test {
protected:
    DbMenu() {
        menu.SetDbManager(&manager);
        manager.Register(&time_sync, false);
        manager.Register(&port, false);
        time_sync.Register(&watcher, 1);
        port.Register(&watcher, 1);
    }
    // The registrations are undone here because the members go in reverse order: watcher would be
    // destroyed first, while both objects still had it registered.
    ~DbMenu() override {
        time_sync.Unregister(&watcher);
        port.Unregister(&watcher);
        manager.Unregister(&time_sync);
        manager.Unregister(&port);
        manager.Stop();
    }
    std::string Run(const char* line) {
        console.written.clear();
        menu.Execute(line);
        return console.written;
    }

    RecordingConsole console;
    ConsoleMenuDbMan menu{ConsoleMenuDbMan::kWord, ConsoleMenuDbMan::kHelp, console};
    DbPlatformSpecific platform;
    // Takes the address of platform, which is therefore declared before it and outlives it.
    DbManager manager{&platform};
    Named time_sync{"Application", "TimeSync"};
    Named port{"Physical", "Port"};
    Quiet watcher;
};

TEST_F(DbMenu, UsageAndWrongCounts) {
    const std::string usage =
        "db stats <keyword>      - stats on db objects matching keyword (* for all)\r\n"
        "db stats nonzero        - all non-zero stats on all db objects\r\n"
        "db resetstats <keyword> - reset stats on db objects matching keyword (* for all)\r\n"
        "db obs                  - all non-zero observer stats\r\n"
        "db obs reset            - reset all observer stats\r\n";
    EXPECT_EQ(Run("db"), usage);
    EXPECT_EQ(Run("db h"), usage);
    EXPECT_EQ(Run("db stats a b"), "Wrong number of parameters\r\n");
    EXPECT_EQ(Run("db obs all"), "Wrong number of parameters\r\n");
    EXPECT_EQ(Run("db resetstats a b"), "Wrong number of parameters\r\n");
    // An unknown subcommand writes nothing, however many parameters follow; the count is reported
    // just for the known ones.
    EXPECT_EQ(Run("db nothing a b c"), "");
    ConsoleMenuDbMan unset(ConsoleMenuDbMan::kWord, ConsoleMenuDbMan::kHelp, console);
    console.written.clear();
    unset.Execute("db stats");
    EXPECT_EQ(console.written, "DbManager not set...\r\n");
}

TEST_F(DbMenu, StatsByKeywordActivityAndReset) {
    // One count on time_sync alone makes it the single object with activity; port stays at zero.
    time_sync.GetStats().Count(DbObjectStats::Send);
    const auto dumped = [](const std::string& text, const char* key) { return text.find(key) != std::string::npos; };
    const std::string active = Run("db stats");
    EXPECT_TRUE(dumped(active, "TimeSync"));
    EXPECT_FALSE(dumped(active, "Port")) << "only objects with counts";
    EXPECT_EQ(Run("db stats nonzero"), active);
    const std::string all = Run("db stats *");
    // The identifiers begin with "Application" and "Physical", so TimeSync comes first.
    EXPECT_LT(all.find("TimeSync"), all.find("Port")) << "in identifier order";
    EXPECT_TRUE(dumped(Run("db stats Port"), "Port"));
    EXPECT_FALSE(dumped(Run("db stats Port"), "TimeSync"));

    // Part of a name is enough as keyword: "Time" finds TimeSync, and the full name of the object
    // reset is listed below the heading.
    EXPECT_EQ(Run("db resetstats Time"), "Resetting following Db objects stats\r\n" +
                                             time_sync.GetIdentifier().GetFullName() + "\r\n");
    EXPECT_EQ(time_sync.GetStats().Get(DbObjectStats::Send), 0u);
    EXPECT_EQ(Run("db stats"), "");
    EXPECT_EQ(Run("db resetstats"), "Resetting Db objects stats\r\n");
}

TEST_F(DbMenu, ObserversOnceEach) {
    EXPECT_EQ(Run("db obs"), "") << "no counts yet";
    watcher.GetStats().CountRefresh();
    const std::string printed = Run("db obs");
    EXPECT_FALSE(printed.empty());
    // The first and the last occurrence are at the same position only if the name is not repeated.
    EXPECT_EQ(printed.find("Quiet"), printed.rfind("Quiet")) << "one observer of two objects, once: " << printed;
    EXPECT_EQ(Run("db obs reset"), "Resetting observers stats\r\n");
    EXPECT_EQ(watcher.GetStats().GetRefreshCount(), 0);
}

}  // namespace
