// The E1 and DS1 layers over the module link: short, long and garbled
// statistics bodies from the module are refused whole with a trace, and a
// whole one is applied; a put the module never acknowledges.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/state/tests/controller_fixture.h"
#include "instruments/transport/framework/com/com_interface_manager.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_layer_calls.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"
#include "platform/com/tests/error_seen.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/debug_output.h"

namespace {

class PdhModuleLinkTest : public ControllerTest {
protected:
    PdhModuleLinkTest() : ControllerTest(true) {
        application.SetInterfaceManager(&interfaces);
        for (ApfTestApplication* layer : Layers()) {
            pdh_testing::Build(*layer, application, owner);
            layer->JoinTestStructure(&handler);
        }
        e1.Mount("/Test/Rx/Tu12/E1/", 0);
        ds1.Mount("/Test/Rx/Tu11/Ds1/", 0);
        e1_tx.Mount(kTxPath, 0);
    }
    ~PdhModuleLinkTest() override {
        e1.ClearCoupledApplication();
        for (ApfTestApplication* layer : Layers()) pdh_testing::Release(*layer);
    }
    std::vector<ApfTestApplication*> Layers() { return {&e1, &ds1, &e1_tx}; }
    static std::vector<std::uint8_t> Body(DbObject& record) {
        std::vector<char> buffer(4096);
        DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        record.Serialize(body);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
        return {bytes, bytes + body.GetSize()};
    }
    std::uint32_t Applied(DbObject& record) {
        DbAccessKey key(&application.manager);
        return record.GetStats().Get(DbObjectStats::DeserializeAndRefresh);
    }
    static std::uint32_t Seconds(DbObject& record, const char* alarm) {
        return static_cast<DbData<AlarmContainer>&>(*record.FindMember(DbDataIdentifier(alarm))).GetValue().GetAlarmedSeconds();
    }
    // The bad bodies of `good`, each refused with its trace; then `good` applied.
    void RefuseThenApply(const std::string& key, DbObject& record, const std::vector<std::uint8_t>& good,
                         const char* alarm) {
        std::vector<std::uint8_t> shorter(good.begin(), good.end() - 3);
        std::vector<std::uint8_t> longer = good;
        longer.push_back(0x5A);
        const std::vector<std::uint8_t> garbled(5, 0xFF);
        const struct {
            const std::vector<std::uint8_t>* body;
            const char* trace;
        } refused[] = {{&shorter, "Read past the end of the data"},
                       {&longer, "Data beyond the end of the object"},
                       {&garbled, "Read past the end of the data"}};
        for (const auto& bad : refused) {
            quor::win::clear_trace();
            application.platform.Peer().Send(ModulePeer::Update, key, *bad.body);
            EXPECT_TRUE(quor::win::wait_for_trace(bad.trace, 5000)) << key << ": " << bad.trace;
            DbAccessKey hold(&application.manager);
            EXPECT_EQ(Seconds(record, alarm), 0u) << key << ": " << bad.trace;
        }
        const std::uint32_t before = Applied(record);
        application.platform.Peer().Send(ModulePeer::Update, key, good);
        for (int tries = 0; tries < 500 && Applied(record) == before; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        DbAccessKey hold(&application.manager);
        EXPECT_EQ(Seconds(record, alarm), 7u) << key;
    }

    static inline const std::string kTxPath = "/Test/Tx/Tu12/E1/";
    quor::transport::ComInterfaceManager interfaces;
    TestAppE1RxHost e1;
    TestAppDs1RxHost ds1;
    TestAppE1TxHost e1_tx;
};

TEST_F(PdhModuleLinkTest, BadStatisticsBodiesAreRefusedWholeAndAGoodOneApplies) {
    DbE1StatisticRx e1_report(DbObjectIdentifier("E1OhRx", "Statistic"));
    DbDs1StatisticRx ds1_report(DbObjectIdentifier("Ds1OhRx", "Statistic"));
    AlarmContainer present;
    present.Set(2, 2, 7);
    static_cast<DbData<AlarmContainer>&>(*e1_report.FindMember(DbDataIdentifier("AlarmTs16Ais"))).SetValue(present);
    static_cast<DbData<AlarmContainer>&>(*ds1_report.FindMember(DbDataIdentifier("AlarmOof"))).SetValue(present);
    RefuseThenApply("E1OhRx\xA7Statistic", e1.GetStatistic(), Body(e1_report), "AlarmTs16Ais");
    RefuseThenApply("Ds1OhRx\xA7Statistic", ds1.GetStatistic(), Body(ds1_report), "AlarmOof");
}

}  // namespace

// A client's put fails when the module never acknowledges it, and both
// directions keep the old framing: the coupled copy made on the way is
// told the old value again and sent once more (its sends are traced).
TEST_F(PdhModuleLinkTest, APutTheModuleNeverAcknowledgesFailsAndLeavesBothDirectionsAsTheyWere) {
    e1.SetCoupledApplication(&e1_tx);
    CComPtr<IDispatch> found;
    ASSERT_EQ(interfaces.GetInterface(kTxPath + "Configuration", &found.p), S_OK);
    CComPtr<IE1ConfigurationTx> framing;
    ASSERT_EQ(found->QueryInterface(IE1ConfigurationTx::iid, reinterpret_cast<void**>(&framing.p)), S_OK);
    const std::string rx_key = ModulePeer::ToHex(std::vector<std::uint8_t>{'E', '1', 'O', 'h', 'R', 'x', 0xA7});
    application.platform.Take();
    application.manager.SetAnswerWait(100);
    application.platform.Peer().Withhold(ModulePeer::Completed);
    quor::win::clear_trace();
    EXPECT_EQ(framing->put_Framing(E1FramingPcm31), static_cast<HRESULT>(0xC004040C));
    EXPECT_EQ(quor::com::testing::take_error().description, "Operation TimeOut");
    EXPECT_TRUE(quor::win::wait_for_trace("time-out waiting for ack", 0));
    EXPECT_EQ(SentTo(application.platform, rx_key + " 43"), 2) << "the copy, then the old framing again";
    DbAccessKey hold(&application.manager);
    const auto framing_of = [](DbObject& record) {
        return static_cast<DbData<std::uint8_t>&>(*record.FindMember(DbDataIdentifier("Framing"))).GetValue();
    };
    EXPECT_EQ(framing_of(e1_tx.GetConfiguration()), E1FramingPcm30);
    EXPECT_EQ(framing_of(e1.GetConfiguration()), E1FramingPcm30);
}
