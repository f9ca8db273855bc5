/*
 * Exercises the COM objects of error performance records from the client's side, with a module
 * peer that plays counts on the other side. The fixture builds a layer with nothing but these
 * records; a test mounts it, which enters the objects under their keys, and then looks them up,
 * reads them or advises a sink. The messages taken from the platform show whether a read went to
 * the module or was answered locally. The last test needs no layer and compares the module's
 * encoded body with the record's own serialization.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/epms/com_epms_statistic_rx.h"
#include "instruments/transport/layers/epms/epms_part.h"
#include "outside/module_peer/epms_module.h"
#include "outside/module_peer/module_peer.h"
#include "platform/com/ccombstr.h"
#include "platform/win/tests/temp_root.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

using quor::transport::ComEpmsStatisticRx;
using quor::transport::ComInterfaceManager;
using namespace state_codes;

constexpr LayerPart kMsParts[] = {EpmsPart<1>("MsEpmsStatistic")};
constexpr LayerDescription kMsLayer{kMsParts};
const std::string kPath = "/Pirrow/Test[@id='1']/Stm16/";
const std::string kNearKey = kPath + "MsEpmsStatistic[@std='G829Ism'][@end='near']";
// The separators are the single bytes A7 and B6. A hex escape swallows each hex digit after it, so
// these end where they should because M, G and n are not hex digits; a name that begins with A to
// F would need the literal split.
const std::string kNearRecord = "SdhMsRx\xA7MsEpmsStatistic\xB6G829Ism\xB6near";

// A receive layer of the multiplex section's kind that has only its error
// performance records, run through the hooks as the server runs them, over
// the module peer with its error performance module.
class EpmsLayerTest : public ControllerTest {
protected:
    EpmsLayerTest() : ControllerTest(true), module(application.platform.Peer()) {
        application.SetInterfaceManager(&interfaces);
        layer_testing::MakeLayer(layer, application, owner);
    }
    ~EpmsLayerTest() override {
        // A test that has ended the layer itself must not have it torn down again here. Otherwise
        // the teardown runs in this body, while the layer, the module and the interface manager
        // are still alive.
        if (torn_down) return;
        TearDownLayer();
    }
    void TearDownLayer() {
        // The records go last: a controller holds a reference to its record and unregisters in its
        // destructor, and the COM objects read from the record too.
        layer.DestroyControllers();
        layer.DestroyComObjects();
        layer.DestroyDbObjects();
        torn_down = true;
    }
    // Standard 5 at end 0 is G829Ism near, the record behind kNearKey and kNearRecord. The result
    // is dereferenced unchecked, so the layer must have been built with it.
    DbEpmsStatisticRx& Near() { return *FindEpmsRecord(layer.Records(), 5, 0); }
    CComPtr<IEpmsStatisticRx> Find(const std::string& key) {
        CComPtr<IDispatch> found;
        // A key without an object has to answer S_OK as well, with a null pointer: the unmount
        // test calls this for keys that are gone. The returned pointer is then null too, and
        // callers test it.
        EXPECT_EQ(interfaces.GetInterface(key, &found.p), S_OK);
        CComPtr<IEpmsStatisticRx> object;
        if (found) found->QueryInterface(IEpmsStatisticRx::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }
    static CComPtr<IConnectionPoint> EventsPoint(IUnknown* object) {
        CComPtr<IConnectionPointContainer> container;
        object->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container.p));
        CComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(IBaseObjectEvents::iid, &point.p), S_OK);
        return point;
    }

    ComInterfaceManager interfaces;
    EpmsModule module;
    ApfLayerApplication<ApfTestApplicationRx> layer{ApfIdentifier("SdhMsRx", 27), kMsLayer};
    bool torn_down = false;
};

// A client's events sink that counts the notifications.
class CountingSink : public quor::com::ComObject<CountingSink, IBaseObjectEvents> {
public:
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        ++calls;
        return S_OK;
    }
    // Atomic, since the tests poll it while notifications arrive by themselves.
    std::atomic<int> calls{0};
};

TEST_F(EpmsLayerTest, MountResetsTheRecordsAndEntersTheirObjectsUntilUnmount) {
    DbEpmsStatisticRx& near = Near();
    {
        // The key is held just for the write; the block gives it back before Mount resets the
        // record.
        DbAccessKey key(&application.manager);
        near.Get(epms::kEc).SetValue(5);
    }
    layer.Mount(kPath, 0);
    const char* texts[] = {"MsEpmsStatistic[@std='G829Ism'][@end='near']",
                           "MsEpmsStatistic[@std='G829Ism'][@end='far']",
                           "MsEpmsStatistic[@std='M2101Ism'][@end='near']",
                           "MsEpmsStatistic[@std='M2101Ism'][@end='far']"};
    for (const char* text : texts) EXPECT_TRUE(Find(kPath + text)) << text;
    EXPECT_EQ(near.Get(epms::kEc).GetValue(), 0u) << "reset at mount";
    // The first object of the first part is the near end of the first standard, and the look-up by
    // key must yield that same object, not a second one for the record.
    EXPECT_EQ(static_cast<IDispatch*>(Find(kNearKey).p), layer.GetComObject(0, 0));

    // Mounts are not counted: after two of them a single Unmount takes out all four objects.
    layer.Mount(kPath, 0);
    layer.Unmount();
    for (const char* text : texts) EXPECT_FALSE(Find(kPath + text)) << text;
}

TEST_F(EpmsLayerTest, ReadsCarryTheModulesValuesAsSent) {
    layer.Mount(kPath, 0);
    CComPtr<IEpmsStatisticRx> object = Find(kNearKey);
    ASSERT_TRUE(object);
    DbEpmsStatisticRx& near = Near();
    {
        DbAccessKey key(&application.manager);
        // 2^33 is 8589934592 and does not fit 32 bits, so a value cut to 32 bits on its way would
        // arrive as 0. The currency variant serves as a plain 64-bit carrier, hence the comparison
        // with its raw int64.
        near.Get(epms::kEc).SetValue(std::uint64_t{1} << 33);
        near.Get(epms::kEsr).SetValue(std::numeric_limits<double>::quiet_NaN());
        near.Get(epms::kUas).SetValue(0xFFFFFFFFu);
        near.SetVisibility(true);  // the local copy answers
    }
    VARIANT ec{};
    ASSERT_EQ(object->get_Ec(&ec), S_OK);
    EXPECT_EQ(ec.vt, VT_CY);
    EXPECT_EQ(ec.cyVal.int64, 8589934592);
    double esr = 0;
    ASSERT_EQ(object->get_Esr(&esr), S_OK);
    // NaN compares unequal even to itself, so equality could not check this.
    EXPECT_TRUE(std::isnan(esr));
    LONG uas = 0;
    ASSERT_EQ(object->get_Uas(&uas), S_OK);
    EXPECT_EQ(uas, -1) << "the same 32 bits";
    EXPECT_EQ(object->get_Es(nullptr), E_POINTER);
    VARIANT bound{};
    CComBSTR name(u"Esr");
    ASSERT_EQ(object->GetMemberMaxValue(name.m_str, &bound), S_OK);
    EXPECT_EQ(bound.vt, VT_R8);
    EXPECT_EQ(object->GetMemberMinValue(name.m_str, nullptr), E_POINTER);
}

TEST_F(EpmsLayerTest, ItsMembersAreTheCountersAndTheStatisticsOwn) {
    layer.Mount(kPath, 0);
    CComPtr<IEpmsStatisticRx> object = Find(kNearKey);
    CComPtr<IMemberList> members;
    ASSERT_EQ(object->GetAvailableMembers(&members.p), S_OK);
    LONG count = 0;
    members->get_Count(&count);
    // Thirteen counters and three members that the record has as a statistic.
    EXPECT_EQ(count, 16);
    // GetProgId is called on the class, not through the interface; the cast holds because the
    // layer made this object as a ComEpmsStatisticRx.
    EXPECT_STREQ(static_cast<ComEpmsStatisticRx*>(object.p)->GetProgId(), "Quor.Pirrow.ComEpmsStatisticRx.1");
}

TEST_F(EpmsLayerTest, WithoutASinkAReadAsksTheModuleAndTheFirstAdviseMakesTheRecordVisible) {
    layer.Mount(kPath, 0);
    CComPtr<IEpmsStatisticRx> object = Find(kNearKey);
    const std::vector<EpmsSecond> seconds = [] {
        std::vector<EpmsSecond> played(30);
        // Seconds 5 to 14 are bad, ten in a row, which is the run that makes time unavailable, and
        // the ten count from their first. Of 30 seconds that leaves 10 unavailable and 20
        // available, the values expected below.
        for (int s = 5; s < 15; ++s) played[s] = {8000, false};
        return played;
    }();
    module.Play(kNearRecord, seconds);
    // Empties the list of messages, so that the comparison below sees just those the two reads
    // cause.
    application.platform.Take();
    LONG as = 0, uas = 0;
    ASSERT_EQ(object->get_As(&as), S_OK);
    EXPECT_EQ(as, 20);
    ASSERT_EQ(object->get_Uas(&uas), S_OK);
    EXPECT_EQ(uas, 10);
    const std::string key = ModulePeer::ToHex(std::vector<std::uint8_t>(kNearRecord.begin(), kNearRecord.end()));
    // Two reads, two requests: while the record is not visible, no read is served from an earlier
    // answer.
    EXPECT_EQ(application.platform.Take(), (std::vector<std::string>{"C9 " + key + " 00", "C9 " + key + " 00"}));

    CComPtr<CountingSink> sink;
    ASSERT_EQ(CountingSink::CreateInstance(&sink.p), S_OK);
    CComPtr<IConnectionPoint> point = EventsPoint(object);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    ASSERT_TRUE(application.platform.Peer().WaitForMessages(3, 2000));
    EXPECT_EQ(application.platform.Take(), (std::vector<std::string>{"CA " + key + " 00 03"}));
    // The sink is told from elsewhere than this call, so the count is waited for and not read at
    // once.
    ASSERT_TRUE(quor::win::testing::wait_until([&] { return sink->calls > 0; })) << "the module's 200 on visibility";
    ASSERT_EQ(object->get_Uas(&uas), S_OK);
    EXPECT_TRUE(application.platform.Take().empty()) << "a visible record is read locally";

    // The module's next counts arrive by themselves. The peer answers the
    // visibility before its module takes note of it: wait for the module too.
    ASSERT_TRUE(quor::win::testing::wait_until([&] { return module.IsVisible(kNearRecord); }));
    // Taken after the module is known to see the record as visible, so that a rise can be put down
    // to the counts played next.
    const int before = sink->calls;
    module.Play(kNearRecord, std::vector<EpmsSecond>(7));
    ASSERT_TRUE(quor::win::testing::wait_until([&] { return sink->calls > before; }));
    ASSERT_EQ(object->get_As(&as), S_OK);
    // Seven clean seconds give 7 and not 27: a new play replaces the counts of the one before.
    EXPECT_EQ(as, 7);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// A client that keeps an object, advised, past the layer's end is answered
// E_POINTER and its release touches nothing of the deleted record.
TEST_F(EpmsLayerTest, AnObjectKeptPastTheLayersEndAnswersEPointer) {
    layer.Mount(kPath, 0);
    CComPtr<IEpmsStatisticRx> object = Find(kNearKey);
    CComPtr<CountingSink> sink;
    ASSERT_EQ(CountingSink::CreateInstance(&sink.p), S_OK);
    CComPtr<IConnectionPoint> point = EventsPoint(object);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    layer.Unmount();
    // The records are deleted here while the client still holds the object and its sink is still
    // advised.
    TearDownLayer();
    LONG value = 0;
    EXPECT_EQ(object->get_Es(&value), E_POINTER);
    EObjectState state{};
    EXPECT_EQ(object->GetObjectState(&state), E_POINTER);
    // The advice and the references are given up after the record is gone, which is the order
    // under test; the result of Unadvise is left open.
    point->Unadvise(cookie);
    point.Release();
    object.Release();
}

TEST(EpmsModuleBody, TheModulesBodyIsTheRecordsMembersInTheirOrder) {
    // The ratios fit the counts: 3 of 5 available seconds give 0.6, 1 of 5 gives 0.2, and
    // 0.07809375 is 2499 / 32000.
    EpmsCounts counts{.ec = 4899, .bbe = 2499, .es = 3, .ses = 1, .efs = 2, .as = 5, .uas = 7, .sep = 1, .dm = 9,
                      .esr = 0.6, .sesr = 0.2, .bber = 0.07809375, .sepi = 0.2};
    const std::vector<std::uint8_t> bytes = EpmsModule::Encode(counts).Encode();
    DbEpmsStatisticRx record(DbObjectIdentifier("SdhMsRx", "MsEpmsStatistic"));
    db_testing::Written<DbBinaryStream> written;
    record.Serialize(written.writer);
    // The still empty record is written just for its length. A field too many or too few on either
    // side stops the test here, before the values are compared.
    ASSERT_EQ(written.writer.GetSize(), bytes.size()) << "one field per member";
    // The bytes are const, so the stream gets a writable copy, which has to outlive the reader.
    std::vector<std::uint8_t> buffer = bytes;
    DbBinaryStream reader(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    ASSERT_TRUE(record.Deserialize(reader));
    EXPECT_EQ(record.Get(epms::kEc).GetValue(), 4899u);
    EXPECT_EQ(record.Get(epms::kBbe).GetValue(), 2499u);
    const std::pair<epms::Seconds*, std::uint32_t> seconds[] = {
        {&record.Get(epms::kEs), 3}, {&record.Get(epms::kSes), 1}, {&record.Get(epms::kEfs), 2},
        {&record.Get(epms::kAs), 5}, {&record.Get(epms::kUas), 7}, {&record.Get(epms::kSep), 1},
        {&record.Get(epms::kDm), 9},
    };
    for (const auto& [member, value] : seconds) EXPECT_EQ(member->GetValue(), value) << member->GetIdentifier().GetName();
    EXPECT_DOUBLE_EQ(record.Get(epms::kEsr).GetValue(), 0.6);
    EXPECT_DOUBLE_EQ(record.Get(epms::kSesr).GetValue(), 0.2);
    EXPECT_DOUBLE_EQ(record.Get(epms::kBber).GetValue(), 0.07809375);
    EXPECT_DOUBLE_EQ(record.Get(epms::kSepi).GetValue(), 0.2);
    // A record starts out not valid, so this comes from the body and shows that the statistic's
    // own members were read as well as the counters.
    EXPECT_TRUE(record.IsValid());
}

}  // namespace
