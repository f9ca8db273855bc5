// The family's rules for layers with no child rule, masked spare bits on
// the transmit side and default types other than the first of each list,
// on a small two-framing layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/common/pdh_injection_defaults.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"

namespace {

inline constexpr double kFramings[] = {0, 1}, kAlarms[] = {0, 1}, kErrors[] = {0, 1};
inline constexpr LayerMember kConfiguration[] = {Set<std::uint8_t>("Framing", {}, 1)};
inline constexpr LayerMember kInjection[] = {Range<std::uint8_t>("SpareBitsX", 0, 15, 15),
                                             Range<std::uint8_t>("SpareBitsXMask", 0, 15, 15)};
// An alarm type no framing offers, and the second error type.
inline constexpr PdhInjectionDefaults kDefaults{.alarm = 2, .manual = 1, .automated = 1};
class Configuration : public PdhRecord<PdhConfiguration, kConfiguration> {
public:
    using PdhRecord::PdhRecord;
};
class Injection : public PdhRecord<PdhInjectionWith<kDefaults>, kInjection> {
public:
    using PdhRecord::PdhRecord;
};
// Both framings offer the same types, so a framing change can alter nothing in the injection but
// the mask.
inline constexpr PdhFramingTypes kTypes[] = {{0, kAlarms, kErrors, kErrors}, {1, kAlarms, kErrors, kErrors}};
// The configuration starts at framing 1, which gives mask 15, the member's own default; framing 0
// cuts it to 1.
inline constexpr PdhMaskValue kMasks[] = {{0, "SpareBitsXMask", 1}, {1, "SpareBitsXMask", 15}};
// With no child rules, the set is filled by the reset alone and no evaluation narrows it later.
inline constexpr PdhConfigurationRows kConfigurationRows{.name = "XConfigurationTx", .reset = kFramings};
inline constexpr PdhInjectionRows kInjectionRows{.name = "XInjection", .types = kTypes, .masks = kMasks};
inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<Configuration>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<Injection>, {},
     MakePdhControlOf<PdhInjectionControl, kInjectionRows>},
};
inline constexpr LayerDescription kLayer{kParts};
class Tx : public PdhApplication<ApfTestApplication> {
public:
    Tx() : PdhApplication(kLayer, ApfIdentifier("E1OhTx", 1)) {}
};

class FamilyRulesTest : public PdhComTest<Tx> {
protected:
    FamilyRulesTest() {
        for (DbObject* record : host.GetInjectionObjects()) record->RegisterOwner(&owner);
        for (DbObject* record : host.GetConfigurationObjects()) record->RegisterOwner(&owner);
    }
    DbDataValidList<std::uint8_t>& Framing() {
        return static_cast<DbDataValidList<std::uint8_t>&>(Member<std::uint8_t>(host.Records().At(0), "Framing"));
    }
    DbBaseInjection& TheInjection() { return static_cast<DbBaseInjection&>(host.Records().At(1)); }
    // As a client's put: validated, stored and sent.
    void PutFraming(std::uint8_t value) {
        Framing().Validate(value);
        Framing().SetValue(value);
        host.Records().At(0).Update();
    }
};

TEST_F(FamilyRulesTest, WithoutChildRulesTheSetIsTheResetsAloneAndEmptyBeforeIt) {
    host.JoinTestStructure(&handler);
    // Forces an evaluation between join and mount. It must not fill the set, which for a layer
    // without child rules happens only at the reset.
    TestParameters().Notify(nullptr, 0x02);
    EXPECT_TRUE(Framing().GetValidValues().empty()) << "joined, not yet mounted";
    host.Mount(kPath, 0);
    EXPECT_EQ(Framing().GetValidValues(), (std::set<std::uint8_t>{0, 1}));
    // The DS3 proof's rules narrow the set to {1, 2} for this same code, 41; here no rule exists
    // to match it, so the set must stay whole.
    PdhChild child(application, owner, 41);
    host.AddChildApplication(&child);
    EXPECT_EQ(Framing().GetValidValues(), (std::set<std::uint8_t>{0, 1})) << "no rule names a child";
    host.RemoveChildApplication(&child);
}

TEST_F(FamilyRulesTest, AMaskTheFramingChangesGoesToTheModuleWithTheInjection) {
    JoinAndMount();
    auto& mask = Member<std::uint8_t>(TheInjection(), "SpareBitsXMask");
    ASSERT_EQ(mask.GetValue(), 15);
    // Discards what joining and mounting sent, so that the count below covers the framing change
    // alone.
    application.platform.Take();
    PutFraming(0);
    EXPECT_EQ(mask.GetValue(), 1);
    EXPECT_EQ(Sent("Injection"), 1) << "the mask alone changed";
    // Repeating framing 0 finds the mask already at 1, so ApplyMasks has no change to report and
    // the injection is not sent.
    PutFraming(0);
    EXPECT_EQ(Sent("Injection"), 0) << "nothing changed";
}

TEST_F(FamilyRulesTest, TheLayersDefaultTypesStandUntilTheControllerCorrectsThem) {
    // This record has no controller, so it shows the constructor's values as stored, including
    // alarm 2, which lies outside both framings' sets.
    Injection fresh(DbObjectIdentifier("E1OhTx", "Injection"));
    EXPECT_EQ(fresh.AlarmType().GetValue(), 2);
    EXPECT_EQ(fresh.ManualErrorType().GetValue(), 1);
    EXPECT_EQ(fresh.AutomatedErrorType().GetValue(), 1);
    // The mount evaluates the host's own record against {0, 1}: alarm 2 falls to 0, while error
    // type 1 is a member and survives.
    JoinAndMount();
    EXPECT_EQ(TheInjection().AlarmType().GetValue(), 0) << "outside its set: the smallest";
    EXPECT_EQ(TheInjection().ManualErrorType().GetValue(), 1) << "in its set: kept";
    // Moves the alarm to a valid value first, so the 2 below can only come from SetDefaults. That
    // call zeroes the types in the base and then stores the layer's own, with no check against the
    // valid set, so 2 stands until the next evaluation.
    TheInjection().AlarmType().Set(1);
    TheInjection().SetDefaults();
    EXPECT_EQ(TheInjection().AlarmType().GetValue(), 2) << "every reset gives them again";
}

}  // namespace
