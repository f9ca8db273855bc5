#pragma once
// The classes of the module's sub-application table by name. A class not
// built yet gets the generic unit of its kind: a layer of transmit or
// receive test application for "...TxHost" and "...RxHost", a plain
// sub-application for "SubApp...", a plain test application otherwise; a
// unit given a group keeps it.
#include <string_view>

#include "instruments/transport/runtime/apf_identifier.h"

class ApfSubApplication;

ApfSubApplication* MakeSubAppZq90(std::string_view class_name, const ApfIdentifier& identifier,
                                  ApfSubApplication* group);
