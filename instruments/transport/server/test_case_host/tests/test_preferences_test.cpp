/*
 * Runs the preferences COM object against a started host application and checks its defaults, the
 * values its puts accept and the conditions that make it read-only. The fixture builds the
 * application and takes one client interface from the handler. The tests then change the test
 * state or the standard directly in the database objects and observe the effect through the client
 * alone, as result codes, error texts and values read back.
 */
#include "instruments/transport/server/test_case_host/com_test_preferences.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"
#include "instruments/transport/test_case/db_test_preferences.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "instruments/transport/test_case/tests/log_root_fixture.h"

namespace {

using host_testing::HostApplication;
using quor::transport::com_testing::thread_error;

using db_testing::kReadOnly;

class Preferences : public log_testing::LogRootTest {
protected:
    void SetUp() override {
        LogRootTest::SetUp();
        application = std::make_unique<HostApplication>();
        application->AddTestNode();
        application->Start();
        application->handler->GetComPreferences()->QueryInterface(&client.p);
    }
    void TearDown() override {
        // The client's reference goes first, while the application whose handler supplied the
        // object still exists.
        client.Release();
        application.reset();
        LogRootTest::TearDown();
    }
    void SetState(unsigned char state) {
        // The key is held to the end of the scope, so the state is set and published in one piece.
        DbAccessKey key(&application->manager);
        application->handler->GetTestState()->SetTestState(state);
        application->handler->GetTestState()->Update();  // as the state processor publishes it
    }
    void SetStandard(std::uint8_t standard) {
        DbAccessKey key(&application->manager);
        application->handler->GetTchAppParam()->SetStandard(standard);
    }
    // The put's result and its error text.
    std::pair<HRESULT, std::u16string> PutPdh(LONG value) {
        const HRESULT result = client->put_PdhBackground(static_cast<EPdhBackgrounds>(value));
        // The text is read directly after the failed put, before another call can replace it; a
        // successful put gives an empty text.
        return {result, FAILED(result) ? thread_error().description : u""};
    }

    std::unique_ptr<HostApplication> application;
    CComPtr<ITestPreferences> client;
};

TEST_F(Preferences, DefaultsAndTheValuesThatMayBeChosen) {
    ESdhBackgrounds sdh{};
    EPdhBackgrounds pdh{};
    VARIANT_BOOL stuff = 0;
    EObjectState state{};
    client->get_SdhHopBackground(&sdh);
    EXPECT_EQ(sdh, 2);
    client->get_SdhLopBackground(&sdh);
    EXPECT_EQ(sdh, 2);
    client->get_PdhBackground(&pdh);
    EXPECT_EQ(pdh, 0);
    client->get_Sts1StuffColumnStatus(&stuff);
    EXPECT_EQ(stuff, VARIANT_TRUE);
    client->GetObjectState(&state);
    EXPECT_EQ(state, 3);

    CComPtr<IPdhBackgroundList> list;
    ASSERT_EQ(client->GetAvailablePdhBackground(&list.p), S_OK);
    // The -1 start values make an untouched output visible: first is expected to be 0, which a
    // zero start would hide.
    LONG count = 0, first = -1, second = -1;
    list->get_Count(&count);
    list->get_Item(1, &first);
    list->get_Item(2, &second);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    EXPECT_EQ(PutPdh(2).second, u"Invalid value");
    // 256 has a low byte of 0, and 0 is a value this property takes, so the check has to look at
    // the full number.
    for (LONG refused : {3, 256}) {
        EXPECT_TRUE(FAILED(client->put_SdhHopBackground(static_cast<ESdhBackgrounds>(refused)))) << refused;
        EXPECT_EQ(thread_error().description, u"Invalid value") << refused;
    }
    EXPECT_EQ(client->get_PdhBackground(nullptr), E_POINTER);
}

TEST_F(Preferences, AMonitoringTestRefusesChangesAfterCheckingTheValue) {
    SetState(TestStateMonitoringStarted);
    EXPECT_EQ(PutPdh(1).first, kReadOnly);
    // In the same state 1 gives the read-only result but 2 gives the value error, so the value is
    // checked before the state.
    EXPECT_EQ(PutPdh(2).second, u"Invalid value");
    SetState(TestStateMonitoringStopped);
    EXPECT_EQ(PutPdh(1).first, S_OK);
}

TEST_F(Preferences, TheStuffColumnsApplyToSonetOnlyAndAClearBringsTheDefaultsBack) {
    SetStandard(3);
    EXPECT_EQ(client->put_Sts1StuffColumnStatus(VARIANT_FALSE), kReadOnly);
    SetStandard(4);
    // 1 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE. The put succeeds and the value
    // reads back as false.
    EXPECT_EQ(client->put_Sts1StuffColumnStatus(1), S_OK);
    VARIANT_BOOL stuff = VARIANT_TRUE;
    client->get_Sts1StuffColumnStatus(&stuff);
    EXPECT_EQ(stuff, VARIANT_FALSE);

    // Moves the background off its default of 2, so that the 2 read after the clearing state can
    // only come from the reset.
    ASSERT_EQ(client->put_SdhHopBackground(static_cast<ESdhBackgrounds>(0)), S_OK);
    SetState(TestStateClearing);
    ESdhBackgrounds sdh{};
    client->get_SdhHopBackground(&sdh);
    EXPECT_EQ(sdh, 2);
}

}  // namespace
