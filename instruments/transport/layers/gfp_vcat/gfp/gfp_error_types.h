#pragma once
// What both GFP injection classes do with an error type by generation
// mode, inside their method's frame: manual (0) and automated (1) name
// their member; any other mode lists no type, reads 0 and sets nothing.
#include <cstdint>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/get_available.h"

namespace quor::transport {

using GfpErrorTypes = DbDataValidList<unsigned char>& (DbBaseInjection::*)();

inline GfpErrorTypes GfpErrorTypesOf(LONG mode) {
    if (mode == 0) return &DbBaseInjection::ManualErrorType;
    if (mode == 1) return &DbBaseInjection::AutomatedErrorType;
    return nullptr;
}

template <class Db>
HRESULT GetAvailableGfpErrorTypes(Db* injection, LONG mode, IErrorTypeList** types) {
    if (const GfpErrorTypes member = GfpErrorTypesOf(mode)) return GetAvailable<ComErrorTypeList>(injection, member, types);
    static const DbDataValidList<unsigned char> kNoType{DbDataIdentifier("None")};
    return GetAvailable<ComErrorTypeList>(injection, [](Db&) -> const auto& { return kNoType; }, types);
}

template <class Db, class ErrorType>
void ReadGfpErrorType(Db& injection, LONG mode, ErrorType* type) {
    const GfpErrorTypes member = GfpErrorTypesOf(mode);
    DbObjectKey key(&injection);
    *type = static_cast<ErrorType>(member ? ::ReadMember(injection, (injection.*member)()) : 0);
}

template <class Db>
void WriteGfpErrorType(Db& injection, LONG mode, std::uint8_t type) {
    DbObjectKey key(&injection);
    if (mode == 0) injection.SetManualErrorType(type);
    else if (mode == 1) injection.SetAutomatedErrorType(type);
}

}  // namespace quor::transport
