#pragma once
// The model's clock is the platform's (every waiter of the system may take one).
#include "platform/win/model_clock.h"
