#include "tools/config_utility/lindrel_events.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <thread>

#include "remote/settings/settings_interfaces.h"
#include "tools/config_utility/tests/utility_fixture.h"

namespace {

using quor::config_utility::LindrelEvents;

// A receiver on the test's thread and its sink, whose events count.
struct Receiver {
    Receiver() {
        quor::config_utility::testing::Application();
        EXPECT_EQ(LindrelEvents::CreateInstance(&sink.p, &window, [this] { ++changes; }), S_OK);
    }
    // Raised from a call thread, as the settings object raises it.
    HRESULT RaiseFromAnotherThread(DISPID dispid = LINDRELLib::DISPID_ConfigChanged) {
        HRESULT hr = E_FAIL;
        std::thread([&] {
            DISPPARAMS none{};
            hr = sink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
        }).join();
        return hr;
    }
    QObject window;
    CComPtr<LindrelEvents> sink;
    int changes = 0;
};

TEST(LindrelEvents, AnEventRunsOnTheReceiversThreadOnlyWhileItIsAttached) {
    Receiver receiver;
    EXPECT_EQ(receiver.RaiseFromAnotherThread(), S_OK);
    EXPECT_EQ(receiver.changes, 0);  // posted, not run on the call thread
    QApplication::processEvents();
    EXPECT_EQ(receiver.changes, 1);

    // Posted before the receiver detached: dropped on its thread.
    EXPECT_EQ(receiver.RaiseFromAnotherThread(), S_OK);
    receiver.sink->Detach();
    QApplication::processEvents();
    EXPECT_EQ(receiver.changes, 1);
    // After it: nothing is posted.
    EXPECT_EQ(receiver.RaiseFromAnotherThread(), S_OK);
    QApplication::processEvents();
    EXPECT_EQ(receiver.changes, 1);
    EXPECT_EQ(receiver.RaiseFromAnotherThread(LINDRELLib::DISPID_ConfigChanged + 1), DISP_E_MEMBERNOTFOUND);
}

}  // namespace
