#pragma once
// The multiplex section overhead one timeslot transmits: 18 bytes keyed by
// EMultiplexSectionOhByte, and the S1, SS-bit and APS fields, each kept as
// its own member and folded into the byte that carries it.
#include <cstdint>

#include "instruments/transport/layers/common/layer_settings.h"
#include "instruments/transport/layers/sonet_sdh/section/section_overhead.h"

// The fields in the order the record holds them, then the bytes; the
// controller fills the fields' valid sets.
inline constexpr const char* kMsOhInjectionFields[] = {
    "SynchStatusMessage", "SsBits",          "ApsSwitchingMode", "ApsRequest",       "ApsChannel",      "ApsDestinationNodeId",
    "ApsProtectedChannel", "ApsSourceNodeId", "ApsArchitecture",  "ApsBridgeRequest", "ApsOperationMode"};
inline constexpr auto kMsOhInjectionMembers =
    LayerRows(LayerRowsNamed(kMsOhInjectionFields, Set<std::uint8_t>("", {}, 0)),
              LayerRowsNamed(kMsOhBytes, Range<std::uint8_t>("", 0, 255, 0, LayerMap::Overhead)));
static_assert(CheckLayerMembers(kMsOhInjectionMembers));

// Every byte and field 0 by default (so the S1 fold is in step); the
// injection members keep theirs.
class DbMsOhInjection : public LayerOwnDefaults {
public:
    static constexpr std::span<const LayerMember> kMembers = kMsOhInjectionMembers;
    using Field = DbDataValidList<std::uint8_t>;
    using Byte = DbDataValidRange<std::uint8_t>;
    static constexpr int kK1 = kMsK1, kK2 = kMsK2, kZ1S1 = kMsZ1S1;

    explicit DbMsOhInjection(const DbObjectIdentifier& identifier) : LayerOwnDefaults(kMembers, identifier) {}

    // A field of the table by name (the compiler checks it).
    Field& SynchStatusMessage() { return Get(LayerMemberOf<Field>(kMembers, "SynchStatusMessage")); }
    Field& SsBits() { return Get(LayerMemberOf<Field>(kMembers, "SsBits")); }
    Field& ApsSwitchingMode() { return Get(LayerMemberOf<Field>(kMembers, "ApsSwitchingMode")); }
    // "Invalid value" for a type above 17.
    Byte& OhByte(int type) const { return Members().Keyed<Byte>(LayerMap::Overhead, type, kSource); }

    std::uint8_t GetOhByte(int type) { return ReadMember(*this, OhByte(type)); }
    // Type 15 first takes the low nibble as the synchronisation status.
    void SetOhByte(int type, std::uint8_t value);
    void SetSynchStatusMessage(std::uint8_t value);
    // Each field validated, stored and folded in order; sent once, or not
    // at all when a field fails.
    void SetLinearAps(std::uint8_t request, std::uint8_t channel, std::uint8_t protectedChannel,
                      std::uint8_t architecture, std::uint8_t operationMode);
    void SetRingAps(std::uint8_t request, std::uint8_t destinationNode, std::uint8_t sourceNode,
                    std::uint8_t bridgeRequest, std::uint8_t operationMode);
    // Every byte 0, sent; the fields stay.
    void ResetOhBytes();

private:
    static constexpr const char* kSource = "DbMsOhInjection";
    // Validates and stores a field, then folds it into its byte.
    Field& FieldOf(const char* name);
    void WriteField(const char* name, std::uint8_t value);
    void SetAps(std::uint8_t mode, const char* const (&fields)[5], const std::uint8_t (&values)[5]);
};
