#pragma once
// The collections' and items' part of the server's type library: EAlarmState,
// IAlarm, IError, ICounter, the 44 collection interfaces, and the classes of
// the items and of the lists that no layer describes itself.
#include "platform/com/typelib.h"

namespace quor::transport {

inline constexpr GUID GUID_EAlarmState = "{F0C871EC-4D24-4CCD-82AE-4176948017B9}"_guid;

// Appends them to the library's enumerations, interfaces and classes.
void AddCollectionAndItemTypes(quor::com::TypeLibrary& library);

}  // namespace quor::transport
