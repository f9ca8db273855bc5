/*
 * Builds the record of the header fields a channel transmits, answers whether the user has changed
 * one of them, and sends the event that asks for the configured values again.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_oh_injection.h"

#include <algorithm>
#include <string_view>

// The frame kind is read from the end of the full name: byte 0xB6 and "mgt" mean management. The
// fields must stand in the order of the Field enumeration, because At() indexes the array with it:
// Exi is 2 and so finds "OhExi".
DbGfpSignalOhInjection::DbGfpSignalOhInjection(const DbObjectIdentifier& identifier)
    : LayerRecord(kMembers, identifier, false, false),
      management_(std::string_view(identifier.GetFullName()).ends_with("\xB6mgt")),
      fields_{DbDataGfpOhTx(DbDataIdentifier("OhPti"), 7),     DbDataGfpOhTx(DbDataIdentifier("OhPfi"), 1),
              DbDataGfpOhTx(DbDataIdentifier("OhExi"), 15),    DbDataGfpOhTx(DbDataIdentifier("OhUpi"), 0xFF),
              DbDataGfpOhTx(DbDataIdentifier("OhCid"), 0xFF),  DbDataGfpOhTx(DbDataIdentifier("OhSpare"), 0xFF)} {
    // The fields are not in the member table, which lists just the reset event, so they are added
    // here.
    for (DbDataGfpOhTx& field : fields_) AddMember(field);
    DbGfpSignalOhInjection::SetDefaults();
}

void DbGfpSignalOhInjection::SetDefaults() {
    for (DbDataGfpOhTx& field : fields_) field.ApplyDefaultValue();
}

bool DbGfpSignalOhInjection::IsUserModified() const {
    return std::ranges::any_of(fields_, [](const DbDataGfpOhTx& field) { return field.GetUserModified(); });
}

bool DbGfpSignalOhInjection::ResetToConfigured(DbSendFailure* why) {
    // The event is all this method handles; it does not itself touch the fields or their modified
    // marks.
    const auto reset = LayerMemberOf<DbData<EventContainer>>(kMembers, "OhResetToConfigured");
    return SendEvent(Get(reset).GetValue(), why);
}
