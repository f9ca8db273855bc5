#pragma once
// The debug console: what statistics records print through, and the menus
// that command lines are dispatched to by their first word. The console
// that serves a client derives from it.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win/wintypes.h"

class ConsoleMenuHelp;

class CConsole {
public:
    // Room of one formatted line, its terminating zero included.
    static constexpr std::size_t kPrintfBufferSize = 2000;
    // A command line this long or longer is refused.
    static constexpr std::size_t kMaxCommandLength = 513;
    // Written before every command line, then "> ".
    static constexpr const char* kPromptWord = "Pirrow";

    // One command word and what it does with the whole line.
    class ConsoleMenu {
    public:
        ConsoleMenu(const char* word, const char* help, CConsole& console)
            : word_(word), help_(help), console_(console) {}
        virtual ~ConsoleMenu() = default;

        virtual void Execute(const char* line) = 0;

        const std::string& GetWord() const { return word_; }
        const std::string& GetHelp() const { return help_; }

    protected:
        CConsole& GetConsole() const { return console_; }

    private:
        std::string word_;
        std::string help_;
        CConsole& console_;
    };

    CConsole();
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;
    virtual ~CConsole();

    // Writes `text`, then the line end when `line_end` is 1, then flushes
    // when `flush` is 1.
    virtual void Write(const char* text, BYTE line_end, BYTE flush) = 0;
    virtual void Flush() = 0;
    virtual const char* GetLineEnd() const { return "\r\n"; }

    // One whole line: the text formatted (cut at 1999 characters), with the line end.
    void Printf(BYTE flush, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // A word already taken keeps its menu.
    void AddMenu(ConsoleMenu* menu);
    // Only the menu registered under its word is removed.
    void RemoveMenu(ConsoleMenu* menu);
    // Runs one command line, then writes the prompt. `too_long` marks a line
    // that was cut where it was read.
    void Execute(const char* line, bool too_long = false);
    // The help lines of the menus, in the order of their words.
    void WriteHelp();

private:
    // Guards the menus: the host adds and removes them while a client types.
    // A menu runs under it, so that it is not removed while it runs.
    std::recursive_mutex menus_lock_;
    std::map<std::string, ConsoleMenu*> menus_;
    std::unique_ptr<ConsoleMenuHelp> help_;
    std::unique_ptr<ConsoleMenuHelp> short_help_;
};
