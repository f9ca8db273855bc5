/*
 * Logs in with one word as both user name and password, taking the default when the settings key
 * cannot be opened; the values are in place before any layer is created.
 */
#include "instruments/transport/link/qo_pirrow_connection.h"

#include <string>

#include "instruments/transport/runtime/registry.h"

QoPirrowConnection::QoPirrowConnection() {
    std::string loginWord = kDefaultLoginWord;
    CRegistry settings(HKEY_LOCAL_MACHINE);
    if (settings.Open(HKEY_LOCAL_MACHINE, kSettingsKey)) settings.ReadString(kLoginWordValue, loginWord);
    SetUserName(loginWord.c_str());
    SetPassword(loginWord.c_str());
    SetModuleName("Pirrow");
    client_kind_ = 1;
    open_flag_ = 1;
}
