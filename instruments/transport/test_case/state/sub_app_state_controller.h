#pragma once
// The sub-application "StateController": it makes every state instance
// before any controller exists.
#include "instruments/transport/framework/application/apf_sub_application.h"

class SubAppStateController : public ApfSubApplication {
public:
    explicit SubAppStateController(const ApfIdentifier& identifier);
};
