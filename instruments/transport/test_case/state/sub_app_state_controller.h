#pragma once
// The sub-application "StateController": it makes every state instance
// before any controller exists.
#include "instruments/transport/application/apf_sub_application.h"

class SubAppStateController : public ApfSubApplication {
public:
    explicit SubAppStateController(const ApfIdentifier& identifier);
};
