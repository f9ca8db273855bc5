#pragma once
// The receive group's injection: the LOA threshold of the differential
// delay, the reference member chosen by hand or automatically, the result
// of the last apply or synchronize and the renumber, apply and synchronize
// events, over its members' expected sequence indicators.
#include <string>

#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_group_injection.h"

inline constexpr LayerMember kVcgInjectionRxMembers[] = {
    Range<std::uint32_t>("LoaThreshold", 125, 255500, 100000),
    Kept(Text("ManualDiffDelayReferenceMember", "")),
    Kept(Text("ManualDiffDelayReferenceMemberTestAppId", "")),
    Plain<bool>("AutomaticDiffDelayReferenceMemberStatus", 1),
    Plain<bool>("InvalidSqStatus"),
    Event("RenumberExpectedSequenceIndicators", DbVcgGroupInjection::kRenumberEvent),
    Event("ApplyNewExpectedSequenceIndicators", DbVcgGroupInjection::kApplyEvent),
    Event("SynchronizeExpectedWithAcceptedSequenceIndicators", 102),
};
static_assert(CheckLayerMembers(kVcgInjectionRxMembers));

class DbVcgInjectionRx : public DbVcgGroupInjection {
public:
    static constexpr std::span<const LayerMember> kMembers = kVcgInjectionRxMembers;
    static constexpr std::uint8_t kSynchronizeEvent = 102;
    static constexpr VcgDirectionNames kNames{"ExpectedSequenceIndicator", "RenumberExpectedSequenceIndicators",
                                              "ApplyNewExpectedSequenceIndicators",
                                              "There are invalid expected SQ indicators.",
                                              "SCtrlVcgInjectionRx: Apply new expected SQ failed"};

    explicit DbVcgInjectionRx(const DbObjectIdentifier& identifier);
    // The threshold and the selection; the names and the base members stay.
    void SetDefaults() override { ResetDescribed(); }

    DbDataValidRange<std::uint32_t>& LoaThreshold() const;
    DbData<StringContainer>& ManualReference() const;
    DbData<StringContainer>& ManualReferenceTestAppId() const;
    DbData<bool>& AutomaticReference() const;

    std::uint32_t GetLoaThreshold();
    std::string GetManualDiffDelayReferenceMember();
    bool GetAutomaticDiffDelayReferenceMemberStatus();
    void SetLoaThreshold(std::uint32_t threshold);
    void SetAutomaticDiffDelayReferenceMemberStatus(bool automatic);
    // The name, then the identifier of that member's application (plain),
    // then sent; the name need be no member.
    void SetManualDiffDelayReferenceMember(const std::string& name);

    // The member's record goes; when it was the manual reference, the
    // selection turns automatic.
    void RemoveMember(const std::string& name) override;
    void ClearMembers() override;

    // False on an empty table; the controller takes the accepted values.
    bool SynchronizeExpectedWithAcceptedSequenceIndicators();
    void HandleSynchronize();
    // The identifier of the named member's application, or empty.
    std::string TestAppIdOf(const std::string& name) const;

private:
    // Turned automatic with a plain set and one update: the switch follows
    // a member that left, so no client's write is being checked.
    void SelectAutomatically();
};
