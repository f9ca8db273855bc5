#pragma once
// Where the S1, SS-bit and APS fields sit in the multiplex section
// overhead: field = (byte >> shift) & mask. The transmitter folds every
// field but the SS bits into its byte; the receiver decodes them all.
#include <cstdint>

enum MsOhByte : std::uint8_t { kMsH1 = 0, kMsK1 = 4, kMsK2 = 5, kMsZ1S1 = 15 };

struct MsOhField {
    const char* field;
    std::uint8_t byte;
    std::uint8_t mask;
    std::uint8_t shift;
    bool folded_on_transmit;
};
inline constexpr MsOhField kMsOhFields[] = {
    {"SynchStatusMessage", kMsZ1S1, 0x0F, 0, true},  {"SsBits", kMsH1, 0x03, 2, false},
    {"ApsRequest", kMsK1, 0x0F, 4, true},            {"ApsChannel", kMsK1, 0x0F, 0, true},
    {"ApsDestinationNodeId", kMsK1, 0x0F, 0, true},  {"ApsProtectedChannel", kMsK2, 0x0F, 4, true},
    {"ApsSourceNodeId", kMsK2, 0x0F, 4, true},       {"ApsArchitecture", kMsK2, 0x01, 3, true},
    {"ApsBridgeRequest", kMsK2, 0x01, 3, true},      {"ApsOperationMode", kMsK2, 0x07, 0, true},
};

constexpr std::uint8_t DecodeMsField(const MsOhField& field, std::uint8_t byte) {
    return static_cast<std::uint8_t>((byte >> field.shift) & field.mask);
}
constexpr std::uint8_t FoldMsField(const MsOhField& field, std::uint8_t byte, std::uint8_t value) {
    const auto cleared = static_cast<std::uint8_t>(byte & ~(field.mask << field.shift));
    return static_cast<std::uint8_t>(cleared | ((value & field.mask) << field.shift));
}
