/*
 * Keeps the V5 byte and the signal label in agreement, whichever of the two is written.
 */
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_oh_injection.h"

DbLpOhInjection::DbLpOhInjection(const DbObjectIdentifier& identifier)
    : LayerRecord(kLpOhInjectionMembers, identifier, true, true) {
    DbLpOhInjection::SetDefaults();
}

void DbLpOhInjection::SetOhByte(int key, std::uint8_t value) {
    DbDataValidRange<std::uint8_t>& byte = OhByte(key);
    const bool v5 = (key & 0xFF) == 0;
    byte.Validate(value);
    // Both checks come before the first store. A V5 of 0x0A holds label 5, since 0x0A >> 1 is 5.
    if (v5) PathSignalLabel().Validate(LabelOfV5(value));
    byte.SetValue(value);
    if (v5) SetPathSignalLabel(LabelOfV5(value));
    AutoUpdate();
}

void DbLpOhInjection::ValidateAndSetPathSignalLabel(std::uint8_t label) {
    PathSignalLabel().Validate(label);
    SetPathSignalLabel(label);
}

void DbLpOhInjection::SetPathSignalLabel(std::uint8_t label) {
    PathSignalLabel().SetValue(label);
    DbDataValidRange<std::uint8_t>& v5 = OhByte(0);
    // Only the label bits change: 0x21 with label 3 becomes 0x27.
    v5.SetValue(V5WithLabel(v5.GetValue(), label));
    AutoUpdate();
}

void DbLpOhInjection::ResetOhBytes() {
    ResetDescribed();
    AutoUpdate();
}
