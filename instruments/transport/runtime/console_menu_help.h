#pragma once
// The built-in menus "help" and "h": the help lines of every menu.
#include "instruments/transport/runtime/console.h"

class ConsoleMenuHelp : public CConsole::ConsoleMenu {
public:
    using ConsoleMenu::ConsoleMenu;

    void Execute(const char*) override { GetConsole().WriteHelp(); }
};
