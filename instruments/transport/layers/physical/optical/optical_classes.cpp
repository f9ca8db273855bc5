// The optical connector's classes, made here once, their enumerations and
// the wavelength list's class in the server's type library, and what the
// receiver writes beyond the kit's rows.
#include "instruments/transport/layers/physical/optical/com_optical_connector.h"

namespace quor::transport {

bool ComOpticalConnectorStatisticRx::OwnBound(DbOpConnStatisticRx& record, const std::string& member, bool maximum,
                                              VARIANT* value) {
    if (member == "PowerLevel") {
        const auto& power = record.Get(LayerMemberOf<DbDataValidRange<double>>(DbOpConnStatisticRx::kMembers, "PowerLevel"));
        value->vt = VT_R8;
        value->dblVal = maximum ? power.GetMaximum() : power.GetMinimum();
        return true;
    }
    for (const WideRange& rate : kOpConnStatisticRxWide) {
        if (member != rate.name || member == "FrequencyOffset") continue;
        value->vt = VT_CY;
        value->cyVal.int64 = maximum ? rate.maximum : rate.minimum;
        return true;
    }
    return false;
}

}  // namespace quor::transport

using namespace quor::transport;
QUOR_LAYER_CLASS_HELPS(ComOpticalConnectorConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComOpticalConnectorInjection, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComOpticalConnectorStatisticTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComOpticalConnectorStatisticRx, kLayerNoHelps)

namespace {

void AddOpticalConnectorTypes(quor::com::TypeLibrary& library) {
    LayerEnums<ELaserWavelength, EOpticalConnAlarmTypeRx>::Add(library);
    // The wavelength list's class, whose description gives it no help.
    library.coclasses.push_back(DescribeListClass<ILaserWavelengthList>(CLSID_ComLaserWavelengthList));
    library.coclasses.back().help_string.clear();
}

const PirrowTypeLibraryPart kOpticalConnectorTypes{&AddOpticalConnectorTypes};

}  // namespace
