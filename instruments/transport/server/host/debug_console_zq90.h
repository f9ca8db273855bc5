#pragma once
// The module server's debug console: the console host, its "db" menu and
// the TCP server task that the host starts and stops.
#include <memory>

#include "instruments/transport/link/console/console_host.h"
#include "instruments/transport/link/console/console_menu_db_man.h"
#include "instruments/transport/link/console/console_server_task.h"
#include "instruments/transport/server/host/debug_console.h"

class DebugConsoleZq90 : public DebugConsole {
public:
    ~DebugConsoleZq90() override;

    void AddDbMenu(const char* word, const char* help, DbManager* manager) override;
    void RemoveDbMenu() override;
    void StartServer() override;
    void StopServer() override;

    ConsoleHost& GetConsole() { return console_; }
    ConsoleServerTask* GetServer() const { return server_.get(); }

private:
    ConsoleHost console_;
    std::unique_ptr<ConsoleMenuDbMan> db_menu_;
    std::unique_ptr<ConsoleServerTask> server_;
};
