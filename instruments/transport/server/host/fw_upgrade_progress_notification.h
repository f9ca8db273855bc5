#pragma once
// What the host's subject tells of the firmware check: the engine's notification.
#include "instruments/transport/link/firmware/fw_upgrade_progress_notification.h"
