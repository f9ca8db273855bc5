#pragma once
// The electrical connectors: a receiver, a transmitter and a second
// receiver, with Standard 1 and the electrical service disruption layer.
#include "instruments/transport/test_model/tm_connector.h"

class TmElectrical : public TmConnector {
public:
    using TmConnector::TmConnector;
};
