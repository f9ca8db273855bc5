#include "instruments/transport/object_model/com_collection_types.h"

#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_counter.h"
#include "instruments/transport/object_model/com_error.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/pirrow_type_library.h"

namespace quor::transport {
namespace {

// A class that clients are handed and never create is a class of the library
// all the same, with its one interface; none of these carries a help.
template <class I>
quor::com::CoclassDescription HandedOutClass(REFCLSID clsid) {
    quor::com::CoclassDescription described = DescribeListClass<I>(clsid);
    described.help_string.clear();
    return described;
}

template <class... Lists>
void AddListClasses(quor::com::TypeLibrary& library) {
    (library.coclasses.push_back(HandedOutClass<Lists>(collection_class_id<Lists>::value)), ...);
}

}  // namespace

void AddCollectionAndItemTypes(quor::com::TypeLibrary& library) {
    library.enumerations.push_back({.name = "EAlarmState",
                                    .guid = GUID_EAlarmState,
                                    .values = {{"AlarmStateInactive", 0}, {"AlarmStateAbsent", 1}, {"AlarmStatePresent", 2}}});
    library.interfaces.push_back(DescribeInterface<IAlarm>());
    library.interfaces.push_back(DescribeInterface<IError>());
    library.interfaces.push_back(DescribeInterface<ICounter>());
#define QUOR_DESCRIBE(cls, kind, itf, iid_value, clsid_value, help) \
    library.interfaces.push_back(DescribeDualInterface<itf>(help));
    QUOR_COLLECTIONS(QUOR_DESCRIBE)
#undef QUOR_DESCRIBE
    // The lists' classes, but for those their layers describe with their own
    // classes (the external timing, laser wavelength and SDT lists) and the
    // device list, which the inventory keeps out of the library.
    AddListClasses<IAlarmSummaryLayerIdList, IAlarmSummaryLayerList, IAlarmTypeList, IApsArchitectureList,
                   IApsBridgeRequestList, IApsChannelList, IApsNodeIdList, IApsOperationModeList, IApsRequestList,
                   IApsSwitchingModeList, IClockModeList, IErrorTypeList, IExternalEthernetSignalInterfaceList,
                   IExternalEthernetSignalRateList, IFramingList, IGfpCdfUpiList, IGfpChannelCmfUpiList, IGfpExiList,
                   IHardwareOptionList, ILboList, ILineCodingList, IMemberList, IModuleDescriptionList,
                   IPathSignalLabelList, IPatternList, IPdhBackgroundList, ISdhBackgroundList, ISoftwarePackageList,
                   ISsBitsList, ISynchStatusMessageList, ITerminationModeList, ITestModeList,
                   ITestTreeChildNodeAvailabilityList, ITestTreeNodeConfigurationList, ITestTreeNodeDataPathList,
                   ITestTreeNodePositionList, ITraceFormatList, IVcgMemberList>(library);
    library.coclasses.push_back(HandedOutClass<IAlarm>(CLSID_ComAlarm));
    library.coclasses.push_back(HandedOutClass<IError>(CLSID_ComError));
    library.coclasses.push_back(HandedOutClass<ICounter>(CLSID_ComCounter));
}

}  // namespace quor::transport
