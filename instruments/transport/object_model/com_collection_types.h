#pragma once
// The collections' and items' part of the server's type library: EAlarmState,
// IAlarm, IError, ICounter and the 44 collection interfaces.
#include "platform/com/typelib.h"

namespace quor::transport {

inline constexpr GUID GUID_EAlarmState = "{F0C871EC-4D24-4CCD-82AE-4176948017B9}"_guid;

// Appends them to the library's enumerations and interfaces.
void AddCollectionAndItemTypes(quor::com::TypeLibrary& library);

}  // namespace quor::transport
