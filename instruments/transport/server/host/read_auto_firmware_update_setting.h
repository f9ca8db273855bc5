#pragma once
// Whether the module's firmware is brought up to date on its own: the
// value "AutoFirmwareUpdate" of the module's product key. Missing, it is
// on; "0" turns it off.
bool ReadAutoFirmwareUpdateSetting();
