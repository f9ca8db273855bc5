#include "instruments/transport/object_model/com_collection_types.h"

#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/pirrow_type_library.h"

namespace quor::transport {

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
}

}  // namespace quor::transport
