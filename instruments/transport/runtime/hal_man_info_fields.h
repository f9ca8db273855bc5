#pragma once
// The fields of a board's manufacturing information. Formatting writes the
// board fields 0 to 8 with their defaults; the DDR fields are only read.
#include <array>
#include <cstdint>

#include "instruments/transport/runtime/field_types.h"
#include "instruments/transport/runtime/hal_man_info_field_id.h"

// The maker prefix of the default MAC address: a locally administered
// placeholder, as the boards' real prefix is not ours to use.
inline constexpr std::array<BYTE, 3> kDefaultMacPrefix{0x02, 0x00, 0x00};

namespace ManInfoField {

const HalManInfoFieldId<std::uint16_t>& BoardPartNumber();
const HalManInfoFieldId<SnType>& BoardSerialNumber();
const HalManInfoFieldId<std::uint8_t>& BareBoardRevision();
const HalManInfoFieldId<std::uint8_t>& AssemblyRevision();
const HalManInfoFieldId<std::uint8_t>& InitialBareBoardRevision();
const HalManInfoFieldId<std::uint8_t>& InitialAssemblyRevision();
const HalManInfoFieldId<std::uint8_t>& AdditionalRevisionCode();
const HalManInfoFieldId<std::int32_t>& CalibrationTime();
const HalManInfoFieldId<MacType>& MacAddress();
const HalManInfoFieldId<std::uint8_t>& KolmDdrAvailable();
const HalManInfoFieldId<DDRSnType>& KolmDdrSerialNumber();
const HalManInfoFieldId<std::uint8_t>& KolmDdrRevision();
const HalManInfoFieldId<std::uint8_t>& DalbDdrAvailable();
const HalManInfoFieldId<DDRSnType>& DalbDdrSerialNumber();
const HalManInfoFieldId<std::uint8_t>& DalbDdrRevision();

}  // namespace ManInfoField
