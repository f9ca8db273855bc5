// The later PDH layers' hardest rows, written as descriptions with no code
// of their own, pass on the family: DS1's rate range by automated error
// type, DS3's framings under a DS1 or E1 child, E4's three-bit spare group.
// (E1's statistics by framing are proved on the E1 layer's own rows.)
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/common/pdh_records.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"

namespace {

using namespace state_codes;

// ---- DS1 injection ----
namespace ds1 {
inline constexpr double kFramings[] = {0, 1, 2};
// The valid set starts empty and the value at 2; the controller's reset then fills the set from
// kFramings.
inline constexpr LayerMember kConfiguration[] = {Set<std::uint8_t>("Framing", {}, 2)};
// A table cannot be a zero-length array, so a single row that no rule refers to fills it.
inline constexpr LayerMember kInjection[] = {Plain<bool>("Unused", 0)};
class Configuration : public PdhRecord<PdhConfiguration, kConfiguration> {
public:
    using PdhRecord::PdhRecord;
};
class Injection : public PdhRecord<PdhInjection, kInjection> {
public:
    using PdhRecord::PdhRecord;
};
inline constexpr double kAis[] = {0}, kAlarms[] = {0, 1, 2}, kFBit[] = {0}, kBoth[] = {0, 1};
// Framing 0 offers alarm 0 and no errors, framing 1 all three alarms but error type 0 alone,
// framing 2 both error types. Only under framing 2, the starting value, can the test select
// automated type 1.
inline constexpr PdhFramingTypes kTypes[] = {{0, kAis, {}, {}}, {1, kAlarms, kFBit, kFBit}, {2, kAlarms, kBoth, kBoth}};
inline constexpr PdhRateRange kRates[] = {{0, 1e-9, 0.01}, {1, 1e-9, 0.00021}};
inline constexpr std::uint8_t kNotContinuous[] = {0};
inline constexpr PdhConfigurationRows kConfigurationRows{.name = "Ds1ConfigurationTx", .reset = kFramings,
                                                         .otherwise = kFramings};
inline constexpr PdhInjectionRows kInjectionRows{
    .name = "Ds1Injection", .types = kTypes, .rates = kRates, .not_continuous = kNotContinuous};
// The order matters: the fact rows and the controllers look for "Framing" in part 0, and the tests
// reach the configuration as Record(0) and the injection as Record(1).
inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<Configuration>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<Injection>, {},
     MakePdhControlOf<PdhInjectionControl, kInjectionRows>},
};
inline constexpr LayerDescription kLayer{kParts};
class Tx : public PdhApplication<ApfTestApplication> {
public:
    Tx() : PdhApplication(kLayer, ApfIdentifier("Ds1OhTx", 6)) {}
};
}  // namespace ds1

// ---- DS3 configuration ----
namespace ds3 {
inline constexpr double kFramings[] = {0, 1, 2}, kFramed[] = {1, 2};
inline constexpr std::uint8_t kTributaries[] = {39, 41};
// Mapping 39 or 41 leaves framings {1, 2}; another code, such as 42, matches no rule and falls to
// `otherwise`, which is {0, 1, 2}.
inline constexpr PdhChildRule kChildren[] = {{kTributaries, kFramed}};
inline constexpr PdhConfigurationRows kConfigurationRows{
    .name = "Ds3ConfigurationTx", .reset = kFramings, .children = kChildren, .otherwise = kFramings};
// The DS1 configuration record serves here too, since only the controller's rows differ. There is
// no injection part, so this host has no Record(1).
inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<ds1::Configuration>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>},
};
inline constexpr LayerDescription kLayer{kParts};
class Tx : public PdhApplication<ApfTestApplication> {
public:
    Tx() : PdhApplication(kLayer, ApfIdentifier("Ds3OhTx", 11)) {}
};
}  // namespace ds3

// ---- E4 injection ----
namespace e4 {
// Three bits hold 0 to 7, and both the value and its mask default to 7, all bits set.
inline constexpr LayerMember kInjection[] = {Range<std::uint8_t>("SpareBitG751", 0, 7, 7),
                                             Range<std::uint8_t>("SpareBitG751Mask", 0, 7, 7)};
class Injection : public PdhRecord<PdhInjection, kInjection> {
public:
    using PdhRecord::PdhRecord;
};
}  // namespace e4

