#include "instruments/transport/layers/common/layer_com.h"

#include <cstdlib>
#include <string>

// The "timeslot" attribute read as a decimal number.
bool IsFirstTimeslotRecord(const DbObject& record) {
    const std::string timeslot = record.GetIdentifier().GetAttribute("timeslot");
    return std::strtol(timeslot.c_str(), nullptr, 10) == 1;
}
