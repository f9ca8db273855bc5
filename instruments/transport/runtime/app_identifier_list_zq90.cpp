/*
 * Fills the list on construction with the global identifiers from 0 to kModuleApplicationCount -
 * 1.
 */
#include "instruments/transport/runtime/app_identifier_list_zq90.h"

#include "instruments/transport/runtime/application_identifiers.h"

AppIdentifierListZq90::AppIdentifierListZq90() {
    for (std::size_t number = 0; number < kModuleApplicationCount; ++number)
        Add(GlobalApplicationIdentifier(static_cast<std::uint8_t>(number)));
}
