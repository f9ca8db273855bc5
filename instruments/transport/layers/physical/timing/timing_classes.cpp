// The external timing classes, made here once, and their enumerations and
// the classes of their own lists in the server's type library.
#include "instruments/transport/layers/physical/timing/com_external_timing.h"

using namespace quor::transport;

QUOR_LAYER_CLASS(ComExternalTimingConfigurationRx)
QUOR_LAYER_CLASS(ComExternalTimingConfigurationTx)
QUOR_LAYER_CLASS(ComExternalTimingStatisticRx)
QUOR_LAYER_CLASS(ComExternalTimingStatisticTx)

namespace {

void AddExternalTimingTypes(quor::com::TypeLibrary& library) {
    LayerEnums<EExternalTimingInterfaceType, EExternalTimingFraming, EExternalTimingClockMode,
               EExternalTimingAlarmTypeRx, EExternalTimingAlarmTypeTx>::Add(library);
    library.coclasses.push_back(
        DescribeListClass<IExternalTimingInterfaceTypeList>(CLSID_ComExternalTimingInterfaceTypeList));
    library.coclasses.push_back(DescribeListClass<IExternalTimingClockModeList>(CLSID_ComExternalTimingClockModeList));
}

const PirrowTypeLibraryPart kExternalTimingTypes{&AddExternalTimingTypes};

}  // namespace
