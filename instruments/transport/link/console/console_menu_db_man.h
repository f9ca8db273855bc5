#pragma once
// The console's "db" menu: statistics of the database objects and of their
// observers, printed or reset.
#include <functional>
#include <string>

#include "instruments/transport/runtime/console.h"

class DbManager;
class DbObject;
class Observer;

class ConsoleMenuDbMan : public CConsole::ConsoleMenu {
public:
    static constexpr const char* kWord = "db";
    static constexpr const char* kHelp = "db            - DbManager commands";

    ConsoleMenuDbMan(const char* word, const char* help, CConsole& console)
        : ConsoleMenu(word, help, console) {}

    void SetDbManager(DbManager* manager) { manager_ = manager; }
    void Execute(const char* line) override;

    // The commands after "db": one row per usage line.
    struct Command {
        const char* word;
        const char* argument;  // null: any argument, or none
        int words;             // the most words the line may have
        void (ConsoleMenuDbMan::*action)(const std::string& argument);
        const char* usage;
    };

private:
    static const Command kCommands[];

    void PrintObjects(const std::string& keyword);
    void PrintNonZeroObjects(const std::string&) { PrintObjects(""); }
    void ResetObjects(const std::string& keyword);
    void PrintObservers(const std::string& keyword);
    void ResetObservers(const std::string& keyword);
    void WriteUsage();
    // Every object whose identifier contains `keyword` ("*" or none: every
    // object), under the database lock; what `visit` prints is written to
    // the console after the locks are let go, so a slow client holds no lock.
    void VisitObjects(const std::string& keyword, const std::function<void(DbObject&, CConsole&)>& visit);
    // Every observer of a database object once, in the order first met.
    void VisitObservers(const std::function<void(Observer&, CConsole&)>& visit);

    DbManager* manager_ = nullptr;
};
