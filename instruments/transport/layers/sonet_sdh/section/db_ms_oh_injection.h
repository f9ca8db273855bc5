#pragma once
// The multiplex section overhead one timeslot transmits: 18 bytes keyed by
// EMultiplexSectionOhByte, and the S1, SS-bit and APS fields, each kept as
// its own member and folded into the byte that carries it.
#include <cstdint>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

// The controller fills the valid sets.
inline constexpr LayerMember kMsOhInjectionMembers[] = {
    Set<std::uint8_t>("SynchStatusMessage", {}, 0),
    Set<std::uint8_t>("SsBits", {}, 0),
    Set<std::uint8_t>("ApsSwitchingMode", {}, 0),
    Set<std::uint8_t>("ApsRequest", {}, 0),
    Set<std::uint8_t>("ApsChannel", {}, 0),
    Set<std::uint8_t>("ApsDestinationNodeId", {}, 0),
    Set<std::uint8_t>("ApsProtectedChannel", {}, 0),
    Set<std::uint8_t>("ApsSourceNodeId", {}, 0),
    Set<std::uint8_t>("ApsArchitecture", {}, 0),
    Set<std::uint8_t>("ApsBridgeRequest", {}, 0),
    Set<std::uint8_t>("ApsOperationMode", {}, 0),
    Range<std::uint8_t>("OhByteH1", 0, 255, 0, LayerMap::Overhead, 0),
    Range<std::uint8_t>("OhByteH2", 0, 255, 0, LayerMap::Overhead, 1),
    Range<std::uint8_t>("OhByteH3", 0, 255, 0, LayerMap::Overhead, 2),
    Range<std::uint8_t>("OhByteB2", 0, 255, 0, LayerMap::Overhead, 3),
    Range<std::uint8_t>("OhByteK1", 0, 255, 0, LayerMap::Overhead, 4),
    Range<std::uint8_t>("OhByteK2", 0, 255, 0, LayerMap::Overhead, 5),
    Range<std::uint8_t>("OhByteD4", 0, 255, 0, LayerMap::Overhead, 6),
    Range<std::uint8_t>("OhByteD5", 0, 255, 0, LayerMap::Overhead, 7),
    Range<std::uint8_t>("OhByteD6", 0, 255, 0, LayerMap::Overhead, 8),
    Range<std::uint8_t>("OhByteD7", 0, 255, 0, LayerMap::Overhead, 9),
    Range<std::uint8_t>("OhByteD8", 0, 255, 0, LayerMap::Overhead, 10),
    Range<std::uint8_t>("OhByteD9", 0, 255, 0, LayerMap::Overhead, 11),
    Range<std::uint8_t>("OhByteD10", 0, 255, 0, LayerMap::Overhead, 12),
    Range<std::uint8_t>("OhByteD11", 0, 255, 0, LayerMap::Overhead, 13),
    Range<std::uint8_t>("OhByteD12", 0, 255, 0, LayerMap::Overhead, 14),
    Range<std::uint8_t>("OhByteZ1S1", 0, 255, 0, LayerMap::Overhead, 15),
    Range<std::uint8_t>("OhByteZ2M0M1", 0, 255, 0, LayerMap::Overhead, 16),
    Range<std::uint8_t>("OhByteE2", 0, 255, 0, LayerMap::Overhead, 17),
};
static_assert(CheckLayerMembers(kMsOhInjectionMembers));

// The fields' handles, for the COM properties.
namespace ms_oh {
using Field = DbDataValidList<std::uint8_t>;
inline constexpr auto kSynchStatusMessage = LayerMemberOf<Field>(kMsOhInjectionMembers, "SynchStatusMessage");
inline constexpr auto kSsBits = LayerMemberOf<Field>(kMsOhInjectionMembers, "SsBits");
inline constexpr auto kApsSwitchingMode = LayerMemberOf<Field>(kMsOhInjectionMembers, "ApsSwitchingMode");
inline constexpr auto kApsRequest = LayerMemberOf<Field>(kMsOhInjectionMembers, "ApsRequest");
inline constexpr auto kApsChannel = LayerMemberOf<Field>(kMsOhInjectionMembers, "ApsChannel");
inline constexpr auto kApsDestinationNodeId = LayerMemberOf<Field>(kMsOhInjectionMembers, "ApsDestinationNodeId");
inline constexpr auto kApsProtectedChannel = LayerMemberOf<Field>(kMsOhInjectionMembers, "ApsProtectedChannel");
inline constexpr auto kApsSourceNodeId = LayerMemberOf<Field>(kMsOhInjectionMembers, "ApsSourceNodeId");
inline constexpr auto kApsArchitecture = LayerMemberOf<Field>(kMsOhInjectionMembers, "ApsArchitecture");
inline constexpr auto kApsBridgeRequest = LayerMemberOf<Field>(kMsOhInjectionMembers, "ApsBridgeRequest");
inline constexpr auto kApsOperationMode = LayerMemberOf<Field>(kMsOhInjectionMembers, "ApsOperationMode");
}  // namespace ms_oh

class DbMsOhInjection : public LayerRecord<DbBaseInjection> {
public:
    static constexpr std::span<const LayerMember> kMembers = kMsOhInjectionMembers;
    using Field = DbDataValidList<std::uint8_t>;
    using Byte = DbDataValidRange<std::uint8_t>;
    static constexpr int kK1 = 4, kK2 = 5, kZ1S1 = 15;

    explicit DbMsOhInjection(const DbObjectIdentifier& identifier);

    // Every byte and field 0; the injection members keep theirs.
    void SetDefaults() override;

    // A field of the table by name (the compiler checks it).
    Field& SynchStatusMessage() { return Get(ms_oh::kSynchStatusMessage); }
    Field& SsBits() { return Get(ms_oh::kSsBits); }
    Field& ApsSwitchingMode() { return Get(ms_oh::kApsSwitchingMode); }
    // "Invalid value" for a type above 17.
    Byte& OhByte(int type) const { return Members().Keyed<Byte>(LayerMap::Overhead, type, kSource); }

    std::uint8_t GetOhByte(int type);
    // Type 15 first takes the low nibble as the synchronisation status.
    void SetOhByte(int type, std::uint8_t value);
    void SetSynchStatusMessage(std::uint8_t value);
    void SetSsBits(std::uint8_t value);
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
