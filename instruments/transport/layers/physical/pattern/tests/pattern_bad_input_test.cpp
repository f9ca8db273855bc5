/*
 * Sends damaged and whole record bodies from the module peer to a live pattern receiver and the
 * user patterns, and checks that a damaged body changes nothing while a whole one is applied. A
 * body comes from serializing a second record with the same identifier as the live one, so it has
 * the right layout and differs only in a chosen value. Delivery runs beside the test, which
 * therefore waits for a trace or a counter before it reads the live record, holding the access key
 * while it does.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/physical/pattern/db_user_pattern_configuration.h"
#include "instruments/transport/layers/physical/pattern/sub_app_user_pattern_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_rx_host.h"
#include "outside/module_peer/module_peer.h"

namespace {

// A pattern receiver and the user patterns over the module link to the
// module peer, which sends them bodies of its own making.
class PatternBadInputTest : public ControllerTest {
protected:
    PatternBadInputTest() : ControllerTest(true) {
        application.SetInterfaceManager(&interfaces);
        rx.SetMainApp(&application);
        patterns.SetMainApp(&application);
        // Each unit gets its records first, then its COM objects, then its controllers; the
        // destructor goes the other way round, so a record outlives what was made after it.
        for (ApfSubApplication* unit : {static_cast<ApfSubApplication*>(&rx), static_cast<ApfSubApplication*>(&patterns)})
            unit->CreateDbObjects(), unit->CreateComObjects(), unit->CreateControllers();
        rx.GetAppParam()->RegisterOwner(&owner);
        rx.GetAppParam()->SetReserved(true);
        rx.JoinTestStructure(&handler);
        rx.Mount("/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/Au4[@c='1'][@b='1'][@a='0']/Pattern/", 0);
    }
    ~PatternBadInputTest() override {
        for (ApfSubApplication* unit : {static_cast<ApfSubApplication*>(&rx), static_cast<ApfSubApplication*>(&patterns)})
            unit->DestroyControllers(), unit->DestroyComObjects(), unit->DestroyDbObjects();
    }
    // The bytes are copied out because the writer and its buffer end with this call.
    static std::vector<std::uint8_t> Body(DbObject& record) {
        db_testing::Written<DbBinaryStream> written;
        record.Serialize(written.writer);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(written.writer.GetBuffer());
        return {bytes, bytes + written.writer.GetSize()};
    }
    // The key is held only for this one reading, so the polling loop does not keep it while it
    // sleeps and the delivery can get in.
    std::uint32_t Applied(DbObject& record) {
        DbAccessKey key(&application.manager);
        return record.GetStats().Get(DbObjectStats::DeserializeAndRefresh);
    }
    // Short, long and garbled forms of `good` are refused with a trace and
    // leave `unchanged` holding; `good` itself is then applied.
    template <class Unchanged>
    void RefuseThenApply(const std::string& key, DbObject& record, const std::vector<std::uint8_t>& good,
                         Unchanged unchanged) {
        std::vector<std::uint8_t> longer = good;
        longer.push_back(0x5A);
        // `good` must hold at least three bytes, or the shortened range would begin after its end.
        const struct {
            std::vector<std::uint8_t> body;
            const char* trace;
        } refused[] = {{{good.begin(), good.end() - 3}, "Read past the end of the data"},
                       {longer, "Data beyond the end of the object"},
                       {std::vector<std::uint8_t>(5, 0xFF), "Read past the end of the data"}};
        for (const auto& bad : refused) {
            // The first and third bodies expect the same text, so a trace left from the first
            // would satisfy the wait for the third.
            quor::win::clear_trace();
            application.platform.Peer().Send(ModulePeer::Update, key, bad.body);
            EXPECT_TRUE(quor::win::wait_for_trace(bad.trace, 5000)) << key << ": " << bad.trace;
            DbAccessKey hold(&application.manager);
            EXPECT_TRUE(unchanged()) << key << ": " << bad.trace;
        }
        // Counted before the send, so that a quick delivery is not missed. The loop gives up after
        // 500 waits of 10 ms, about 5 s, and the check below then fails because the record still
        // holds its old value.
        const std::uint32_t before = Applied(record);
        application.platform.Peer().Send(ModulePeer::Update, key, good);
        for (int tries = 0; tries < 500 && Applied(record) == before; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        DbAccessKey hold(&application.manager);
        EXPECT_FALSE(unchanged()) << key << ": the whole body applies";
    }

    quor::transport::ComInterfaceManager interfaces;
    TestAppPatternRxHost rx;
    SubAppUserPatternHost patterns;
};

TEST_F(PatternBadInputTest, ShortLongOrGarbledBodiesAreRefusedWholeAndAGoodOneApplies) {
    DbPatternStatisticRx reported(DbObjectIdentifier("PtrnSdhRx_1", "Statistic"));
    reported.Get(LayerHandle<DbData<ErrorContainer>>{1}).SetValue(ErrorContainer(12));
    // The hex escape ends at the S; a record name beginning with a hex digit, such as C, would be
    // read as part of it and would need a split literal.
    RefuseThenApply("PtrnSdhRx_1\xA7Statistic", rx.GetStatistic(), Body(reported), [&] {
        return static_cast<DbData<ErrorContainer>&>(*rx.GetStatistic().FindMember(DbDataIdentifier("ErrorBitError")))
                   .GetValue()
                   .GetCount() == 0;
    });

    DbUserPatternConfiguration sent(DbObjectIdentifier("UserPtrn_1", "UserPatternConfiguration"));
    sent.At(4).SetValue(0xC0FFEE);
    RefuseThenApply("UserPtrn_1\xA7UserPatternConfiguration", *patterns.GetConfiguration(), Body(sent),
                    [&] { return patterns.GetConfiguration()->At(4).GetValue() == 0; });
}

}  // namespace
