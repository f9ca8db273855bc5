/*
 * Builds one descriptor per field and hands out references to it. Each accessor generated by the
 * macro calls `describe` on its first use and returns the same object afterwards. The data length
 * comes from the value type, so the two cannot disagree.
 */
#include "instruments/transport/runtime/hal_man_info_fields.h"

namespace ManInfoField {

namespace {

// Each descriptor is made on first use, so no start-up order matters.
template <class T>
const HalManInfoFieldId<T>& describe(BYTE field, const char* label, const T& default_value = T{}) {
    // `SnType` gives 8 and a 32-bit number gives 4; the length of an object type is its data size,
    // not its sizeof.
    BYTE length = 0;
    if constexpr (kIsFieldObject<T>) {
        length = T::kSize;
    } else {
        length = sizeof(T);
    }
    // The object is never deleted, so the reference stays valid even while other static objects
    // are being destroyed.
    return *new HalManInfoFieldId<T>(field, length, label, default_value);
}

// With the present prefix the address is 02:00:00:0F:FF:FF.
MacType default_mac() {
    const BYTE bytes[6] = {kDefaultMacPrefix[0], kDefaultMacPrefix[1], kDefaultMacPrefix[2], 0x0F, 0xFF, 0xFF};
    return MacType(bytes);
}

}  // namespace

// The variable arguments are the field number, the label and, where needed, a default. The local
// static is initialised once, even when threads call the accessor together.
#define QUOR_FIELD(function, type, ...)                                            \
    const HalManInfoFieldId<type>& function() {                                    \
        static const HalManInfoFieldId<type>& field = describe<type>(__VA_ARGS__); \
        return field;                                                              \
    }

// Without a default argument the value is T{}, which is zero for numbers and zero bytes for block
// types.
QUOR_FIELD(BoardPartNumber, std::uint16_t, 0, "Board part number")
QUOR_FIELD(BoardSerialNumber, SnType, 1, "Board serial number")
QUOR_FIELD(BareBoardRevision, std::uint8_t, 2, "Bare board revision")
QUOR_FIELD(AssemblyRevision, std::uint8_t, 3, "Assembly revision")
QUOR_FIELD(InitialBareBoardRevision, std::uint8_t, 4, "Initial Bare board revision")
QUOR_FIELD(InitialAssemblyRevision, std::uint8_t, 5, "Initial Assembly revision")
QUOR_FIELD(AdditionalRevisionCode, std::uint8_t, 6, "Additionnal revision code")
QUOR_FIELD(CalibrationTime, std::int32_t, 7, "Time of last calibration")
QUOR_FIELD(MacAddress, MacType, 8, "MAC Address", default_mac())
QUOR_FIELD(KolmDdrAvailable, std::uint8_t, 51, "Kolm DDR available")
QUOR_FIELD(KolmDdrSerialNumber, DDRSnType, 52, "Kolm DDR serial number")
QUOR_FIELD(KolmDdrRevision, std::uint8_t, 53, "Kolm DDR revision")
QUOR_FIELD(DalbDdrAvailable, std::uint8_t, 54, "Dalb DDR available")
QUOR_FIELD(DalbDdrSerialNumber, DDRSnType, 55, "Dalb DDR serial number")
QUOR_FIELD(DalbDdrRevision, std::uint8_t, 56, "Dalb DDR revision")

#undef QUOR_FIELD

}  // namespace ManInfoField
