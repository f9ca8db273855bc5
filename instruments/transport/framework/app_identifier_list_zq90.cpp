/*
 * Fills the list at construction with the global identifier of each table entry, in table order,
 * "DefaultId" included.
 */
#include "instruments/transport/framework/app_identifier_list_zq90.h"

#include "instruments/transport/framework/application_identifiers.h"

AppIdentifierListZq90::AppIdentifierListZq90() {
    for (const ApplicationIdentifierEntry& entry : kApplicationIdentifierTable)
        Add(GlobalApplicationIdentifier(static_cast<std::uint8_t>(entry.number)));
}
