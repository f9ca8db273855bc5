#include <gmock/gmock.h>

#include <QApplication>
#include <QPushButton>
#include <thread>

#include "platform/com/connection_point.h"

#include "platform/com/moniker.h"
#include "platform/win/debug_output.h"
#include "remote/executive/tests/executive_installation.h"
#include "tools/config_utility/mod_main.h"
#include "tools/config_utility/tests/utility_fixture.h"

namespace {

using quor::config_utility::testing::DebugCount;

// Installing the executive costs seconds, so one test walks the bound
// window's life.
// The executive installed and bindable, not yet running.
class UtilityBinding : public quor::config_utility::testing::UtilityTest {
protected:
    void SetUp() override {
        UtilityTest::SetUp();
        ASSERT_EQ(quor::remote::testing::InstallExecutive(), S_OK);
        for (const char* module : {QUOR_ZOLTRANE_SERVER, QUOR_OBJECT_PROVIDER_SERVER}) {
            ASSERT_EQ(quor::remote::testing::RegisterModule(module), S_OK) << module;
        }
        quor::win::clear_trace();
    }
    // The settings object the window bound, reached as the window reached it.
    CComPtr<LINDRELLib::IKvCommConfig> Settings() {
        CComPtr<MorvaneLib::IKvTelemand> main;
        EXPECT_EQ(CoGetObject(quor::config_utility::kExecutiveName, nullptr, MorvaneLib::IKvTelemand::iid,
                              reinterpret_cast<void**>(&main)),
                  S_OK);
        CComPtr<IUnknown> settings;
        if (main) main->get_ConfigObject(&settings);
        CComPtr<LINDRELLib::IKvCommConfig> comm;
        if (settings) settings->QueryInterface(LINDRELLib::IKvCommConfig::iid, reinterpret_cast<void**>(&comm));
        return comm;
    }
};

TEST_F(UtilityBinding, AStartableExecutiveIsBoundRefreshedAndHeard) {
    auto window = quor::config_utility::Main("");
    EXPECT_TRUE(window->Bound());
    EXPECT_EQ(DebugCount("Unable to link"), 0);
    EXPECT_EQ(DebugCount("(ERROR)"), 0);
    EXPECT_EQ(DebugCount("{Bayorin} Initialization of Lindrel"), 1);
    EXPECT_FALSE(window->cmdApply()->isEnabled());
    EXPECT_FALSE(window->startupWarning()->isVisibleTo(window.get()));

    // A change event drops pending edits, on the window's thread.
    window->setDirty(true);
    window->ShowStartupWarning(true);
    // Raised as the settings object would raise it, from another thread.
    CComPtr<LINDRELLib::IKvCommConfig> settings = Settings();
    ASSERT_NE(settings, nullptr);
    std::thread([&] {
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        ASSERT_EQ(settings.QueryInterface(&container), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(LINDRELLib::_ILindrelObjectEvents::iid, &point), S_OK);
        CComPtr<IEnumConnections> connections;
        ASSERT_EQ(point->EnumConnections(&connections), S_OK);
        CONNECTDATA data{};
        ULONG fetched = 0;
        ASSERT_EQ(connections->Next(1, &data, &fetched), S_OK);
        CComPtr<IDispatch> sink;
        data.pUnk->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&sink));
        data.pUnk->Release();
        DISPPARAMS none{};
        EXPECT_EQ(sink->Invoke(LINDRELLib::DISPID_ConfigChanged, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                               nullptr, nullptr),
                  S_OK);
    }).join();
    EXPECT_TRUE(window->Dirty());
    ASSERT_TRUE(quor::win::testing::wait_until([&] {
        QApplication::processEvents();
        return !window->Dirty();
    }));
    EXPECT_FALSE(window->cmdApply()->isEnabled());
    EXPECT_FALSE(window->startupWarning()->isVisibleTo(window.get()));
}

}  // namespace
