#pragma once
// The firmware update as the application host drives it (the engine's interface).
#include "instruments/transport/link/firmware/firmware_update.h"
