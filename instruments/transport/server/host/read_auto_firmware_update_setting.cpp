/*
 * Reads the setting from the registry into a text preset to "1", so a key that does not open
 * leaves the update on.
 */
#include "instruments/transport/server/host/read_auto_firmware_update_setting.h"

#include <string>

#include "instruments/transport/runtime/registry.h"
#include "instruments/transport/link/qo_pirrow_connection.h"

bool ReadAutoFirmwareUpdateSetting() {
    std::string text = "1";
    CRegistry settings(HKEY_LOCAL_MACHINE);
    if (settings.Open(HKEY_LOCAL_MACHINE, QoPirrowConnection::kSettingsKey))
        settings.ReadString("AutoFirmwareUpdate", text);
    return text != "0";
}
