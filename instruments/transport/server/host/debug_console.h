#pragma once
// The module server's debug console as the application host uses it: the
// console with its database menu, and the TCP server that serves it.
class DbManager;

class DebugConsole {
public:
    virtual ~DebugConsole() = default;

    // Registers the menu under `word` (a word already present is ignored)
    // and gives it the manager it reports on.
    virtual void AddDbMenu(const char* word, const char* help, DbManager* manager) = 0;
    virtual void RemoveDbMenu() = 0;
    // Starts listening for a client; StopServer waits for the server's thread.
    virtual void StartServer() = 0;
    virtual void StopServer() = 0;
};
