/*
 * Keeps the transmitted multiplex section overhead consistent in two forms, the separate fields
 * and the bytes that carry them. WriteField stores a field and folds it into its byte; the public
 * setters validate first, write through it and then call AutoUpdate. A write to Z1S1 goes the
 * other way too and updates the status field.
 */
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection.h"

#include <string_view>

#include "instruments/transport/database/db_member_access.h"

namespace {

// The order must match the values SetLinearAps passes, since SetAps pairs names and values by
// position.
constexpr const char* kLinearFields[] = {"ApsRequest", "ApsChannel", "ApsProtectedChannel", "ApsArchitecture",
                                         "ApsOperationMode"};
// The request and operation mode are shared with the linear list, so a ring command overwrites
// them but leaves members such as ApsChannel as they were.
constexpr const char* kRingFields[] = {"ApsRequest", "ApsDestinationNodeId", "ApsSourceNodeId", "ApsBridgeRequest",
                                       "ApsOperationMode"};
constexpr std::uint8_t kLinear = 0, kRing = 1;

}  // namespace

DbMsOhInjection::Field& DbMsOhInjection::FieldOf(const char* name) {
    // Neither the lookup nor the cast is checked, so the name must be one of the record's field
    // rows.
    return static_cast<Field&>(*FindMember(DbDataIdentifier(name)));
}

void DbMsOhInjection::WriteField(const char* name, std::uint8_t value) {
    Field& field = FieldOf(name);
    field.Validate(value);
    field.SetValue(value);
    for (const MsOhField& fold : kMsOhFields) {
        // A field with no transmitted fold is stored as a member only. The string_view compares
        // the text of the names, not their addresses.
        if (!fold.folded_on_transmit || std::string_view(fold.field) != name) continue;
        Byte& byte = OhByte(fold.byte);
        byte.Set(FoldMsField(fold, byte.GetValue(), value));
    }
}

// The byte and, for Z1S1, its synchronisation status nibble are both
// checked before either is stored: a refused byte changes nothing.
void DbMsOhInjection::SetOhByte(int type, std::uint8_t value) {
    Byte& byte = OhByte(type);
    byte.Validate(value);
    if (type == kMsZ1S1) {
        FieldOf("SynchStatusMessage").Validate(value & 0x0F);
        // For 0xA5 the status becomes 5 and is folded in, then the write below stores the full
        // 0xA5, high nibble included.
        SetSynchStatusMessage(value & 0x0F);
    }
    WriteMember(*this, byte, value);
}

void DbMsOhInjection::SetSynchStatusMessage(std::uint8_t value) {
    WriteField("SynchStatusMessage", value);
    AutoUpdate();
}

// Every field is checked before any is stored: a refused one changes nothing.
void DbMsOhInjection::SetAps(std::uint8_t mode, const char* const (&fields)[5], const std::uint8_t (&values)[5]) {
    FieldOf("ApsSwitchingMode").Validate(mode);
    // This pass stores nothing, so a bad fifth value is found while the first four are still
    // unwritten.
    for (int i = 0; i < 5; ++i) FieldOf(fields[i]).Validate(values[i]);
    WriteField("ApsSwitchingMode", mode);
    for (int i = 0; i < 5; ++i) WriteField(fields[i], values[i]);
    // One update after the loop, so the fields are not sent one by one.
    AutoUpdate();
}

void DbMsOhInjection::SetLinearAps(std::uint8_t request, std::uint8_t channel, std::uint8_t protectedChannel,
                                   std::uint8_t architecture, std::uint8_t operationMode) {
    SetAps(kLinear, kLinearFields, {request, channel, protectedChannel, architecture, operationMode});
}

void DbMsOhInjection::SetRingAps(std::uint8_t request, std::uint8_t destinationNode, std::uint8_t sourceNode,
                                 std::uint8_t bridgeRequest, std::uint8_t operationMode) {
    SetAps(kRing, kRingFields, {request, destinationNode, sourceNode, bridgeRequest, operationMode});
}

void DbMsOhInjection::ResetOhBytes() {
    // The bytes are set directly, not through WriteField, which is why the field members keep
    // their values.
    for (const auto& [type, byte] : Members().Keyed(LayerMap::Overhead)) static_cast<Byte&>(*byte).Set(0);
    AutoUpdate();
}