// A described host made, owned, reserved, joined and mounted as the test tree does.
template <class Host>
class ProofTest : public ControllerTest {
protected:
    // Records come before controllers, because each controller is made over a record that must
    // already exist. The mount comes last: it is the reset that fills the valid sets, so a test
    // body starts with an evaluated host.
    ProofTest() {
        application.manager.SetAnswerWait(0);
        host.SetMainApp(&application);
        host.CreateDbObjects();
        host.CreateControllers();
        host.GetAppParam()->RegisterOwner(&owner);
        host.GetAppParam()->SetReserved(true);
        for (const auto* records : {&host.GetInjectionObjects(), &host.GetConfigurationObjects()})
            for (DbObject* record : *records) record->RegisterOwner(&owner);
        host.JoinTestStructure(&handler);
        host.Mount("/Test/", 0);
    }
    // Undoes the constructor in reverse: the controllers hold references to the records, so they
    // have to go first.
    ~ProofTest() override {
        host.LeaveTestStructure();
        host.DestroyControllers();
        host.DestroyDbObjects();
    }
    DbObject& Record(std::size_t part) { return host.Records().At(part); }
    template <class T>
    static DbData<T>& Member(DbObject& record, const char* name) {
        // Neither the name nor the type is checked: `name` must be a member of the record and `T`
        // the type its table row gives, or the behaviour is undefined.
        return static_cast<DbData<T>&>(*record.FindMember(DbDataIdentifier(name)));
    }
    // As a client's put would: validated, stored and sent.
    template <class T>
    static void Put(DbObject& record, const char* name, T value) {
        DbData<T>& member = Member<T>(record, name);
        member.Validate(value);
        member.SetValue(value);
        // The update also makes the controllers that follow this record evaluate, so a test can
        // check their effect as soon as Put returns.
        record.Update();
    }

    Host host;
};

using Ds1ProofTest = ProofTest<ds1::Tx>;

// Checks that selecting an automated type moves the rate range and the state of continuous mode
// with it, then that a framing change narrows the types themselves.
TEST_F(Ds1ProofTest, TheAutomatedTypeGivesTheRateRange) {
    auto& injection = static_cast<DbBaseInjection&>(Record(1));
    // The record starts at type 0, so taking type 1 first makes both passes a real change. Type 0
    // is the one listed in kNotContinuous, hence NA for it and ED for type 1.
    const struct {
        std::uint8_t type;
        double maximum;
        std::uint32_t continuous;
    } rows[] = {{1, 0.00021, ED}, {0, 0.01, NA}};
    for (const auto& row : rows) {
        injection.SetAutomatedErrorType(row.type);
        EXPECT_EQ(injection.AutomatedErrorRate().GetMaximum(), row.maximum) << int(row.type);
        EXPECT_EQ(injection.AutomatedErrorRate().GetMinimum(), 1e-9) << int(row.type);
        EXPECT_EQ(injection.AutomatedErrorContinuousModeStatus().GetState(), row.continuous) << int(row.type);
    }
    // Going from framing 2 to 1 shrinks the automated set from {0, 1} to {0}. The loop left the
    // type at 0, which is still in the set.
    Put<std::uint8_t>(Record(0), "Framing", 1);
    EXPECT_EQ(injection.AutomatedErrorType().GetValidValues(), (std::set<unsigned char>{0})) << "SF: F-bit only";
}

using Ds3ProofTest = ProofTest<ds3::Tx>;

TEST_F(Ds3ProofTest, ADs1OrE1ChildAllowsOnlyTheFramedFramings) {
    auto& framing = static_cast<DbDataValidList<std::uint8_t>&>(Member<std::uint8_t>(Record(0), "Framing"));
    for (std::uint8_t mapping : {39, 41, 42}) {
        // Framing 0 is the value a framed-only set excludes, so the child has to move it. The put
        // is valid on each pass because removing the previous child gave the full set back, though
        // the value itself stayed where the child had moved it.
        Put<std::uint8_t>(Record(0), "Framing", 0);
        PdhChild child(application, owner, mapping);
        host.AddChildApplication(&child);
        const std::set<std::uint8_t> expected = mapping == 42 ? std::set<std::uint8_t>{0, 1, 2} : std::set<std::uint8_t>{1, 2};
        EXPECT_EQ(framing.GetValidValues(), expected) << int(mapping);
        // With mapping 39 or 41 the value 0 leaves the set and becomes 1, the smallest allowed;
        // with 42 it stays 0, which is also the smallest of its set.
        EXPECT_EQ(framing.GetValue(), *expected.begin()) << int(mapping);
        // The child lives on this pass's stack, so the host must let go of it before the scope
        // ends. Removal evaluates at once with no child, which selects `otherwise`.
        host.RemoveChildApplication(&child);
        EXPECT_EQ(framing.GetValidValues(), (std::set<std::uint8_t>{0, 1, 2}));
    }
}

// Needs no host or controller: the injection's constructor already applies the table's defaults,
// unlike the statistics record, which starts its ranges at their minimum.
TEST(E4Proof, AThreeBitSpareGroupRunsFrom0To7AndDefaultsTo7) {
    e4::Injection injection(DbObjectIdentifier("E4OhTx", "Injection"));
    auto& spare = static_cast<DbDataValidRange<std::uint8_t>&>(*injection.FindMember(DbDataIdentifier("SpareBitG751")));
    EXPECT_EQ(spare.GetValue(), 7);
    EXPECT_EQ(spare.GetMaximum(), 7);
    EXPECT_EQ(static_cast<DbData<std::uint8_t>&>(*injection.FindMember(DbDataIdentifier("SpareBitG751Mask"))).GetValue(),
              7);
    EXPECT_EQ(spare.GetMinimum(), 0);
}

}  // namespace
