/*
 * Ties a database menu and a server task to one console. The destructor stops the server first, so
 * the menu is not removed while a client is being served.
 */
#include "instruments/transport/server/host/debug_console_zq90.h"

DebugConsoleZq90::~DebugConsoleZq90() {
    StopServer();
    RemoveDbMenu();
}

void DebugConsoleZq90::AddDbMenu(const char* word, const char* help, DbManager* manager) {
    // A second call is ignored whatever its word or manager.
    if (db_menu_) return;
    db_menu_ = std::make_unique<ConsoleMenuDbMan>(word, help, console_);
    db_menu_->SetDbManager(manager);
    console_.AddMenu(db_menu_.get());
}

void DebugConsoleZq90::RemoveDbMenu() {
    if (!db_menu_) return;
    console_.RemoveMenu(db_menu_.get());
    db_menu_.reset();
}

void DebugConsoleZq90::StartServer() {
    if (!server_) server_ = std::make_unique<ConsoleServerTask>(console_);
}

void DebugConsoleZq90::StopServer() { server_.reset(); }
