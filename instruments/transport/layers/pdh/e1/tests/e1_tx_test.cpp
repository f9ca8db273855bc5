/*
 * Drives the E1 transmitter host through its COM interfaces and compares the answers with the
 * database records behind them. A test sets a framing on the configuration, then looks at the
 * injection: the types on offer, the states, the spare-bit masks and the error texts. Apart from
 * the first test and the fresh-record checks, the host is joined and mounted before anything else,
 * since the valid framings exist only after a mount. Update counts hold only from the last Take
 * call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_layer_calls.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;
using V = std::vector<LONG>;

// Looks each interface up anew on every call, so a test sees what is registered at that moment,
// also after a second mount or an unmount.
class E1TxTest : public PdhComTest<TestAppE1TxHost> {
protected:
    CComPtr<IE1ConfigurationTx> Configuration() { return Lookup<IE1ConfigurationTx>("Configuration"); }
    CComPtr<IE1Injection> Injection() { return Lookup<IE1Injection>("Injection"); }
    V Framings() { return pdh_testing::Framings(*Configuration()); }
    LONG Framing() {
        EE1Framing framing{};
        EXPECT_EQ(Configuration()->get_Framing(&framing), S_OK);
        return framing;
    }
    // An ASSERT in a helper leaves only the helper: if put_Framing fails, the failure is recorded
    // but the calling test runs on with the old framing.
    void SetFraming(EE1Framing framing) { ASSERT_EQ(Configuration()->put_Framing(framing), S_OK); }
    V AlarmTypes() { return pdh_testing::AlarmTypes(*Injection()); }
    V ErrorTypes(EErrorGenerationMode mode) { return pdh_testing::ErrorTypes(*Injection(), mode); }
    LONG ErrorType(EErrorGenerationMode mode) {
        EE1ErrorType type{};
        EXPECT_EQ(Injection()->GetErrorType(mode, &type), S_OK);
        return type;
    }
    // A value as a client reads it: through IE1Injection's getter at that DISPID.
    LONG ReadAt(DISPID id) {
        // The variant's lVal is read without a look at its type, so this helper suits only members
        // that are returned as a LONG.
        CComVariant result;
        DISPPARAMS none{};
        EXPECT_EQ(Injection()->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
        return result.lVal;
    }
    // The status is stored before the notification goes out, so whatever reacts to the
    // notification already reads the new value.
    void SetRunning(bool running) {
        TestInjection().RunningStatus().Set(running);
        TestInjection().Notify(nullptr, 0x02);
    }
    // Reads the byte in the record itself, past the COM getter and its mask: a stored 9 shows here
    // as 9 even when the getter gives 1.
    std::uint8_t Stored(const char* member) { return Member<std::uint8_t>(host.GetInjection(), member).GetValue(); }
};

constexpr EErrorGenerationMode kModes[] = {ErrorGenerationModeManual, ErrorGenerationModeAutomated};

// Joins and mounts by hand instead of with JoinAndMount, because the empty set between the two
// steps is part of what is checked. The second mount must put PCM30 back over a framing set in the
// meantime.
TEST_F(E1TxTest, TheFramingsComeOnlyFromEachMountWhichRestoresPcm30) {
    auto& framing = Member<std::uint8_t>(host.GetConfiguration(), "Framing");
    host.JoinTestStructure(&handler);
    TestParameters().Notify(nullptr, 0x02);
    EXPECT_TRUE(static_cast<DbDataValidList<std::uint8_t>&>(framing).GetValidValues().empty())
        << "joined, not mounted: nothing valid yet";
    // With an empty valid set even 1, which the mount makes valid, is refused.
    EXPECT_THROW(framing.Validate(1), ExceptionInvalidArgumentError);
    host.Mount(kPath, 0);
    EXPECT_EQ(Framings(), (V{0, 1, 2, 3, 4}));
    EXPECT_EQ(Framing(), E1FramingPcm30);
    // Moves away from the default, as otherwise the second mount would have nothing to restore.
    SetFraming(E1FramingPcm31Crc4);
    const CComPtr<IE1ConfigurationTx> first = Configuration();
    // Takes away the updates sent so far, so that the count of one below belongs to the second
    // mount alone.
    application.platform.Take();
    host.Mount(kPath, 0);
    EXPECT_EQ(Framing(), E1FramingPcm30);
    EXPECT_EQ(Sent("Configuration"), 1);
    EXPECT_EQ(Configuration().p, first.p) << "the first registration stays";
    CComVariant minimum, maximum;
    ASSERT_EQ(first->GetMemberMinValue(CComBSTR(u"Framing"), &minimum), S_OK);
    ASSERT_EQ(first->GetMemberMaxValue(CComBSTR(u"Framing"), &maximum), S_OK);
    EXPECT_EQ(minimum.lVal, 0);
    EXPECT_EQ(maximum.lVal, 255) << "the byte's bounds, not the set's";
}

// The value is cut to a byte before the set is checked: 259 is 0x103, its low byte is 3, and that
// is PCM31. 5 stays 5 and lies outside 0 to 4. While the test runs, 5 still gives the
// invalid-argument code and only a valid framing gives the read-only one, which shows the order of
// the two checks.
TEST_F(E1TxTest, AFramingOutsideTheSetIsRefusedBeforeTheStateAndTakenByItsLowByte) {
    JoinAndMount();
    EXPECT_EQ(Configuration()->put_Framing(static_cast<EE1Framing>(5)), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    ASSERT_EQ(Configuration()->put_Framing(static_cast<EE1Framing>(259)), S_OK);
    EXPECT_EQ(Framing(), E1FramingPcm31);
    SetRunning(true);
    EXPECT_EQ(Configuration()->put_Framing(E1FramingPcm30), kReadOnly);
    EXPECT_EQ(Error(), "Cannot edit this attribute");
    EXPECT_EQ(Configuration()->put_Framing(static_cast<EE1Framing>(5)), kInvalidArgument) << "the set first";
    EXPECT_EQ(Framing(), E1FramingPcm31);
}

// Walks one host through the framings, so each row starts from what the row before left behind.
// The order of the rows is therefore part of the test.
TEST_F(E1TxTest, EachFramingGivesItsTypesMasksAndSpareBitStates) {
    JoinAndMount();
    struct Row {
        EE1Framing framing;
        V alarms, errors;
        std::uint32_t si, sa, ts16;
        // Expected value of both Sa masks. Unframed appears twice for this reason: after PCM30
        // with CRC-4 it finds 15 and after PCM31 it finds 1, and it must leave each as it was.
        LONG sa_mask;
    };
    // Unframed keeps the masks it finds.
    const Row rows[] = {{E1FramingPcm30Crc4, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}, NA, ED, ED, 15},
                        {E1FramingUnframed, {0}, {}, NA, NA, NA, 15},
                        {E1FramingPcm30, {0, 1, 2, 3, 4, 6}, {2}, ED, ED, ED, 1},
                        {E1FramingPcm31, {0, 1, 2}, {2}, ED, ED, NA, 1},
                        {E1FramingUnframed, {0}, {}, NA, NA, NA, 1},
                        {E1FramingPcm31Crc4, {0, 1, 2, 5}, {0, 1, 2}, NA, ED, NA, 15}};
    DbE1Injection& injection = host.GetInjection();
    for (const Row& row : rows) {
        SetFraming(row.framing);
        EXPECT_EQ(AlarmTypes(), row.alarms) << row.framing;
        for (EErrorGenerationMode mode : kModes) EXPECT_EQ(ErrorTypes(mode), row.errors) << row.framing;
        for (const char* si : {"SpareBitsSi0", "SpareBitsSi1"}) EXPECT_EQ(State(injection, si), row.si) << row.framing;
        for (const char* sa : {"SpareBitsSa4", "SpareBitsSa8"}) EXPECT_EQ(State(injection, sa), row.sa) << row.framing;
        EXPECT_EQ(State(injection, "SpareBitsTs16"), row.ts16) << row.framing;
        for (DISPID mask : {0x41, 0x45}) EXPECT_EQ(ReadAt(mask), row.sa_mask) << row.framing;
        EXPECT_EQ(ReadAt(0x3F), 1) << "the Si masks are the defaults'";
        EXPECT_EQ(ReadAt(0x46), 7) << "the TS16 mask is the defaults'";
        EXPECT_EQ(State(injection, "SpareBitsSa4Mask"), ED) << "no rule for a mask";
    }
    // The last row left PCM31 with CRC-4, whose error types 0, 1 and 2 include FAS, so this call
    // succeeds. The same call after the change to Unframed differs only in the framing.
    EXPECT_EQ(Injection()->SetErrorType(ErrorGenerationModeManual, E1ErrorTypeFas), S_OK);
    SetFraming(E1FramingUnframed);
    EXPECT_EQ(Injection()->SetErrorType(ErrorGenerationModeManual, E1ErrorTypeFas), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value") << "an empty set refuses before the state";
    EXPECT_EQ(State(injection, "ManualErrorType"), NA);
    SetFraming(E1FramingPcm30);
    EXPECT_EQ(State(injection, "ManualErrorType"), ED) << "applicable again once framed";
}

// Starts from choices that PCM31 does not offer, so that the change of framing has to correct each
// of them: the alarm falls back to AIS, both error types to FAS, and the rate and masks follow.
TEST_F(E1TxTest, LeavingPcm30Crc4ForPcm31MovesTheTypesLowersTheRateAndNarrowsTheMasks) {
    JoinAndMount();
    SetFraming(E1FramingPcm30Crc4);
    ASSERT_EQ(Injection()->put_AlarmType(E1AlarmTypeLosCrcMframe), S_OK);
    for (EErrorGenerationMode mode : kModes) ASSERT_EQ(Injection()->SetErrorType(mode, E1ErrorTypeEBit), S_OK);
    // The E-bit type must already be set here, because the limit depends on the type: with FAS the
    // maximum is 0.01 and 0.031 would lie above it.
    ASSERT_EQ(Injection()->put_AutomatedErrorRate(0.031), S_OK) << "E-bit up to 0.031";
    EXPECT_EQ(State(host.GetInjection(), "AutomatedErrorContinuousModeStatus"), ED);
    // Clears the updates caused by the preparation, so that Sent counts only those of the framing
    // change.
    application.platform.Take();
    SetFraming(E1FramingPcm31);
    EE1AlarmType alarm{};
    ASSERT_EQ(Injection()->get_AlarmType(&alarm), S_OK);
    EXPECT_EQ(alarm, E1AlarmTypeAis);
    for (EErrorGenerationMode mode : kModes) EXPECT_EQ(ErrorType(mode), E1ErrorTypeFas);
    DbE1Injection& injection = host.GetInjection();
    EXPECT_EQ(injection.AutomatedErrorRate().GetMaximum(), 0.01);
    double rate = 0;
    ASSERT_EQ(Injection()->get_AutomatedErrorRate(&rate), S_OK);
    EXPECT_EQ(rate, 0.01) << "clamped";
    EXPECT_EQ(ReadAt(0x41), 1);
    EXPECT_EQ(State(injection, "SpareBitsSi0"), ED);
    EXPECT_EQ(State(injection, "SpareBitsSi1"), ED);
    EXPECT_EQ(State(injection, "SpareBitsTs16"), NA);
    EXPECT_EQ(State(injection, "AutomatedErrorContinuousModeStatus"), NA) << "FAS";
    EXPECT_EQ(Sent("Injection"), 1) << "the types and masks in one update";
}

// Shows that a mask acts on reading and not on writing. 9 is binary 1001: under mask 15 it reads
// as 9, under PCM30's mask 1 it reads as 1, and the record keeps 9 throughout.
TEST_F(E1TxTest, SpareBitsAreStoredWholeReadThroughTheMaskAndCheckedForRangeFirst) {
    JoinAndMount();
    SetFraming(E1FramingPcm30Crc4);
    ASSERT_EQ(Injection()->put_SpareBitSa5(9), S_OK);
    LONG value = -1;
    ASSERT_EQ(Injection()->get_SpareBitSa5(&value), S_OK);
    EXPECT_EQ(value, 9);
    SetFraming(E1FramingPcm30);
    ASSERT_EQ(Injection()->get_SpareBitSa5(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(Stored("SpareBitsSa5"), 9) << "every bit written stays";
    // 5 is binary 0101. It is accepted although the mask is 1, since the range check uses the full
    // 0 to 15 of an Sa bit, and it reads back as 5 & 1 = 1.
    ASSERT_EQ(Injection()->put_SpareBitSa4(5), S_OK);
    ASSERT_EQ(Injection()->get_SpareBitSa4(&value), S_OK);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(Injection()->get_SpareBitSa4Mask(&value), S_OK);
    EXPECT_EQ(value, 1) << "the mask alone";

    // The first three lie one above the top of their range (1 for Si, 15 for Sa, 7 for TS16), the
    // last one below zero.
    const struct {
        HRESULT (IE1Injection::*put)(LONG);
        LONG value;
    } out_of_range[] = {{&IE1Injection::put_SpareBitSi0, 2},
                        {&IE1Injection::put_SpareBitSa4, 16},
                        {&IE1Injection::put_SpareBitTs16, 8},
                        {&IE1Injection::put_SpareBitSi1, -1}};
    CComPtr<IE1Injection> injection = Injection();
    for (const auto& bad : out_of_range) {
        EXPECT_EQ((injection.p->*bad.put)(bad.value), kInvalidArgument) << bad.value;
        EXPECT_EQ(Error(), "Invalid spare bit");
    }
    // A refused write leaves the record alone: Si0 still has its default 1 and Sa4 the 5 written
    // above.
    EXPECT_EQ(Stored("SpareBitsSi0"), 1);
    EXPECT_EQ(Stored("SpareBitsSa4"), 5);
    // PCM31 makes the TS16 bits not applicable. The two writes then tell the checks apart: 8 fails
    // on range first, while 1 passes the range and fails on the state. Neither reaches the record,
    // which keeps 7.
    SetFraming(E1FramingPcm31);
    EXPECT_EQ(injection->put_SpareBitTs16(8), kInvalidArgument) << "unapplicable, out of range";
    EXPECT_EQ(Error(), "Invalid spare bit");
    EXPECT_EQ(injection->put_SpareBitTs16(1), kReadOnly) << "unapplicable, in range";
    EXPECT_EQ(Error(), "Cannot edit this attribute");
    EXPECT_EQ(Stored("SpareBitsTs16"), 7);
}

// Looks first at a record that belongs to no host, then at a mount during which the injection is
// not editable. In that case the defaults are restored but the framing's rules do not follow, so
// the masks end at 15 and not at PCM30's 1.
TEST_F(E1TxTest, ANewInjectionHoldsItsDefaultsAndAResetWhileNotEditableLeavesTheMasksAtThem) {
    DbE1Injection fresh(DbObjectIdentifier("E1OhTx", "Injection"));
    EXPECT_EQ(fresh.AlarmType().GetValue(), E1AlarmTypeAis);
    EXPECT_EQ(fresh.ManualErrorType().GetValue(), E1ErrorTypeCrc4);
    EXPECT_EQ(fresh.AutomatedErrorType().GetValue(), E1ErrorTypeCrc4);
    // A default value can stand without a valid set: the alarm is already AIS while no alarm type
    // is valid yet.
    EXPECT_TRUE(fresh.AlarmType().GetValidValues().empty());
    const std::pair<const char*, int> defaults[] = {{"SpareBitsSi0", 1},  {"SpareBitsSi0Mask", 1},
                                                    {"SpareBitsSa4", 15}, {"SpareBitsSa8Mask", 15},
                                                    {"SpareBitsTs16", 7}, {"SpareBitsTs16Mask", 7}};
    for (const auto& [member, value] : defaults) EXPECT_EQ(Member<std::uint8_t>(fresh, member).GetValue(), value);

    JoinAndMount();
    ASSERT_EQ(ReadAt(0x41), 1) << "PCM30";
    // Taking the reservation away is what makes the injection not applicable. It has to happen
    // before the second mount, or the rules would narrow the masks again.
    host.GetAppParam()->SetReserved(false);
    host.GetAppParam()->Notify(nullptr, 0x02);
    ASSERT_EQ(host.GetInjection().GetState(), NA);
    host.Mount(kPath, 0);
    EXPECT_EQ(Stored("SpareBitsSa4Mask"), 15);
    EXPECT_EQ(Stored("SpareBitsSa8Mask"), 15);
    // CRC-4 is not among PCM30's error types, which are {2}, so its survival proves that the type
    // was not adjusted either.
    EXPECT_EQ(host.GetInjection().ManualErrorType().GetValue(), E1ErrorTypeCrc4) << "no rule ran";
}

TEST_F(E1TxTest, ModesOutsideManualAndAutomatedAreRefusedAndTheListStaysNull) {
    JoinAndMount();
    EE1ErrorType type{};
    EXPECT_EQ(Injection()->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), kInvalidArgument);
    EXPECT_EQ(Error(), "Unknown error injection mode");
    // Starts as a non-null dummy, so that the null check below proves the failing call itself
    // cleared the pointer. The dummy must never be dereferenced.
    IErrorTypeList* list = reinterpret_cast<IErrorTypeList*>(1);
    EXPECT_EQ(Injection()->GetAvailableErrorTypes(static_cast<EErrorGenerationMode>(2), &list), kInvalidArgument);
    EXPECT_EQ(Error(), "Unknown error injection mode");
    EXPECT_EQ(list, nullptr);
}

// The sixteen are eight spare bits, namely Si0, Si1, Sa4 to Sa8 and TS16, each with its mask.
TEST_F(E1TxTest, ItsMembersAndInterfacesAreTheLayersOwn) {
    JoinAndMount();
    const std::vector<std::string> names = MemberNames(Injection());
    EXPECT_EQ(names.size(), 25u) << "nine of the base and sixteen spare bits";
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).count("SpareBitsTs16Mask"), 1u);
    CComPtr<IBaseInjection> base;
    // The interface is written straight into the smart pointer, which then owns the reference and
    // releases it.
    EXPECT_EQ(Injection()->QueryInterface(IBaseInjection::iid, reinterpret_cast<void**>(&base.p)), S_OK);
    host.Unmount();
    EXPECT_FALSE(Configuration());
    EXPECT_FALSE(Injection());
}

}  // namespace
