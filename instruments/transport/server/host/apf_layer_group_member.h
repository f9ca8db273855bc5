#pragma once
// The generic layer of a unit that belongs to a group unit (a member of a
// virtual concatenation group), until its layer is built: it keeps the
// group it was created for.
#include "instruments/transport/layers/common/apf_layer_application.h"

template <class Base>
class ApfLayerGroupMember : public ApfLayerApplication<Base> {
public:
    ApfLayerGroupMember(const ApfIdentifier& identifier, ApfSubApplication* group)
        : ApfLayerApplication<Base>(identifier), group_(group) {}

    ApfSubApplication* GetGroup() const { return group_; }

private:
    ApfSubApplication* group_;
};
