// The section receivers' orders: the error performance controllers join
// after the section's own two and before the timeslots'; the objects of
// the error performance records are entered, and removed, after the
// timeslots'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/tests/notified_order.h"
#include "instruments/transport/layers/common/tests/layer_interface_calls.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"

namespace {

// A receiver's own two records, in the order its controllers join and in
// the order its objects are entered.
template <class Host>
struct OwnRecords;
template <>
struct OwnRecords<TestAppMsRxHost> {
    static std::vector<DbObject*> Joined(TestAppMsRxHost& host) { return {&host.GetStatistic(), &host.GetApsMode()}; }
    static std::vector<DbObject*> Entered(TestAppMsRxHost& host) { return Joined(host); }
};
template <>
struct OwnRecords<TestAppRsRxHost> {
    static std::vector<DbObject*> Joined(TestAppRsRxHost& host) { return {&host.GetStatistic(), &host.GetInjection()}; }
    static std::vector<DbObject*> Entered(TestAppRsRxHost& host) { return {&host.GetInjection(), &host.GetStatistic()}; }
};

template <class Host>
class SectionRxOrdersTest : public SectionComTest<Host> {
protected:
    static constexpr std::size_t kTimeslots = 3;  // at Mapping 4
    // The own records, then the error performance records or the line's
    // timeslots first as `epms_first` says.
    static std::vector<DbObject*> InOrder(Host& host, std::vector<DbObject*> own, bool epms_first) {
        std::vector<DbObject*> epms, timeslots;
        for (DbEpmsStatisticRx* record : EpmsRecordsOf(host.Records())) epms.push_back(record);
        for (std::size_t timeslot = 0; timeslot < kTimeslots; ++timeslot)
            timeslots.push_back(&host.GetOhStatistic(timeslot));
        for (const auto* next : epms_first ? std::vector{&epms, &timeslots} : std::vector{&timeslots, &epms})
            own.insert(own.end(), next->begin(), next->end());
        return own;
    }
    static std::vector<std::string> Texts(const std::vector<DbObject*>& records, const char* step = "") {
        std::vector<std::string> texts;
        for (DbObject* record : records) texts.push_back(step + record->GetIdentifier().GetText());
        return texts;
    }
};
using Receivers = ::testing::Types<TestAppMsRxHost, TestAppRsRxHost>;
TYPED_TEST_SUITE(SectionRxOrdersTest, Receivers);

TYPED_TEST(SectionRxOrdersTest, TheErrorPerformanceStepsComeWhereTheSectionsOrdersPutThem) {
    TypeParam& host = this->host;
    host.GetAppParam()->SetMapping(4);
    const std::vector<DbObject*> joined = this->InOrder(host, OwnRecords<TypeParam>::Joined(host), true);
    db_testing::NotifiedOrder told(joined);
    host.JoinTestStructure(&this->handler);
    EXPECT_EQ(told.Wait(), this->Texts(joined)) << "the records in the order their controllers evaluated them";

    TypeParam other(ApfIdentifier(host.GetIdentifier().GetName() + "_2", host.GetIdentifier().GetNumber()));
    const std::vector<DbObject*> entered = this->InOrder(host, OwnRecords<TypeParam>::Entered(host), false);
    std::vector<std::string> calls = this->Texts(entered, "+");
    for (const std::string& removed : this->Texts(entered, "-")) calls.push_back(removed);
    EXPECT_EQ(layer_testing::InterfaceCalls(other, this->application, this->owner, &this->handler, this->kPath, 4),
              calls);
}

}  // namespace
