/*
 * Decodes named fields from received overhead bytes, for a whole report or one at a time. Both
 * paths use the rows of kMsOhFields, so a report and a single read decode alike.
 */
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_statistic_rx.h"

#include <string_view>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/layers/sonet_sdh/section/section_overhead.h"

namespace {

constexpr const char* kSource = "DbMsOhStatisticRx";

const MsOhField& FieldOf(const char* name) {
    for (const MsOhField& field : kMsOhFields)
        if (std::string_view(field.field) == name) return field;
    // The text must match a row exactly; an unknown name throws and never falls back to a default
    // field.
    throw ExceptionInvalidArgumentError("Invalid value", kSource, __LINE__);
}

}  // namespace

DbStream& DbMsOhStatisticRx::RefreshAndSerialize(DbStream& stream) {
    // Must come before the loop, or the fields would be decoded from the bytes of the previous
    // update.
    RequestUpdateFromOwner();
    for (const MsOhField& field : kMsOhFields) {
        // Several fields share a byte: K1 = 0xB5 gives ApsRequest 11 (high four bits) and
        // ApsChannel 5 (low four).
        const auto& byte = Members().Keyed<DbData<std::uint8_t>>(LayerMap::Overhead, field.byte, kSource);
        static_cast<DbData<std::uint8_t>&>(*FindMember(DbDataIdentifier(field.field)))
            .Set(DecodeMsField(field, byte.GetValue()));
    }
    Serialize(stream);
    SerializeExtra(stream);
    return stream;
}

std::uint8_t DbMsOhStatisticRx::GetField(const char* name) {
    const MsOhField& field = FieldOf(name);
    return DecodeMsField(field, GetOhByte(field.byte));
}
