#pragma once
// The optical connector: a receiver and a transmitter with Standard 2.
#include "instruments/transport/test_model/tm_connector.h"

class TmOptic : public TmConnector {
public:
    static const TmConnectorRow& Row();
    TmOptic(TmComponent* parent, TmTest* test, const TmLayerInfo& info) : TmConnector(parent, test, info, Row()) {}
};
