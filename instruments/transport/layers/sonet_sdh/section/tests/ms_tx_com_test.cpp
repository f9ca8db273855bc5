#include <gtest/gtest.h>

#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"

namespace {

using db_testing::kInvalidArgument;

class MsTxComTest : public SectionComTest<TestAppMsTxHost> {
protected:
    // The overhead records have no COM object to own them.
    MsTxComTest() {
        for (std::size_t timeslot = 0; timeslot < kLayerFamilySize; ++timeslot)
            host.GetOhInjection(timeslot).RegisterOwner(&owner);
    }
    CComPtr<IMultiplexSectionInjection> Injection() { return Find<IMultiplexSectionInjection>("MsInjection"); }
};

TEST_F(MsTxComTest, TheInjectionTakesItsTypesByModeAndTheBasesBounds) {
    JoinAndMount(2, 3);
    CComPtr<IMultiplexSectionInjection> injection = Injection();
    ASSERT_TRUE(injection);
    EXPECT_STREQ(static_cast<quor::transport::ComMultiplexSectionInjection*>(injection.p)->GetProgId(),
                 "Quor.Pirrow.ComMultiplexSectionInjection.1");
    ASSERT_EQ(injection->SetErrorType(ErrorGenerationModeAutomated, MultSectionErrorTypeRei), S_OK);
    EMultiplexSectionErrorType type{};
    ASSERT_EQ(injection->GetErrorType(ErrorGenerationModeAutomated, &type), S_OK);
    EXPECT_EQ(type, MultSectionErrorTypeRei);
    EXPECT_EQ(injection->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), kInvalidArgument);
    EXPECT_EQ(injection->put_AlarmType(static_cast<EMultiplexSectionAlarmType>(0x102)), kInvalidArgument)
        << "the low byte, 2, is no alarm type";
    ASSERT_EQ(injection->put_AlarmType(static_cast<EMultiplexSectionAlarmType>(0x101)), S_OK) << "the low byte, 1";
    EMultiplexSectionAlarmType alarm{};
    ASSERT_EQ(injection->get_AlarmType(&alarm), S_OK);
    EXPECT_EQ(alarm, MultSectionAlarmTypeRdi);
    EXPECT_EQ(injection->put_AmountOfManualErrors(-1), kInvalidArgument);
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(injection->put_AlarmGenerationStatus(1), S_OK);
    ASSERT_EQ(injection->get_AlarmGenerationStatus(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(injection->GetMemberMaxValue(nullptr, nullptr), E_POINTER);
}

}  // namespace
