#pragma once
// A state controller with a name and nothing else, for controllers whose
// record and rules are all their own.
#include <string>
#include <utility>

#include "instruments/transport/test_case/state/sctrl_base_context.h"

class SCtrlGeneric : public SCtrlBaseContext {
public:
    explicit SCtrlGeneric(std::string name) : SCtrlBaseContext(std::move(name)) {}
};
