/*
 * Joins the fixed parts of a layer's ProgID around its class name: "ComE1Statistic" gives
 * "Quor.Pirrow.ComE1Statistic.1".
 */
#include "instruments/transport/object_model/com_base.h"

namespace quor::transport {

std::string MakeLayerProgId(std::string_view className) {
    std::string progId = "Quor.Pirrow.";
    progId += className;
    progId += ".1";
    return progId;
}

}  // namespace quor::transport
