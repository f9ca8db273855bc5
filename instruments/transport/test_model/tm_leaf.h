#pragma once
// A node without children: a payload.
#include "instruments/transport/test_model/tm_component.h"

class TmLeaf : public TmComponent {
public:
    using TmComponent::TmComponent;
};
