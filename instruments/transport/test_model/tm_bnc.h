#pragma once
// The BNC connector; in dual receive it carries only a DS3 signal.
#include "instruments/transport/test_model/tm_electrical.h"

class TmBnc : public TmElectrical {
public:
    static const TmConnectorRow& Row();
    TmBnc(TmComponent* parent, TmTest* test, const TmLayerInfo& info) : TmElectrical(parent, test, info, Row()) {}
};
