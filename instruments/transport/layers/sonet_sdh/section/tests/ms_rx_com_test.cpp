/*
 * Drives a mounted multiplex section receiver through its COM interfaces and checks the answers
 * against the host's records and the messages sent to a recording platform. JoinAndMount comes
 * first in each test, because the objects are found by key only while the host is mounted.
 * Received bytes are written straight into the records and read back through the interfaces. Take
 * hands over the messages recorded so far and empties the list, so a test calls it before the step
 * whose traffic it counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"
#include "platform/com/tests/error_seen.h"

namespace {

using db_testing::kInvalidArgument;

class MsRxComTest : public SectionComTest<TestAppMsRxHost> {
protected:
    MsRxComTest() { application.manager.SetAnswerWait(0); }  // nothing answers the recording platform
    CComPtr<IMultiplexSectionOhStatisticRx> Overhead(int timeslot) {
        return Find<IMultiplexSectionOhStatisticRx>("MsOhStatistic[@timeslot='" + std::to_string(timeslot) + "']");
    }
    // Timeslots count from 1 as in the keys, while the host's records count from 0, so timeslot 5
    // is record 4. The name must be that of an 8-bit member, because the cast does not check the
    // type.
    void SetByte(int timeslot, const char* name, std::uint8_t value) {
        auto* byte = host.GetOhStatistic(timeslot - 1).FindMember(DbDataIdentifier(name));
        static_cast<DbData<std::uint8_t>*>(byte)->Set(value);
    }
};

TEST_F(MsRxComTest, MountEntersTheSectionsObjectsTheLinesTimeslotsAndTheErrorPerformance) {
    // Mapping 5 is a line of a single timeslot, so the key for timeslot 2 must find nothing.
    JoinAndMount(5, 3);
    EXPECT_TRUE(Find<IMultiplexSectionStatisticRx>("MsStatistic"));
    EXPECT_TRUE(Find<IMultiplexSectionOhInjectionRx>("MsOhInjection"));
    EXPECT_TRUE(Overhead(1));
    EXPECT_FALSE(Overhead(2)) << "one timeslot on this line";
    for (const char* text : {"MsEpmsStatistic[@std='G829Ism'][@end='near']", "MsEpmsStatistic[@std='G829Ism'][@end='far']",
                             "MsEpmsStatistic[@std='M2101Ism'][@end='near']",
                             "MsEpmsStatistic[@std='M2101Ism'][@end='far']"})
        EXPECT_TRUE(Find<IDispatch>(text)) << text;
    host.Unmount();
    EXPECT_FALSE(Overhead(1));
    EXPECT_FALSE(Find<IDispatch>("MsStatistic"));
}

TEST_F(MsRxComTest, AlarmsAndErrorsAreSnapshotsAndAnUnknownTypeAddsNothing) {
    JoinAndMount(2, 3);
    CComPtr<IMultiplexSectionStatisticRx> statistic = Find<IMultiplexSectionStatisticRx>("MsStatistic");
    ASSERT_TRUE(statistic);
    CComPtr<IAlarm> first, second;
    ASSERT_EQ(statistic->GetAlarm(MultSectionAlarmTypeRdi, &first.p), S_OK);
    ASSERT_EQ(statistic->GetAlarm(MultSectionAlarmTypeRdi, &second.p), S_OK);
    // Both pointers are still held here, so differing addresses prove two objects and not one
    // address used again.
    EXPECT_NE(first.p, second.p) << "a new item each call";
    CComPtr<IError> error;
    // Only the low byte of the type counts: 0x101 becomes 1, which is REI.
    ASSERT_EQ(statistic->GetError(static_cast<EMultiplexSectionErrorType>(0x101), &error.p), S_OK) << "REI";
    EXPECT_FALSE(application.platform.Take().empty()) << "each snapshot asks the module";
    // A non-null start value shows that the refused call itself clears the pointer.
    IAlarm* none = reinterpret_cast<IAlarm*>(1);
    EXPECT_EQ(statistic->GetAlarm(static_cast<EMultiplexSectionAlarmType>(2), &none), kInvalidArgument);
    EXPECT_EQ(quor::com::testing::take_error().description, "Invalid value");
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(application.platform.Take().empty()) << "nothing is asked for a type of no member";
    // Looking up an unknown type must not create an entry for it, so the two alarms are still the
    // only ones.
    EXPECT_EQ(host.GetStatistic().GetAlarms().size(), 2u);
    EXPECT_EQ(statistic->GetError(MultSectionErrorTypeB2, nullptr), E_POINTER);
}

TEST_F(MsRxComTest, TheApsSwitchingModeIsLinearOrRingAndSent) {
    JoinAndMount(2, 3);
    CComPtr<IMultiplexSectionOhInjectionRx> mode = Find<IMultiplexSectionOhInjectionRx>("MsOhInjection");
    ASSERT_TRUE(mode);
    CComPtr<IApsSwitchingModeList> modes;
    ASSERT_EQ(mode->GetAvailableApsSwitchingModes(&modes.p), S_OK);
    LONG count = 0;
    modes->get_Count(&count);
    EXPECT_EQ(count, 2);
    // Drops the traffic of the mount, so that the count below is that of the put alone.
    application.platform.Take();
    ASSERT_EQ(mode->put_ApsSwitchingMode(ApsSwitchingModeRing), S_OK);
    EXPECT_EQ(application.platform.Take().size(), 1u);
    // Mode 2 is refused, and the read below shows that the ring mode stored before it is kept.
    EXPECT_EQ(mode->put_ApsSwitchingMode(static_cast<EApsSwitchingMode>(2)), kInvalidArgument);
    EApsSwitchingMode read{};
    ASSERT_EQ(mode->get_ApsSwitchingMode(&read), S_OK);
    EXPECT_EQ(read, ApsSwitchingModeRing);
}

TEST_F(MsRxComTest, TimeslotOneDecodesItsReceivedBytesAndTheOthersAnswerSFalse) {
    JoinAndMount(2, 3);
    SetByte(1, "OhByteK1", 0xB5);
    SetByte(1, "OhByteK2", 0x6D);
    SetByte(1, "OhByteZ1S1", 0xF4);
    // Timeslot 5 gets a K1 of its own to show that its raw byte can be read even though its
    // decoded fields answer S_FALSE.
    SetByte(5, "OhByteK1", 0x42);
    CComPtr<IMultiplexSectionOhStatisticRx> first = Overhead(1), fifth = Overhead(5);
    ASSERT_TRUE(first && fifth);
    EApsLinearRequest request{};
    EApsRingRequest ringRequest{};
    EApsLinearChannelId channel{}, protectedChannel{};
    EApsRingNodeId source{};
    EApsLinearArchitecture architecture{};
    EApsLinearOperationMode operation{};
    ESynchStatusMessage message{};
    ASSERT_EQ(first->get_ApsLinearRequest(&request), S_OK);
    first->get_ApsRingRequest(&ringRequest);
    first->get_ApsChannel(&channel);
    first->get_ApsProtectedChannel(&protectedChannel);
    first->get_ApsSourceNodeId(&source);
    first->get_ApsArchitecture(&architecture);
    first->get_ApsLinearOperationMode(&operation);
    first->get_SynchStatusMessage(&message);
    // K1 is 0xB5: the high nibble gives request 11 and the low nibble channel 5. K2 is 0x6D,
    // binary 0110 1101: the high nibble gives 6, the next bit architecture 1 and the low three
    // bits operation mode 5. Z1S1 is 0xF4, whose low nibble is status 4.
    EXPECT_EQ(request, 11);
    EXPECT_EQ(ringRequest, 11);
    EXPECT_EQ(channel, 5);
    EXPECT_EQ(protectedChannel, 6);
    EXPECT_EQ(source, 6);
    EXPECT_EQ(architecture, 1);
    EXPECT_EQ(operation, 5);
    EXPECT_EQ(message, 4);

    LONG k1 = 0;
    ASSERT_EQ(fifth->GetOhByte(MultSectionOhByteK1, &k1), S_OK);
    EXPECT_EQ(k1, 0x42);
    // Preset to 9, so that a write by the S_FALSE path would show.
    request = static_cast<EApsLinearRequest>(9);
    EXPECT_EQ(fifth->get_ApsLinearRequest(&request), S_FALSE);
    EXPECT_EQ(request, 9) << "left untouched";
    EXPECT_EQ(fifth->GetOhByte(static_cast<EMultiplexSectionOhByte>(18), &k1), kInvalidArgument);
}

}  // namespace
