#pragma once
// What both directions' member injection records are: the member's own
// sequence indicator (SQ), 0 to 63, the SQ applied in its path and whether
// the group holds it valid, and the member alarm to inject. A direction
// names its own SQ member. The record knows its group's injection record,
// which its controller and COM object ask.
#include <cstdint>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

class DbAppParamBase;
class DbTestState;
class DbVcgGroupInjection;

class DbVcgMemberSequence : public LayerRecord<DbBaseInjection> {
public:
    // Rows 0 to 2: the SQ, the applied SQ, the valid flag.
    DbVcgMemberSequence(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier);

    // The base's, then the table's, and the first alarm type.
    void SetDefaults() override;

    DbDataValidRange<std::uint32_t>& Sequence() const { return Get(LayerHandle<DbDataValidRange<std::uint32_t>>{0}); }
    DbData<std::uint32_t>& Applied() const { return Get(LayerHandle<DbData<std::uint32_t>>{1}); }
    DbData<bool>& Valid() const { return Get(LayerHandle<DbData<bool>>{2}); }

    std::uint32_t GetSequenceIndicator();
    std::uint32_t GetAppliedSequenceIndicator();
    bool GetValidSqStatus();
    // Validated (0 to 63, editable), set and sent.
    void SetSequenceIndicator(std::uint32_t value);

    // The group's injection record and the member's parameters, given by
    // the host when it makes the record; the test's state, given at each
    // join and kept after it leaves, null before the first.
    void SetGroup(DbVcgGroupInjection* group, DbAppParamBase* parameters) {
        group_ = group;
        parameters_ = parameters;
    }
    void SetTestState(DbTestState* state) { test_state_ = state; }
    DbVcgGroupInjection* GetGroup() const { return group_; }
    DbAppParamBase* GetParameters() const { return parameters_; }
    DbTestState* GetTestState() const { return test_state_; }

private:
    DbVcgGroupInjection* group_ = nullptr;
    DbAppParamBase* parameters_ = nullptr;
    DbTestState* test_state_ = nullptr;
};

// The rows of one direction, its own SQ named `sequence`.
#define QUOR_VCG_MEMBER_SEQUENCE_ROWS(sequence)                                                                \
    Range<std::uint32_t>(sequence, 0, 63, 0), Plain<std::uint32_t>("AppliedSequenceIndicator"),                \
        Plain<bool>("ValidSqStatus")

inline constexpr LayerMember kVcgMemberInjectionMembers[] = {QUOR_VCG_MEMBER_SEQUENCE_ROWS("SequenceIndicator")};
inline constexpr LayerMember kVcgMemberInjectionRxMembers[] = {
    QUOR_VCG_MEMBER_SEQUENCE_ROWS("ExpectedSequenceIndicator")};
static_assert(CheckLayerMembers(kVcgMemberInjectionMembers) && CheckLayerMembers(kVcgMemberInjectionRxMembers));
static_assert(LayerRowOf(kVcgMemberInjectionMembers, "ValidSqStatus") == 2);

// The transmit member's "VcatInjection".
class DbVcgMemberInjection : public DbVcgMemberSequence {
public:
    static constexpr std::span<const LayerMember> kMembers = kVcgMemberInjectionMembers;
    explicit DbVcgMemberInjection(const DbObjectIdentifier& identifier) : DbVcgMemberSequence(kMembers, identifier) {}
};

// The receive member's "VcatInjection": its SQ is the one it expects.
class DbVcgMemberInjectionRx : public DbVcgMemberSequence {
public:
    static constexpr std::span<const LayerMember> kMembers = kVcgMemberInjectionRxMembers;
    explicit DbVcgMemberInjectionRx(const DbObjectIdentifier& identifier)
        : DbVcgMemberSequence(kMembers, identifier) {}
};
