#pragma once
// The Bantam connector; in dual receive it carries only a DS1 signal.
#include "instruments/transport/test_model/tm_electrical.h"

class TmBantam : public TmElectrical {
public:
    static const TmConnectorRow& Row();
    TmBantam(TmComponent* parent, TmTest* test, const TmLayerInfo& info) : TmElectrical(parent, test, info, Row()) {}
};
