/*
 * Runs the GFP global receiver and transmitter through their COM interfaces and checks the results
 * against the records and the messages sent. The receiver tests cover registration, the offered
 * identifiers, snapshots of the statistics and the states of the header fields; the transmitter
 * tests cover error injection and the copying of a coupled twin's configuration. Test mode, test
 * state and records are changed directly to drive the controllers. Tests that count messages first
 * empty the recording platform, so that earlier sends do not count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/tests/gfp_fixture.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;

// The order matches the frame numbers of GetOhStatistic, so the first key belongs to frame 0.
const char* const kOverheadKeys[] = {"OhStatistic[@frame='data']", "OhStatistic[@frame='mgt']",
                                     "OhStatistic[@frame='reserved']"};

class GfpRxTest : public GfpComTest<TestAppGfpGlobalRxHost> {
protected:
    CComPtr<IGfpConfigurationRx> Configuration() { return Find<IGfpConfigurationRx>("Configuration"); }
    CComPtr<IGfpStatisticRx> Statistic() { return Find<IGfpStatisticRx>("Statistic"); }
    std::vector<LONG> CdfUpis() {
        CComPtr<IGfpCdfUpiList> list;
        EXPECT_EQ(Configuration()->GetAvailableCdfUpis(&list.p), S_OK);
        return Values(list.p);
    }
};

class GfpTxTest : public GfpComTest<TestAppGfpGlobalTxHost> {
protected:
    CComPtr<IGfpInjection> Injection() { return Find<IGfpInjection>("Injection"); }
    // The rate starts at -1, which no valid setting gives, so a read that fails to write it cannot
    // pass for a real rate.
    double Rate() {
        double rate = -1;
        EXPECT_EQ(Injection()->get_AutomatedErrorRate(&rate), S_OK);
        return rate;
    }
};

// Mounting a second time works only if the unmount freed every key. The test then keeps COM
// references beyond the host's teardown to see how they answer without their records.
TEST_F(GfpRxTest, MountEntersEachRecordUnderItsOwnKeyOnceAndTeardownUnbindsThem) {
    JoinAndMount();
    host.Unmount();
    host.Mount(kPath, 0);
    // These raw pointers hold no reference of their own, so they are of use only while the mounted
    // objects remain registered.
    std::vector<IDispatch*> objects;
    for (const char* key : {"Configuration", "Statistic"}) objects.push_back(Find<IDispatch>(key).p);
    for (const char* key : kOverheadKeys) objects.push_back(Find<IDispatch>(key).p);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        ASSERT_NE(objects[i], nullptr) << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(objects[i], objects[j]) << i << " " << j;
    }
    // Four statistic objects are one for the counters and three for the header fields. The data
    // frame's comes second because the parts are listed in table order.
    EXPECT_EQ(host.GetStatisticObjects().size(), 4u);
    EXPECT_EQ(host.GetStatisticObjects()[1], &host.GetOhStatistic(0));
    EXPECT_EQ(host.GetCoupledObjects().size(), 1u);
    EXPECT_EQ(interfaces.AddInterface(kPath + "Statistic", objects[1]), E_FAIL) << "one registration per key";

    CComPtr<IGfpConfigurationRx> configuration = Configuration();
    CComPtr<IGfpOhStatisticRx> overhead = Find<IGfpOhStatisticRx>(kOverheadKeys[0]);
    host.Unmount();
    CComPtr<IDispatch> gone;
    interfaces.GetInterface(kPath + "Configuration", &gone.p);
    EXPECT_FALSE(gone);
    host.LeaveTestStructure();
    TearDownHost();
    EGfpCdfUpi upi{};
    LONG field = 0;
    // The COM objects outlive their records while a client holds them, so after teardown each call
    // must return an error rather than reach a record.
    EXPECT_EQ(configuration->get_CdfUpi(&upi), E_POINTER);
    EXPECT_EQ(configuration->put_CdfUpi(GfpCdfUpiFEthernet), E_POINTER);
    EXPECT_EQ(overhead->get_Pli(&field), E_POINTER);
}

TEST_F(GfpRxTest, MountOffersEthernetAndBothModesWhoseListsAreOneBased) {
    CComPtr<IGfpCdfUpiList> none;
    JoinAndMount();
    EXPECT_EQ(CdfUpis(), (std::vector<LONG>{0}));
    CComPtr<IGfpExiList> modes;
    ASSERT_EQ(Configuration()->GetAvailableExtensionModes(&modes.p), S_OK);
    EXPECT_EQ(Values(modes.p), (std::vector<LONG>{0, 1}));
    LONG item = -1;
    // Position 0 is refused as an argument, while 3 is a possible position that lies past the two
    // entries, hence the different codes.
    EXPECT_EQ(modes->get_Item(0, &item), E_INVALIDARG);
    EXPECT_EQ(modes->get_Item(3, &item), E_FAIL);
    EXPECT_EQ(Configuration()->GetAvailableCdfUpis(nullptr), E_POINTER);
    EXPECT_EQ(host.GetConfiguration().GetState(), ED);
}

// Attaching a client shrinks the list to Ethernet alone. The identifier chosen before is no longer
// in it, so the controller moves it to the remaining entry and sends it once. Detaching brings
// back all 11 entries.
TEST_F(GfpRxTest, ThroughModeOffersEveryIdentifierUntilAClientLayerIsAttached) {
    TestParameters().SetTestMode(TestModeThroughMode);
    JoinAndMount();
    EXPECT_EQ(CdfUpis(), (std::vector<LONG>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(Configuration()->put_CdfUpi(GfpCdfUpiTGigabitEthernet), S_OK);
    application.platform.Take();
    host.SetClientAttached(true);
    EXPECT_EQ(CdfUpis(), (std::vector<LONG>{0}));
    EGfpCdfUpi upi = GfpCdfUpiTEscon;
    ASSERT_EQ(Configuration()->get_CdfUpi(&upi), S_OK);
    EXPECT_EQ(upi, GfpCdfUpiFEthernet);
    EXPECT_EQ(SentTo(application.platform, ""), 1) << "the moved identifier is sent";
    host.SetClientAttached(false);
    EXPECT_EQ(CdfUpis().size(), 11u);
}

TEST_F(GfpRxTest, PutsKeepTheLowByteAndTheIdentifierIsEditableInTheTestTreeStateAlone) {
    JoinAndMount();
    // 256 keeps only its low byte, 0, which is the Ethernet identifier and so is accepted. The
    // next put stays within a byte but names an identifier that is not offered in this mode.
    EXPECT_EQ(Configuration()->put_CdfUpi(static_cast<EGfpCdfUpi>(256)), S_OK);
    EXPECT_EQ(Configuration()->put_CdfUpi(GfpCdfUpiFPpp), kInvalidArgument);
    EXPECT_NE(ErrorText().find("Invalid value"), std::string::npos);
    SetTestState(TestStateNotMounted);
    EXPECT_EQ(State(host.GetConfiguration(), "CdfUpi"), RO);
    EXPECT_EQ(Configuration()->put_CdfUpi(GfpCdfUpiFEthernet), kReadOnly);
    EXPECT_NE(ErrorText().find("Cannot edit this attribute"), std::string::npos);
    // Only the identifier is locked by the test state; the extension mode still accepts a put.
    EXPECT_EQ(Configuration()->put_ExtensionMode(GfpExiLinear), S_OK);
    EGfpExi mode{};
    ASSERT_EQ(Configuration()->get_ExtensionMode(&mode), S_OK);
    EXPECT_EQ(mode, GfpExiLinear);
    SetTestState(TestStateTestTree);
    EXPECT_EQ(State(host.GetConfiguration(), "CdfUpi"), ED);
}

TEST(GfpConfigurationCodes, EachIdentifierHasItsG7041CodeAndOthersNone) {
    DbGfpGlobalConfigurationRx configuration(DbObjectIdentifier("GfpRx", "Configuration"));
    // The identifier is not the code less a constant: 5 gives 0x06 but 6 gives 0x08, as 0x07 is
    // passed over. The values just past the list and at the end of the byte give 0.
    const std::pair<int, int> codes[] = {{0, 0x01}, {5, 0x06}, {6, 0x08}, {10, 0x0C}, {11, 0}, {255, 0}};
    for (const auto& [upi, code] : codes) {
        configuration.CdfUpi().Set(static_cast<std::uint8_t>(upi));
        EXPECT_EQ(configuration.GetCdfUpiCode(), code) << upi;
    }
}

// A receive COM object is made around a transmit record. Making it and asking for its interface
// both succeed, and the mismatch shows only when a call needs the record, as E_POINTER.
TEST_F(GfpRxTest, ARecordOfTheOtherDirectionIsRefused) {
    TestAppGfpGlobalTxHost tx;
    tx.SetMainApp(&application);
    tx.CreateDbObjects();
    CComPtr<IDispatch> made = MakeLayerComOf<quor::transport::ComGfpConfigurationRx>(tx.GetConfiguration()).object;
    CComQIPtr<IGfpConfigurationRx> wrong(made);
    ASSERT_TRUE(wrong);
    EGfpCdfUpi upi{};
    EXPECT_EQ(wrong->get_CdfUpi(&upi), E_POINTER);
    EXPECT_EQ(wrong->put_ExtensionMode(GfpExiNull), E_POINTER);
    tx.DestroyDbObjects();
}

TEST_F(GfpRxTest, CountersErrorsAndTheAlarmAreSnapshotsByKey) {
    JoinAndMount();
    DbGfpGlobalStatisticRx& statistic = host.GetStatistic();
    statistic.FindCounter(GfpCounterTypeRxDiscardedFrame)->SetValue(CounterContainer(7));
    CComPtr<ICounter> counter;
    ASSERT_EQ(Statistic()->GetCounter(GfpCounterTypeRxDiscardedFrame, &counter.p), S_OK);
    // The record is changed after the counter was fetched; the fetched object must still report 7,
    // as it holds a copy and not a view of the record.
    statistic.FindCounter(GfpCounterTypeRxDiscardedFrame)->SetValue(CounterContainer(9));
    VARIANT total{};
    ASSERT_EQ(counter->get_TotalCount(&total), S_OK);
    // The total travels in the 64-bit integer of a currency variant and is read without the usual
    // scaling by 10,000, so 7 means seven frames.
    EXPECT_EQ(total.vt, VT_CY);
    EXPECT_EQ(total.cyVal.int64, 7) << "an earlier item keeps its value";

    AlarmContainer lfd;
    lfd.Set(AlarmStatePresent, AlarmStatePresent, 3);
    static_cast<DbData<AlarmContainer>*>(statistic.FindMember(DbDataIdentifier("AlarmLfd")))->SetValue(lfd);
    CComPtr<IAlarm> alarm;
    ASSERT_EQ(Statistic()->GetAlarm(static_cast<EGfpAlarmTypeRx>(3), &alarm.p), S_OK);
    LONG seconds = 0;
    alarm->get_AlarmedSeconds(&seconds);
    EXPECT_EQ(seconds, 3) << "LFD whatever the type";
    CComPtr<IError> fcs;
    EXPECT_EQ(Statistic()->GetError(GfpErrorTypeRxFcs, &fcs.p), S_OK);
    EXPECT_TRUE(statistic.FindMember(DbDataIdentifier("ErrorPFcs")));

    // 256 would turn into 0 if it were cut to a byte as the configuration's puts are, so its
    // refusal shows that the whole key is checked.
    for (LONG key : {-1L, 16L, 256L}) {
        // The pointer starts as a non-null dummy, so the null found afterwards proves that the
        // failing call cleared it.
        ICounter* none = reinterpret_cast<ICounter*>(1);
        EXPECT_EQ(Statistic()->GetCounter(static_cast<EGfpCounterTypeRx>(key), &none), E_INVALIDARG) << key;
        EXPECT_EQ(none, nullptr) << key;
    }
    IError* no_error = nullptr;
    EXPECT_EQ(Statistic()->GetError(static_cast<EGfpErrorTypeRx>(5), &no_error), E_INVALIDARG);
    EXPECT_EQ(no_error, nullptr);
    EXPECT_EQ(Statistic()->GetCounter(GfpCounterTypeRxTotalFrame, nullptr), E_POINTER);
}

// The basic header fields depend only on whether the frame is valid. The channel, spare and
// extension check fields also need an extension identifier of 1.
TEST_F(GfpRxTest, HeaderFieldsAreMeaningfulWhileAValidFrameCarriesThem) {
    JoinAndMount();
    DbGfpGlobalOhStatisticRx& data = host.GetOhStatistic(0);
    auto& valid = static_cast<DbData<bool>&>(*data.FindMember(DbDataIdentifier("OhFrameValid")));
    auto& exi = static_cast<DbDataValidRange<std::uint8_t>&>(*data.FindMember(DbDataIdentifier("OhExi")));
    EXPECT_EQ(exi.GetMaximum(), 15);
    static_cast<DbData<bool>&>(*data.FindMember(DbDataIdentifier("ValidityFlag"))).Set(true);
    struct Row {
        bool valid;
        std::uint8_t exi;
        std::uint32_t header, extension;
    };
    // Invalid frames are tried with both identifiers, and the last row returns to a valid extended
    // frame to show that the fields come back after being pending.
    const Row rows[] = {{true, 0, RO, PE}, {true, 1, RO, RO}, {false, 1, PE, PE}, {false, 0, PE, PE}, {true, 1, RO, RO}};
    for (const Row& row : rows) {
        valid.Set(row.valid);
        exi.Set(row.exi);
        // Notifying once, after both values are set, lets the rules judge the new pair together.
        data.Notify(nullptr, 0x01);
        ASSERT_EQ(data.GetState(), RO);
        for (const char* member : {"OhPli", "OhCHec", "OhPti", "OhPfi", "OhExi", "OhUpi", "OhTHec"})
            EXPECT_EQ(State(data, member), row.header) << member << " " << row.valid << int(row.exi);
        for (const char* member : {"OhCid", "OhSpare", "OhEHec"})
            EXPECT_EQ(State(data, member), row.extension) << member << " " << row.valid << int(row.exi);
    }
    // The largest 16-bit length must come out as 65535 and not turn negative on its way into a
    // signed LONG.
    static_cast<DbData<std::uint16_t>&>(*data.FindMember(DbDataIdentifier("OhPli"))).Set(0xFFFF);
    LONG pli = 0;
    ASSERT_EQ(Find<IGfpOhStatisticRx>(kOverheadKeys[0])->get_Pli(&pli), S_OK);
    EXPECT_EQ(pli, 65535);
}

// The uncorrectable type caps the rate at 0.01 and the correctable one at 0.1. Lowering the cap
// pulls the rate down with it, while raising it again leaves the rate at 0.01.
TEST_F(GfpTxTest, TheRateCeilingFollowsTheAutomatedErrorType) {
    JoinAndMount();
    EXPECT_EQ(Rate(), 0.1);
    application.platform.Take();
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, GfpErrorTypeTxCHecUncorrectable), S_OK);
    EXPECT_EQ(Rate(), 0.01);
    EXPECT_EQ(application.platform.Take().size(), 2u) << "the type, then the rate moved onto its ceiling";
    EXPECT_EQ(Injection()->put_AutomatedErrorRate(0.05), kInvalidArgument);
    EXPECT_NE(ErrorText().find("Invalid automated error rate"), std::string::npos);
    // These two puts close in on the lower limit, which lies above 9.8e-6 and no higher than
    // 9.9e-6.
    EXPECT_EQ(Injection()->put_AutomatedErrorRate(9.8e-6), kInvalidArgument);
    EXPECT_EQ(Injection()->put_AutomatedErrorRate(9.9e-6), S_OK);
    ASSERT_EQ(Injection()->put_AutomatedErrorRate(0.01), S_OK);
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, GfpErrorTypeTxCHecCorrectable), S_OK);
    EXPECT_EQ(host.GetInjection().AutomatedErrorRate().GetMaximum(), 0.1);
    EXPECT_EQ(Rate(), 0.01);
}

// A mode that is neither manual nor automated is not an error: the list is empty, a read gives 0
// and a set is ignored, each with S_OK.
TEST_F(GfpTxTest, ErrorTypesByModeAndTheReservedPliFrame) {
    JoinAndMount();
    CComPtr<IErrorTypeList> types;
    ASSERT_EQ(Injection()->GetAvailableErrorTypes(ErrorGenerationModeManual, &types.p), S_OK);
    EXPECT_EQ(Values(types.p), (std::vector<LONG>{0, 1}));
    CComPtr<IErrorTypeList> none;
    ASSERT_EQ(Injection()->GetAvailableErrorTypes(static_cast<EErrorGenerationMode>(2), &none.p), S_OK);
    EXPECT_TRUE(Values(none.p).empty());
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeManual, GfpErrorTypeTxCHecUncorrectable), S_OK);
    // Starts as the uncorrectable type, so that reading back 0 shows the call wrote the result.
    EGfpErrorTypeTx type = GfpErrorTypeTxCHecUncorrectable;
    EXPECT_EQ(Injection()->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), S_OK);
    EXPECT_EQ(type, GfpErrorTypeTxCHecCorrectable) << "another mode reads 0";
    EXPECT_EQ(Injection()->SetErrorType(static_cast<EErrorGenerationMode>(2), GfpErrorTypeTxCHecCorrectable), S_OK);
    EXPECT_EQ(host.GetInjection().ManualErrorType().GetValue(), 1) << "another mode sets nothing";

    EXPECT_EQ(Injection()->put_ReservedPliType(static_cast<EGfpReservedPli>(3)), kInvalidArgument);
    EXPECT_NE(ErrorText().find("Invalid value"), std::string::npos);
    ASSERT_EQ(Injection()->put_ReservedPliType(EGfpReservedPli3), S_OK);
    application.platform.Take();
    EXPECT_EQ(Injection()->SendReservedPli(), S_OK);
    const std::vector<std::string> sent = application.platform.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(0, 3), "CA ");
    EXPECT_EQ(sent[0].substr(sent[0].size() - 2), "65") << "event 101";
}

// Coupling is set up before either layer joins. One change on the receiver must give exactly two
// messages; a copy echoed back to its source would raise that count.
TEST_F(GfpTxTest, TheTwinsConfigurationIsCopiedOnceAndOnlyWhileCoupled) {
    TestAppGfpGlobalRxHost rx;
    rx.SetMainApp(&application);
    rx.CreateDbObjects();
    rx.CreateComObjects();
    rx.CreateControllers();
    rx.GetAppParam()->RegisterOwner(&owner);
    host.GetAppParam()->SetCoupled(true);
    host.SetCoupledApplication(&rx);
    JoinAndMount();
    rx.JoinTestStructure(&handler);
    rx.Mount("T/", 0);
    application.platform.Take();
    rx.GetConfiguration().ExtensionMode().Set(1);
    rx.GetConfiguration().Update();
    EXPECT_EQ(host.GetConfiguration().ExtensionMode().GetValue(), 1);
    EXPECT_EQ(SentTo(application.platform, ""), 2) << "the twin's send and one copy";
    // Only the flag is cleared here, while the twin is still linked, so it is the flag that stops
    // the copying. The transmitter keeps 1 when the receiver goes back to 0.
    host.GetAppParam()->SetCoupled(false);
    rx.GetConfiguration().ExtensionMode().Set(0);
    rx.GetConfiguration().Update();
    EXPECT_EQ(host.GetConfiguration().ExtensionMode().GetValue(), 1);
    // The receiver is local to this test and the host outlives it, so the link is cut before the
    // receiver is taken down in the reverse order of its creation.
    host.ClearCoupledApplication();
    rx.LeaveTestStructure();
    rx.DestroyControllers();
    rx.DestroyComObjects();
    rx.DestroyDbObjects();
}

}  // namespace
