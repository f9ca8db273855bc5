/*
 * Parses a "db" console line, picks a row of the command table and runs its action over the
 * database objects or their observers. The print and reset actions go through VisitObjects, which
 * walks the objects under the database lock and collects the output in a buffer. The buffer
 * reaches the real console only after the lock is released. The observer actions build on the same
 * walk and drop repeated observers.
 */
#include "instruments/transport/link/console/console_menu_db_man.h"

#include <sstream>
#include <unordered_set>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/runtime/observer.h"

namespace {

// Keeps what is printed to it, for the real console later.
class BufferedConsole : public CConsole {
public:
    void Write(const char* text, BYTE line_end, BYTE) override { lines_.emplace_back(text, line_end); }
    void Flush() override {}

    // Replays the lines with their own line ends and without flushing, then flushes once at the
    // end.
    void WriteTo(CConsole& console) const {
        for (const auto& [text, line_end] : lines_) console.Write(text.c_str(), line_end, 0);
        console.Flush();
    }

private:
    std::vector<std::pair<std::string, BYTE>> lines_;
};

// Runs of blanks count as one separator, so a blank line gives an empty list.
std::vector<std::string> SplitWords(const char* line) {
    std::istringstream words(line);
    std::vector<std::string> result;
    for (std::string word; words >> word;) result.push_back(word);
    return result;
}

// A plain, case-sensitive search anywhere in the full name; an empty keyword and "*" match every
// object.
bool Matches(const DbObject& object, const std::string& keyword) {
    return keyword.empty() || keyword == "*" || object.GetIdentifier().GetFullName().find(keyword) != std::string::npos;
}

}  // namespace

// The word limits count "db" itself: "db obs" is 2 words, "db stats nonzero" is 3.
const ConsoleMenuDbMan::Command ConsoleMenuDbMan::kCommands[] = {
    {"stats", nullptr, 3, &ConsoleMenuDbMan::PrintObjects,
     "db stats <keyword>      - stats on db objects matching keyword (* for all)"},
    {"stats", "nonzero", 3, &ConsoleMenuDbMan::PrintNonZeroObjects,
     "db stats nonzero        - all non-zero stats on all db objects"},
    {"resetstats", nullptr, 3, &ConsoleMenuDbMan::ResetObjects,
     "db resetstats <keyword> - reset stats on db objects matching keyword (* for all)"},
    {"obs", nullptr, 2, &ConsoleMenuDbMan::PrintObservers, "db obs                  - all non-zero observer stats"},
    {"obs", "reset", 3, &ConsoleMenuDbMan::ResetObservers, "db obs reset            - reset all observer stats"},
};

// words[0] is the menu word, so the command is words[1] and its argument words[2].
void ConsoleMenuDbMan::Execute(const char* line) {
    CConsole& console = GetConsole();
    if (manager_ == nullptr) {
        console.Write("DbManager not set...", 1, 0);
        return;
    }
    const std::vector<std::string> words = SplitWords(line);
    if (words.size() < 2 || words[1] == "h") return WriteUsage();
    const Command* chosen = nullptr;
    // A row with a fixed argument wins over the row open to any: "db stats nonzero" first picks
    // the "stats" row, then the "nonzero" one replaces it. "db obs foo" stays with the plain "obs"
    // row, whose limit of 2 words then rejects it.
    for (const Command& command : kCommands) {
        if (words[1] != command.word) continue;
        if (command.argument == nullptr && chosen == nullptr) chosen = &command;
        if (command.argument != nullptr && words.size() == 3 && words[2] == command.argument) chosen = &command;
    }
    if (chosen == nullptr) return;
    if (words.size() > static_cast<std::size_t>(chosen->words)) {
        console.Write("Wrong number of parameters", 1, 0);
        return;
    }
    (this->*chosen->action)(words.size() == 3 ? words[2] : std::string());
}

void ConsoleMenuDbMan::WriteUsage() {
    for (const Command& command : kCommands) GetConsole().Write(command.usage, 1, 0);
}

void ConsoleMenuDbMan::VisitObjects(const std::string& keyword,
                                    const std::function<void(DbObject&, CConsole&)>& visit) {
    BufferedConsole printed;
    {
        // The key lives for this inner block only; writing to the console inside it would keep the
        // database locked while a client's socket blocks.
        DbAccessKey key(manager_->GetLock());
        manager_->ForEachObject([&](DbObject& object) {
            if (Matches(object, keyword)) visit(object, printed);
        });
    }
    printed.WriteTo(GetConsole());
}

void ConsoleMenuDbMan::VisitObservers(const std::function<void(Observer&, CConsole&)>& visit) {
    // One observer may watch several objects. Without this set it would be printed once for each
    // of them.
    std::unordered_set<Observer*> seen;
    VisitObjects("*", [&](DbObject& object, CConsole& printed) {
        for (Observer* observer : object.GetObservers())
            if (seen.insert(observer).second) visit(*observer, printed);
    });
}

void ConsoleMenuDbMan::PrintObjects(const std::string& keyword) {
    // No keyword and "*" both visit every object, but no keyword prints only those with activity.
    // So "db stats" gives the same as "db stats nonzero", while "db stats *" prints the idle ones
    // too.
    const bool active_only = keyword.empty();
    VisitObjects(keyword, [active_only](DbObject& object, CConsole& printed) {
        if (!active_only || object.GetStats().HasActivity()) object.GetStats().Dump(printed);
    });
}

void ConsoleMenuDbMan::ResetObjects(const std::string& keyword) {
    // Resetting everything prints the headline alone; with a keyword, the name of each object
    // reset follows it.
    const bool all = keyword.empty() || keyword == "*";
    GetConsole().Write(all ? "Resetting Db objects stats" : "Resetting following Db objects stats", 1, 0);
    VisitObjects(keyword, [all](DbObject& object, CConsole& printed) {
        if (!all) printed.Write(object.GetIdentifier().GetFullName().c_str(), 1, 0);
        object.GetStats().Reset();
    });
}

void ConsoleMenuDbMan::PrintObservers(const std::string&) {
    VisitObservers([](Observer& observer, CConsole& printed) {
        if (observer.GetStats().HasActivity()) observer.GetStats().Dump(printed);
    });
}

void ConsoleMenuDbMan::ResetObservers(const std::string&) {
    GetConsole().Write("Resetting observers stats", 1, 0);
    // The lambda runs inside VisitObjects, thus under the database lock, as the printing of the
    // observers does.
    VisitObservers([](Observer& observer, CConsole&) { observer.GetStats().Reset(); });
}
