/*
 * Exercises the COM interfaces of the multiplex section transmitter: error and alarm injection for
 * the section, and the overhead bytes and fields of its timeslots. The tests pin how wide enum
 * arguments are cut to their low byte, which calls are refused and which answer S_FALSE, and how
 * fields are folded into the K1, K2 and Z1S1 bytes. Timeslot 1 is the special case: its fields can
 * be set and make up those bytes, so writing the bytes themselves is refused there, while other
 * timeslots take raw bytes and answer S_FALSE for the fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"
#include "platform/com/ccombstr.h"

namespace {

using db_testing::kInvalidArgument;
using db_testing::kReadOnly;

class MsTxComTest : public SectionComTest<TestAppMsTxHost> {
protected:
    CComPtr<IMultiplexSectionInjection> Injection() { return Find<IMultiplexSectionInjection>("MsInjection"); }
    // The timeslot counts from 1 and goes into the key as decimal text.
    CComPtr<IMultiplexSectionOhInjection> Overhead(int timeslot) {
        return Find<IMultiplexSectionOhInjection>("MsOhInjection[@timeslot='" + std::to_string(timeslot) + "']");
    }
};

TEST_F(MsTxComTest, TheInjectionTakesItsTypesByModeAndTheBasesBounds) {
    JoinAndMount(2, 3);
    CComPtr<IMultiplexSectionInjection> injection = Injection();
    ASSERT_TRUE(injection);
    // The interface has to be cast to its implementing class, because the ProgId is read from the
    // class.
    EXPECT_STREQ(static_cast<quor::transport::ComMultiplexSectionInjection*>(injection.p)->GetProgId(),
                 "Quor.Pirrow.ComMultiplexSectionInjection.1");
    ASSERT_EQ(injection->SetErrorType(ErrorGenerationModeAutomated, MultSectionErrorTypeRei), S_OK);
    EMultiplexSectionErrorType type{};
    ASSERT_EQ(injection->GetErrorType(ErrorGenerationModeAutomated, &type), S_OK);
    EXPECT_EQ(type, MultSectionErrorTypeRei);
    // The type is kept for each generation mode, and 2 is not a mode.
    EXPECT_EQ(injection->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), kInvalidArgument);
    EXPECT_EQ(injection->put_AlarmType(static_cast<EMultiplexSectionAlarmType>(0x102)), kInvalidArgument)
        << "the low byte, 2, is no alarm type";
    ASSERT_EQ(injection->put_AlarmType(static_cast<EMultiplexSectionAlarmType>(0x101)), S_OK) << "the low byte, 1";
    EMultiplexSectionAlarmType alarm{};
    ASSERT_EQ(injection->get_AlarmType(&alarm), S_OK);
    EXPECT_EQ(alarm, MultSectionAlarmTypeRdi);
    EXPECT_EQ(injection->put_AmountOfManualErrors(-1), kInvalidArgument);
    // Starts as true so that the false checked below can only have come from the call.
    VARIANT_BOOL on = VARIANT_TRUE;
    // VARIANT_TRUE is -1, and a direct call stores on for that value alone, so 1 is stored as off.
    ASSERT_EQ(injection->put_AlarmGenerationStatus(1), S_OK);
    ASSERT_EQ(injection->get_AlarmGenerationStatus(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(injection->GetMemberMaxValue(nullptr, nullptr), E_POINTER);
}

TEST_F(MsTxComTest, TheFieldsAreTimeslotOnesAndTheApsCallFoldsK1AndK2) {
    JoinAndMount(2, 3);
    CComPtr<IMultiplexSectionOhInjection> first = Overhead(1), second = Overhead(2), fifth = Overhead(5);
    ASSERT_TRUE(first && second && fifth);
    // The value 7 does not fit two bits, so it cannot be mistaken for real SS bits if the call
    // writes to it.
    ESsBits bits = static_cast<ESsBits>(7);
    EXPECT_EQ(second->get_SsBits(&bits), S_FALSE);
    EXPECT_EQ(bits, 7) << "left untouched";
    ASSERT_EQ(first->get_SsBits(&bits), S_OK);
    EXPECT_EQ(bits, SsBits_10) << "SDH";
    EXPECT_EQ(second->put_SsBits(SsBits_00), S_FALSE);

    application.platform.Take();
    // K1 is request 10 over channel 3, giving 0xA3. K2 is channel 5 in the high nibble,
    // architecture 1 in the next bit and operation mode 4 in the low three bits, 0101 1 100,
    // giving 0x5C. The mode is passed as 0x104 and cut to 4.
    ASSERT_EQ(first->SetLinearAps(static_cast<EApsLinearRequest>(10), static_cast<EApsLinearChannelId>(3),
                                  static_cast<EApsLinearChannelId>(5), static_cast<EApsLinearArchitecture>(1),
                                  static_cast<EApsLinearOperationMode>(0x104)),
              S_OK) << "each argument's low byte";
    EXPECT_EQ(application.platform.Take().size(), 1u) << "one send";
    LONG k1 = 0, k2 = 0;
    ASSERT_EQ(first->GetOhByte(MultSectionOhByteK1, &k1), S_OK);
    ASSERT_EQ(first->GetOhByte(MultSectionOhByteK2, &k2), S_OK);
    EXPECT_EQ(k1, 0xA3);
    EXPECT_EQ(k2, 0x5C);
    // The ring request shares its stored member with the linear request and so reads 10. The
    // source node has a member of its own and stays 0, although the high nibble of K2 is now 5:
    // the getters read stored fields and do not decode the byte.
    EApsRingRequest ring{};
    EApsRingNodeId source{};
    ASSERT_EQ(first->get_ApsRingRequest(&ring), S_OK);
    ASSERT_EQ(first->get_ApsSourceNodeId(&source), S_OK);
    EXPECT_EQ(ring, 10) << "the linear view's member";
    EXPECT_EQ(source, 0) << "the ring field was not set";
    EXPECT_EQ(fifth->SetLinearAps({}, {}, {}, {}, {}), S_FALSE);

    EXPECT_EQ(first->SetOhByte(MultSectionOhByteK1, 0x5A), kReadOnly);
    // The value is cut to its low byte as well, so 0x15A is stored as 0x5A and not refused.
    EXPECT_EQ(second->SetOhByte(MultSectionOhByteK1, 0x15A), S_OK);
    ASSERT_EQ(second->GetOhByte(static_cast<EMultiplexSectionOhByte>(0x104), &k1), S_OK) << "the index's low byte";
    EXPECT_EQ(k1, 0x5A);
    EXPECT_EQ(second->GetOhByte(static_cast<EMultiplexSectionOhByte>(18), &k1), kInvalidArgument);
    ASSERT_EQ(second->SetOhByte(static_cast<EMultiplexSectionOhByte>(0x105), 0x5B), S_OK) << "the index's low byte";
    ASSERT_EQ(second->GetOhByte(MultSectionOhByteK2, &k2), S_OK);
    EXPECT_EQ(k2, 0x5B);
    // Status 11 is in the SDH list. Only the low nibble of Z1S1 carries it, hence the mask below.
    ASSERT_EQ(first->put_SynchStatusMessage(static_cast<ESynchStatusMessage>(11)), S_OK);
    LONG s1 = 0;
    ASSERT_EQ(first->GetOhByte(MultSectionOhByteZ1S1, &s1), S_OK);
    EXPECT_EQ(s1 & 0x0F, 11);
    EXPECT_EQ(first->put_SynchStatusMessage(static_cast<ESynchStatusMessage>(1)), kInvalidArgument) << "SONET's";
}

// Timeslot 1's Z1S1 is not the client's: the refusal keeps its
// synchronisation status too, and nothing goes to the module.
TEST_F(MsTxComTest, ARefusedZ1S1LeavesTheSynchronisationStatusAndTheModuleAlone) {
    JoinAndMount(2, 3);
    CComPtr<IMultiplexSectionOhInjection> first = Overhead(1);
    // The stored 11 differs from the low nibble of the 0x22 written below. That nibble, 2, is
    // itself a valid SDH status, so the refusal is about the byte and not about the value.
    ASSERT_EQ(first->put_SynchStatusMessage(static_cast<ESynchStatusMessage>(11)), S_OK);
    application.platform.Take();
    EXPECT_EQ(first->SetOhByte(MultSectionOhByteZ1S1, 0x22), kReadOnly);
    EXPECT_TRUE(application.platform.Take().empty()) << "nothing sent";
    ESynchStatusMessage message{};
    ASSERT_EQ(first->get_SynchStatusMessage(&message), S_OK);
    EXPECT_EQ(message, 11);
    LONG s1 = 0;
    ASSERT_EQ(first->GetOhByte(MultSectionOhByteZ1S1, &s1), S_OK);
    EXPECT_EQ(s1 & 0x0F, 11);
}

TEST_F(MsTxComTest, ListsServeEveryTimeslotAndBytesAreBoundedAs64BitIntegers) {
    JoinAndMount(2, 3);
    // Timeslot 2 is used on purpose: its fields answer S_FALSE, yet its lists must still be
    // served.
    CComPtr<IMultiplexSectionOhInjection> second = Overhead(2);
    ASSERT_TRUE(second);
    CComPtr<ISynchStatusMessageList> messages;
    ASSERT_EQ(second->GetAvailableSynchStatusMessages(&messages.p), S_OK);
    LONG count = 0, first = -1, last = -1;
    messages->get_Count(&count);
    // Items count from 1, so item 1 is the first and item count the last.
    messages->get_Item(1, &first);
    messages->get_Item(count, &last);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 15);
    CComPtr<IApsOperationModeList> modes;
    ASSERT_EQ(second->GetAvailableApsRingOperationModes(&modes.p), S_OK);
    modes->get_Count(&count);
    // The operation mode takes three bits of K2, which gives eight values.
    EXPECT_EQ(count, 8);

    VARIANT bound{};
    CComBSTR e2(u"OhByteE2"), request(u"ApsRequest"), none(u"NoSuchMember");
    ASSERT_EQ(second->GetMemberMaxValue(e2.m_str, &bound), S_OK);
    // Bounds of bytes come as 64-bit integers, so a caller has to read llVal and not lVal.
    EXPECT_EQ(bound.vt, VT_I8);
    EXPECT_EQ(bound.llVal, 255);
    EXPECT_EQ(second->GetMemberMaxValue(none.m_str, &bound), static_cast<HRESULT>(0xC0040400));
    // The name is a real member here, so the null result pointer alone causes the E_POINTER.
    EXPECT_EQ(second->GetMemberMinValue(request.m_str, nullptr), E_POINTER);
}

}  // namespace
