#pragma once
// The module's identifier list: its 164 application identifiers.
#include "instruments/transport/runtime/apf_identifier_list.h"

class AppIdentifierListZq90 : public ApfIdentifierList {
public:
    AppIdentifierListZq90();
};
