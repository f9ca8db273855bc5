#pragma once
// The restart of the GPIB board that precedes every creation of the GPIB
// device: a PCMCIA-GPIB card is power-cycled by disabling and re-enabling it
// through the device-installation functions (setupapi.dll, loaded at first
// use); other GPIB boards are left alone.
#include "platform/com/guid.h"

namespace quor::remote {

// The device setup class of the GPIB boards.
inline constexpr GUID kGpibBoardSetupClass = "{386E9FED-CB67-4E93-81D5-B505CECCE17D}"_guid;
// The hardware identifier of the card that is restarted (compared without regard to case).
inline constexpr char kPcmciaGpibHardwareId[] = "PCMCIA\\National_Instruments-PCMCIA-GPIB-6927";

// Disables and enables every device of `setup_class` whose first hardware
// identifier (HKLM "SYSTEM\CurrentControlSet\Enum\<instance id>" value
// "HardwareID") is the PCMCIA-GPIB card's. False when the device list could
// not be made (or the functions are missing); the state changes themselves
// are not checked.
bool RestartGpibBoard(const GUID& setup_class);

}  // namespace quor::remote
