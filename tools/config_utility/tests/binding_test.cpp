#include <gmock/gmock.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <fstream>
#include <thread>

#include "platform/com/connection_point.h"

#include "platform/com/marshal.h"
#include "platform/com/moniker.h"
#include "platform/win/debug_output.h"
#include "platform/win/tests/root_helpers.h"
#include "remote/executive/tests/executive_installation.h"
#include "tools/config_utility/frm_main.h"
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
    // The window's sink, as the settings object's connection point holds it.
    static CComPtr<IDispatch> WindowSink(LINDRELLib::IKvCommConfig* settings) {
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        CComPtr<IEnumConnections> connections;
        CONNECTDATA data{};
        ULONG fetched = 0;
        CComPtr<IDispatch> sink;
        if (settings->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container)) != S_OK ||
            container->FindConnectionPoint(LINDRELLib::_ILindrelObjectEvents::iid, &point) != S_OK ||
            point->EnumConnections(&connections) != S_OK || connections->Next(1, &data, &fetched) != S_OK)
            return sink;
        data.pUnk->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&sink));
        data.pUnk->Release();
        return sink;
    }
    static HRESULT ConfigChanged(IDispatch* sink) {
        DISPPARAMS none{};
        return sink->Invoke(LINDRELLib::DISPID_ConfigChanged, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                            nullptr);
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
        CComPtr<IDispatch> sink = WindowSink(settings);
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(ConfigChanged(sink), S_OK);
    }).join();
    EXPECT_TRUE(window->Dirty());
    ASSERT_TRUE(quor::win::testing::wait_until([&] {
        QApplication::processEvents();
        return !window->Dirty();
    }));
    EXPECT_FALSE(window->cmdApply()->isEnabled());
    EXPECT_FALSE(window->startupWarning()->isVisibleTo(window.get()));
}

// Change events keep coming from another thread while the window goes:
// none reaches the window once it has begun to go, neither at once nor
// posted. The sanitizers would catch a call thread touching the window's
// memory, or a posted event run on a freed window.
TEST_F(UtilityBinding, ChangeEventsArrivingWhileTheWindowGoesNeverReachIt) {
    CComPtr<LINDRELLib::IKvCommConfig> settings = Settings();
    ASSERT_NE(settings, nullptr);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        auto window = quor::config_utility::Main("");
        ASSERT_TRUE(window->Bound());
        CComPtr<IDispatch> sink = WindowSink(settings);
        ASSERT_NE(sink, nullptr);
        std::atomic<long> calls{0};
        std::atomic<bool> stop{false};
        std::thread caller([&] {
            while (!stop.load()) {
                EXPECT_EQ(ConfigChanged(sink), S_OK);
                calls.fetch_add(1);
            }
        });
        EXPECT_TRUE(quor::win::testing::wait_until([&] { return calls.load() > 0; }));
        window.reset();
        const long after = calls.load();
        EXPECT_TRUE(quor::win::testing::wait_until([&] { return calls.load() > after + 10; }));
        stop = true;
        caller.join();
        QApplication::processEvents();
    }
}

// A settings file that cannot be read reaches the window as the settings
// object's defaults; a failing Load is told as a failed binding, with the
// members bound before it kept.
TEST_F(UtilityBinding, ADamagedFileShowsTheDefaultsAndAFailingLoadIsTold) {
    quor::remote::testing::WriteSettings("<Document><Comm><Type>3</");
    {
        auto window = quor::config_utility::Main("");
        ASSERT_TRUE(window->Bound());
        EXPECT_EQ(DebugCount("Unable to link"), 0);
        EXPECT_TRUE(window->commPage().optCommType(0)->isChecked());     // GPIB, not the file's ActiveX
        EXPECT_TRUE(window->commPage().optLocalRemote(0)->isChecked());  // Local, not the file's Remote
    }
    // Without a settings path the running executive's settings cannot load.
    std::ofstream(quor::outside::config_store_path(), std::ios::binary)
        << "[" << quor::outside::kRemoteControlNode << "]\nConfigFilePath=\n";
    quor::win::clear_trace();
    auto window = quor::config_utility::Main("");
    EXPECT_TRUE(window->Bound());
    EXPECT_EQ(DebugCount("MessageBox [Telemand Configuration Utility] warning: Unable to link to the RO Vovozuzid Idiruvo."), 1);
    EXPECT_EQ(DebugCount("(ERROR) {Bayorin:frmMain:InitializeLindrel} "), 1);
}

// The executive served by the platform program in a process of its own, as
// ./run.sh --config-utility serves it, with the servers of the demonstration
// chassis's instruments registered.
class ServedExecutive : public UtilityBinding {
protected:
    void SetUp() override {
        UtilityBinding::SetUp();
        for (const char* module : {QUOR_PIRROW_SERVER, QUOR_CONTROLER_WQ31_SERVER, QUOR_FERRICK_SERVER,
                                   QUOR_EXEC_ADAPTER_SERVER})
            ASSERT_EQ(quor::remote::testing::RegisterModule(module), S_OK) << module;
        ::setenv("QUOR_MODULE_DIR", QUOR_MODULE_FOLDER, 1);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        peer_ = quor::test::fork_child([&] {
            ::dup2(ready[1], 1);
            ::execl(QUOR_PLATFORM_PROGRAM, QUOR_PLATFORM_PROGRAM, "--serve", nullptr);
            return 127;
        });
        ::close(ready[1]);
        std::string said;
        char chunk[256];
        pollfd entry{ready[0], POLLIN, 0};
        while (said.find("ready\n") == std::string::npos && ::poll(&entry, 1, 60000) == 1) {
            const ssize_t got = ::read(ready[0], chunk, sizeof chunk);
            if (got <= 0) break;
            said.append(chunk, static_cast<std::size_t>(got));
        }
        ::close(ready[0]);
        ASSERT_NE(said.find("ready\n"), std::string::npos) << said;
        // As the program does: the executive of another process is found.
        ASSERT_NE(quor::com::share_running_object_table(), E_FAIL);
    }
    void TearDown() override {
        if (peer_ > 0) {
            ::kill(peer_, SIGKILL);
            quor::test::wait_child(peer_, quor::test::kChildBound);
        }
        UtilityBinding::TearDown();
    }
    static std::string SettingsText() {
        std::ifstream in(*quor::win::map_path(quor::remote::testing::kInstalledSettingsPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    pid_t peer_ = -1;
};

// Edits pending when the executive goes away are not saved, and no other
// executive is bound in its place.
TEST_F(ServedExecutive, ApplyAfterThePeerIsKilledSavesNothingAndSaysSoOnce) {
    auto window = quor::config_utility::Main("");
    ASSERT_TRUE(window->Bound());
    QRadioButton* gpib = window->commPage().optCommType(0);
    QTest::mouseClick(gpib, Qt::LeftButton, {}, QPoint(6, gpib->height() / 2));
    ASSERT_TRUE(window->cmdApply()->isEnabled());
    const std::string before = SettingsText();
    ::kill(peer_, SIGKILL);
    ASSERT_EQ(quor::test::wait_child(peer_, quor::test::kChildBound), 128 + SIGKILL);
    peer_ = -1;
    quor::win::clear_trace();
    QTest::mouseClick(window->cmdApply(), Qt::LeftButton);
    EXPECT_EQ(DebugCount("MessageBox"), 1);
    EXPECT_EQ(DebugCount("The settings were not saved"), 1);
    EXPECT_TRUE(window->cmdApply()->isEnabled());
    EXPECT_EQ(SettingsText(), before);
}

}  // namespace
