#pragma once
// The instrument's own connection: it logs in with the module login word as
// user name and password (HKLM "SOFTWARE\QUOR\Pirrow\1.0", value
// "ModuleLoginWord", default "Borel"), as module "Pirrow", client kind 1,
// open flag 1. The login word is never traced.
#include "instruments/transport/link/qo_connection.h"

class QoPirrowConnection : public QoConnection {
public:
    static constexpr const char* kSettingsKey = "SOFTWARE\\QUOR\\Pirrow\\1.0";
    static constexpr const char* kLoginWordValue = "ModuleLoginWord";
    static constexpr const char* kDefaultLoginWord = "Borel";

    QoPirrowConnection();
};
