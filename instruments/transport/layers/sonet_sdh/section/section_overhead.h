#pragma once
// The section overhead: the bytes of each section in the order of their
// index, each list naming its bytes after a prefix (the enumerations'
// "RegSectionOhByte", the records' "OhByte"), and where the S1, SS-bit and
// APS fields sit in the multiplex section's: field = (byte >> shift) &
// mask. The transmitter folds every field but the SS bits into its byte;
// the receiver decodes them all.
#include <cstdint>

#define QUOR_RS_OH_BYTES(X, prefix) \
    X(prefix##A1) X(prefix##A2) X(prefix##J0Z0) X(prefix##B1) X(prefix##E1) X(prefix##F1) X(prefix##D1) X(prefix##D2) X(prefix##D3)
#define QUOR_MS_OH_BYTES(X, prefix)                                                                                 \
    X(prefix##H1) X(prefix##H2) X(prefix##H3) X(prefix##B2) X(prefix##K1) X(prefix##K2) X(prefix##D4) X(prefix##D5) \
    X(prefix##D6) X(prefix##D7) X(prefix##D8) X(prefix##D9) X(prefix##D10) X(prefix##D11) X(prefix##D12)           \
    X(prefix##Z1S1) X(prefix##Z2M0M1) X(prefix##E2)
#define QUOR_SECTION_OH_NAME(name) #name,
inline constexpr const char* kRsOhBytes[] = {QUOR_RS_OH_BYTES(QUOR_SECTION_OH_NAME, OhByte)};
inline constexpr const char* kMsOhBytes[] = {QUOR_MS_OH_BYTES(QUOR_SECTION_OH_NAME, OhByte)};

enum MsOhByte : std::uint8_t { kMsH1 = 0, kMsK1 = 4, kMsK2 = 5, kMsZ1S1 = 15 };

struct MsOhField {
    const char* field;
    std::uint8_t byte;
    std::uint8_t mask;
    std::uint8_t shift;
    bool folded_on_transmit;
};
// The fields in the order the receiver's record holds them.
inline constexpr MsOhField kMsOhFields[] = {
    {"SynchStatusMessage", kMsZ1S1, 0x0F, 0, true},  {"SsBits", kMsH1, 0x03, 2, false},
    {"ApsRequest", kMsK1, 0x0F, 4, true},            {"ApsChannel", kMsK1, 0x0F, 0, true},
    {"ApsDestinationNodeId", kMsK1, 0x0F, 0, true},  {"ApsProtectedChannel", kMsK2, 0x0F, 4, true},
    {"ApsSourceNodeId", kMsK2, 0x0F, 4, true},       {"ApsArchitecture", kMsK2, 0x01, 3, true},
    {"ApsBridgeRequest", kMsK2, 0x01, 3, true},      {"ApsOperationMode", kMsK2, 0x07, 0, true},
};
constexpr const char* LayerEntryName(const MsOhField& field) { return field.field; }

constexpr std::uint8_t DecodeMsField(const MsOhField& field, std::uint8_t byte) {
    return static_cast<std::uint8_t>((byte >> field.shift) & field.mask);
}
constexpr std::uint8_t FoldMsField(const MsOhField& field, std::uint8_t byte, std::uint8_t value) {
    const auto cleared = static_cast<std::uint8_t>(byte & ~(field.mask << field.shift));
    return static_cast<std::uint8_t>(cleared | ((value & field.mask) << field.shift));
}
