/*
 * Dispatches command lines to menus by their first word and formats text, leaving the output
 * itself to the derived class's Write and Flush. A menu runs while menus_lock_ is held, and the
 * help menus call WriteHelp, which locks it again, so the mutex has to be recursive.
 */
#include "instruments/transport/runtime/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "instruments/transport/runtime/console_menu_help.h"

CConsole::CConsole()
    : help_(std::make_unique<ConsoleMenuHelp>("help", "help           - display commands list", *this)),
      short_help_(std::make_unique<ConsoleMenuHelp>("h", "h              - display commands list", *this)) {
    AddMenu(help_.get());
    AddMenu(short_help_.get());
}

CConsole::~CConsole() = default;

void CConsole::Printf(BYTE flush, const char* format, ...) {
    char text[kPrintfBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int result = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // A formatting error leaves the buffer unspecified, so an empty line is written instead.
    if (result < 0) text[0] = '\0';
    Write(text, 1, flush);
}

void CConsole::AddMenu(ConsoleMenu* menu) {
    std::lock_guard guard(menus_lock_);
    menus_.emplace(menu->GetWord(), menu);
}

void CConsole::RemoveMenu(ConsoleMenu* menu) {
    std::lock_guard guard(menus_lock_);
    const auto found = menus_.find(menu->GetWord());
    // A menu that lost its word to an earlier one was never stored; comparing the pointer keeps
    // its removal from dropping the menu that holds the word.
    if (found != menus_.end() && found->second == menu) menus_.erase(found);
}

void CConsole::Execute(const char* line, bool too_long) {
    if (too_long || std::strlen(line) >= kMaxCommandLength) {
        Write("Command too long", 1, 0);
    } else {
        const char* start = line + std::strspn(line, " \t");
        // For "  help x" the word is "help", but the menu receives the whole line, leading blanks
        // included. A blank line gives an empty word and just the prompt.
        const std::string word(start, std::strcspn(start, " \t"));
        std::lock_guard guard(menus_lock_);
        const auto found = menus_.find(word);
        // Tested before the menus, so a menu registered as "ver" would not run.
        if (word == "ver") {
            Write("QUOR Console ver.1", 1, 0);
        } else if (found != menus_.end()) {
            Flush();
            found->second->Execute(line);
            Flush();
        } else if (!word.empty()) {
            Write("Command not found", 1, 0);
        }
    }
    Write(kPromptWord, 0, 0);
    Write("> ", 0, 1);
}

void CConsole::WriteHelp() {
    Write("All commands are case INSENSITIVE", 1, 0);
    Write("---------------------------------", 1, 0);
    std::lock_guard guard(menus_lock_);
    for (const auto& [word, menu] : menus_)
        if (!menu->GetHelp().empty()) Write(menu->GetHelp().c_str(), 1, 0);
}
