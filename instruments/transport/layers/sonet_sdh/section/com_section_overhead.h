#pragma once
// What the section overhead objects share: they own their record of one
// timeslot (`Db`), read and write its overhead bytes by the index's low
// byte (an index that names no byte is "Invalid value" and adds nothing)
// with the value's low byte, and give an overhead byte's bounds as an
// integer VARIANT of the class's width `Vt`.
#include <cstdint>
#include <string>

#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/framework/com/com_base_configuration.h"
#include "instruments/transport/framework/com/com_record_bounds.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Db, class ByteIndex, VARTYPE Vt>
class ComSectionOverhead : public ComRecordBounds<ComBaseOwner<ComBaseObject<T, Clsid, Itf>>, Db> {
public:
    HRESULT GetOhByte(ByteIndex index, LONG* value) override {
        return this->Frame(Itf::iid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            if (!value) ComInstrumentErrorInfo::Throw(E_POINTER);
            DbObjectKey key(record);
            *value = record->GetOhByte(static_cast<std::uint8_t>(index));
        });
    }
    HRESULT SetOhByte(ByteIndex index, LONG value) override {
        return this->Frame(Itf::iid, [&] {
            this->template RequireDbObjectAs<Db>()->SetOhByte(static_cast<std::uint8_t>(index),
                                                              static_cast<std::uint8_t>(value));
        });
    }

protected:
    ComSectionOverhead() = default;
    bool OwnBound(Db& record, const std::string& member, bool maximum, VARIANT* value) override {
        const auto* byte = dynamic_cast<DbDataValidRange<std::uint8_t>*>(record.FindMember(DbDataIdentifier(member)));
        if (!byte) return false;
        const std::uint8_t bound = maximum ? byte->GetMaximum() : byte->GetMinimum();
        value->vt = Vt;
        if constexpr (Vt == VT_I8) value->llVal = bound;
        else value->iVal = bound;
        return true;
    }
};

}  // namespace quor::transport
