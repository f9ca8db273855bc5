#include "platform/com/guid.h"
