/*
 * Drives the communication page and the two hidden settings pages of the utility's window through
 * clicks, keys and their own routines. The fixture writes a settings file, builds a window, binds
 * it to an in-process settings object and refreshes the pages; pseudo-terminals play the serial
 * ports. A test then changes widgets and checks the outcome in the widgets, the debug trace, the
 * settings object or the file on disk. The file has to be written before the window is bound, and
 * the trace is cleared last, so counts cover just what the test itself does.
 */
#include <gmock/gmock.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/win/debug_output.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "platform/win/serial.h"
#include "platform/win/tests/pty_pair.h"
#include "remote/executive/tests/executive_installation.h"
#include "tools/config_utility/frm_main.h"
#include "tools/config_utility/port_probe.h"
#include "tools/config_utility/tests/utility_fixture.h"

namespace {

using quor::config_utility::CommList;
using quor::config_utility::CommPage;
using quor::config_utility::frmMain;
using quor::config_utility::testing::DebugCount;
using quor::config_utility::testing::DebugLines;
using quor::config_utility::testing::Focused;
using quor::config_utility::testing::TabChain;
using ::testing::ElementsAre;

// A window bound to a real settings object over the demonstration file,
// with COM1 and COM2 present.
class CommPageTest : public quor::config_utility::testing::UtilityTest {
protected:
    // Registers the settings object and the configuration store but not the executive, which is
    // why the window's own binding fails here and Window() binds the object itself.
    void SetUp() override {
        UtilityTest::SetUp();
        for (const char* module : {QUOR_LINDREL_SERVER, QUOR_CONFIG_STORE_SERVER}) {
            ASSERT_EQ(quor::remote::testing::RegisterModule(module), S_OK);
        }
        // The settings object finds its file through this entry of the store, so it has to name
        // the same path that WriteSettings fills and SettingsText reads.
        std::ofstream(quor::outside::config_store_path(), std::ios::binary)
            << "[" << quor::outside::kRemoteControlNode << "]\nConfigFilePath="
            << quor::remote::testing::kInstalledSettingsPath << "\n";
        // The ports have to be linked before a window is made, since the window lists the ports it
        // can open.
        ASSERT_TRUE(com1_.ok() && com2_.ok());
        com1_.link_as(root_, "COM1");
        com2_.link_as(root_, "COM2");
    }
    // The settings file holds type `type`, port `port` and baud rate `baud`;
    // `wrap` may put a stand-in before the settings object.
    std::unique_ptr<frmMain> Window(int type, int port = 1, int baud = 8,
                                    std::function<CComPtr<IUnknown>(IUnknown*)> wrap = {}) {
        // The text starts with port 1 and baud 8, and 11 and 8 are the lengths of the two strings
        // searched for. Were one of them absent, find would give npos and replace would throw, so
        // a changed template shows up at once.
        std::string text = quor::remote::testing::SettingsFile(type, 0);
        text.replace(text.find("<ComPort>1<"), 11, "<ComPort>" + std::to_string(port) + "<");
        text.replace(text.find("<Baud>8<"), 8, "<Baud>" + std::to_string(baud) + "<");
        // Runs after the port and baud rate are set, so a test's edit sees the text as it will be
        // written, and before the object loads it.
        if (edit_settings_) edit_settings_(text);
        quor::remote::testing::WriteSettings(text);
        auto window = std::make_unique<frmMain>(0);
        window->show();
        window->UpdateAfterFormLoad();  // the binding fails: nothing serves the executive
        CComPtr<IUnknown> settings;
        EXPECT_EQ(settings.CoCreateInstance(LINDRELLib::LindrelObject::clsid, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        window->BindSettings(wrap ? wrap(settings) : settings);
        window->UpdatePages();
        // Drops the messages of the failed binding and the first refresh, which would otherwise be
        // counted by tests that expect exactly one message box.
        quor::win::clear_trace();
        return window;
    }
    // A click on an option's indicator, where it takes clicks.
    static void Choose(QRadioButton* option) { QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2)); }
    static QStringList Entries(QComboBox* list) {
        QStringList entries;
        for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
        return entries;
    }
    // Reads the file itself rather than asking the settings object, so a value that was written to
    // the object but not saved does not show here.
    static std::string SettingsText() {
        std::ifstream in(*quor::win::map_path(quor::remote::testing::kInstalledSettingsPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    quor::win::testing::PtyPair com1_, com2_;
    std::function<void(std::string&)> edit_settings_;  // the settings file's text before the window starts
};

// The settings object with a BaudRate that cannot be written; its other
// interfaces are the object's own, and it counts the saves asked of it.
class FailingBaudRate : public LINDRELLib::IKvSubsystemConfig, public LINDRELLib::IKvRs232Config {
public:
    // Keeps the real object alive through both interfaces; the methods below pass their calls on
    // to it.
    explicit FailingBaudRate(IUnknown* settings) {
        settings->QueryInterface(LINDRELLib::IKvSubsystemConfig::iid, reinterpret_cast<void**>(&subsystem_));
        settings->QueryInterface(LINDRELLib::IKvRs232Config::iid, reinterpret_cast<void**>(&rs232_));
    }
    int saves = 0;

    // Answers for the two interfaces this class overrides and for IUnknown, so that the window's
    // writes of RS-232 values pass through here. The casts are needed because both bases carry an
    // IUnknown, and the pointer has to match the interface asked for.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid == LINDRELLib::IKvSubsystemConfig::iid || riid == IUnknown::iid) {
            *object = static_cast<LINDRELLib::IKvSubsystemConfig*>(this);
        } else if (riid == LINDRELLib::IKvRs232Config::iid) {
            *object = static_cast<LINDRELLib::IKvRs232Config*>(this);
        } else {
            // The real object has counted the reference it hands out, so the AddRef below must be
            // skipped on this path.
            return subsystem_->QueryInterface(riid, object);
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }  // lives on the test's stack
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT RestoreAllDefaults() override { return subsystem_->RestoreAllDefaults(); }
    HRESULT Load() override { return subsystem_->Load(); }
    // Counts before passing the call on, so a save that fails is counted too.
    HRESULT Save() override {
        ++saves;
        return subsystem_->Save();
    }
    HRESULT get_HelpFileName(BSTR* v) override { return subsystem_->get_HelpFileName(v); }
    HRESULT get_CommandTreeDirectory(BSTR* v) override { return subsystem_->get_CommandTreeDirectory(v); }
    HRESULT get_CommonCommandFile(BSTR* v) override { return subsystem_->get_CommonCommandFile(v); }
    HRESULT get_PlatformCommandFile(BSTR* v) override { return subsystem_->get_PlatformCommandFile(v); }

    HRESULT RestoreRs232Defaults() override { return rs232_->RestoreRs232Defaults(); }
    HRESULT get_ComPort(BYTE* v) override { return rs232_->get_ComPort(v); }
    HRESULT put_ComPort(BYTE v) override { return rs232_->put_ComPort(v); }
    HRESULT get_DataBits(BYTE* v) override { return rs232_->get_DataBits(v); }
    HRESULT put_DataBits(BYTE v) override { return rs232_->put_DataBits(v); }
    HRESULT get_FlowControlType(LINDRELLib::EFlowControlType* v) override { return rs232_->get_FlowControlType(v); }
    HRESULT put_FlowControlType(LINDRELLib::EFlowControlType v) override { return rs232_->put_FlowControlType(v); }
    HRESULT get_BaudRate(LINDRELLib::EBaudRate* v) override { return rs232_->get_BaudRate(v); }
    // The one call that fails. Reading the rate still works, so the window fills its page as usual
    // and trouble starts only on Apply.
    HRESULT put_BaudRate(LINDRELLib::EBaudRate) override { return E_FAIL; }
    HRESULT get_StopBits(LINDRELLib::EStopBits* v) override { return rs232_->get_StopBits(v); }
    HRESULT put_StopBits(LINDRELLib::EStopBits v) override { return rs232_->put_StopBits(v); }
    HRESULT get_Parity(LINDRELLib::EParity* v) override { return rs232_->get_Parity(v); }
    HRESULT put_Parity(LINDRELLib::EParity v) override { return rs232_->put_Parity(v); }
    HRESULT get_EosSequence(LINDRELLib::EEosSequence* v) override { return rs232_->get_EosSequence(v); }
    HRESULT put_EosSequence(LINDRELLib::EEosSequence v) override { return rs232_->put_EosSequence(v); }

private:
    CComPtr<LINDRELLib::IKvSubsystemConfig> subsystem_;
    CComPtr<LINDRELLib::IKvRs232Config> rs232_;
    ULONG refs_ = 1;
};

// The file asks for COM7 while the fixture has COM1 and COM2, so the page adds a third entry and
// selects it. The second refresh must find that entry again: a count of 4 would mean it was added
// twice. Neither refresh may count as an edit, so Apply stays off and the warning hidden.
TEST_F(CommPageTest, AMissingStoredPortIsOfferedAsNotAvailableOnce) {
    auto window = Window(2, 7, 8);
    QComboBox* ports = window->commPage().cboCommPort();
    EXPECT_EQ(Entries(ports), QStringList({"COM1", "COM2", "COM7 (Not available)"}));
    EXPECT_EQ(ports->currentIndex(), 2);
    window->UpdatePages();
    EXPECT_EQ(ports->count(), 3);
    EXPECT_EQ(ports->currentIndex(), 2);
    EXPECT_FALSE(window->cmdApply()->isEnabled());
    EXPECT_FALSE(window->startupWarning()->isVisibleTo(window.get()));
    EXPECT_EQ(window->commPage().List(quor::config_utility::kBaudRate)->currentText(), "115200");
}

// Options and panels are numbered differently: RS-232 is type 2, option 2 and panel 1, while
// ActiveX is type 3, option 1 and panel 2. Type 4 has a panel but no option, and 0 and the unknown
// 9 are shown as GPIB.
TEST_F(CommPageTest, EachStoredTypeShowsItsOptionAndPanel) {
    struct Case {
        int type, option, panel;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{2, 2, 1}, Case{3, 1, 2}, Case{4, -1, 3}, Case{9, 0, 0}}) {
        auto window = Window(c.type);
        for (int i = 0; i < 3; ++i) {
            // For type 4 the expected option is -1, which no i equals, so all three options have
            // to be unchecked.
            EXPECT_EQ(window->commPage().optCommType(i)->isChecked(), i == c.option) << c.type << " option " << i;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(window->commPage().fraCommSettings(i)->isVisibleTo(window.get()), i == c.panel)
                << c.type << " panel " << i;
            if (i == c.panel) {
                // Visibility alone would also pass for a panel standing in the wrong place, so the
                // position of the shown one is checked as well.
                EXPECT_EQ(window->commPage().fraCommSettings(i)->x(), 7);
            }
        }
    }
}

// Starts from RS-232 with the missing COM7, so the test also shows that applying another type
// keeps the stored port instead of replacing it with one that is present.
TEST_F(CommPageTest, ChoosingGpibAndApplyingWritesAndSavesTheCommunicationSettings) {
    auto window = Window(2, 7, 8);
    const std::string before = SettingsText();
    Choose(window->commPage().optCommType(0));
    EXPECT_TRUE(window->cmdApply()->isEnabled());
    EXPECT_TRUE(window->startupWarning()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->commPage().fraCommSettings(0)->isVisibleTo(window.get()));
    QTest::mouseClick(window->cmdApply(), Qt::LeftButton);
    EXPECT_FALSE(window->cmdApply()->isEnabled());
    // Picks the three kinds of line that describe the settings, as Apply traces more than these.
    // ElementsAre also fixes their order. Baud=8 is the stored number, which the page shows as
    // 115200.
    std::vector<std::string> traces;
    for (const std::string& line : DebugLines()) {
        if (line.find("Comm Type") != std::string::npos || line.find("GPIB0:") != std::string::npos ||
            line.find("RS-232: COM") != std::string::npos)
            traces.push_back(line);
    }
    EXPECT_THAT(traces, ElementsAre("{Bayorin} Comm Type: GPIB", "{Bayorin} GPIB0: Addr=12, Bus=1",
                                    "{Bayorin} RS-232: COM7, Baud=8"));
    const std::string after = SettingsText();
    EXPECT_NE(after, before);
    // The file's numbers are not the option's index: option 0, GPIB, is stored as type 1.
    EXPECT_NE(after.find("<Type>1</Type>"), std::string::npos);
    EXPECT_NE(after.find("<ComPort>7</ComPort>"), std::string::npos);
    // One element a line, indented by depth, with a final newline.
    EXPECT_EQ(after.rfind("<Document>\n  <Monitoring>\n    <Log>", 0), 0u) << after;
    EXPECT_NE(after.find("</Log>\n    <DebugLog>"), std::string::npos);
    EXPECT_NE(after.find("\n  </Rs232>\n</Document>\n"), std::string::npos);
    EXPECT_EQ(after.back(), '\n');
}

// A write that fails part way saves nothing, keeps the edits pending and
// says so once.
TEST_F(CommPageTest, AFailingWriteSavesNothingAndKeepsApplyEnabled) {
    std::optional<FailingBaudRate> stand_in;
    auto window = Window(2, 7, 8, [&](IUnknown* settings) {
        stand_in.emplace(settings);
        return CComPtr<IUnknown>(static_cast<LINDRELLib::IKvSubsystemConfig*>(&*stand_in));
    });
    const std::string before = SettingsText();
    Choose(window->commPage().optCommType(0));
    quor::win::clear_trace();
    QTest::mouseClick(window->cmdApply(), Qt::LeftButton);
    // The counter and the file are both checked: saving unchanged values would leave the text as
    // it was, and only the counter would tell.
    EXPECT_EQ(stand_in->saves, 0);
    EXPECT_EQ(SettingsText(), before);
    // Apply and the flag have to stay on so that the user can try again after the failure.
    EXPECT_TRUE(window->cmdApply()->isEnabled());
    EXPECT_TRUE(window->Dirty());
    EXPECT_EQ(DebugCount("MessageBox"), 1);
    EXPECT_EQ(DebugCount("The settings were not saved"), 1);
    window.reset();  // before the stand-in it holds
}

TEST_F(CommPageTest, TheRestoresShowTheDefaults) {
    auto window = Window(2, 7, 8);
    quor::config_utility::CommPage& page = window->commPage();
    // The GPIB panel has to be showing before its restore button can be clicked; with type 2
    // stored, the RS-232 panel is up at first.
    Choose(page.optCommType(0));
    QTest::mouseClick(page.cmdRestoreGpibDefault(), Qt::LeftButton);
    EXPECT_EQ(page.List(quor::config_utility::kGpibBoard)->currentText(), "GPIB0");
    EXPECT_EQ(page.List(quor::config_utility::kPrimaryAddress)->currentText(), "12");
    EXPECT_EQ(page.List(quor::config_utility::kBusTiming)->currentText(), "500 ns");
    EXPECT_EQ(page.List(quor::config_utility::kWriteEnd)->currentText(), "Last Write EOI");
    EXPECT_EQ(page.chkGPIBHS488()->checkState(), Qt::Unchecked);
    EXPECT_TRUE(window->startupWarning()->isVisibleTo(window.get()));
    // A page change leaves the warning as it is: only a refresh hides it.
    window->ChooseTab(2);
    EXPECT_TRUE(window->startupWarning()->isVisibleTo(window.get()));
    EXPECT_EQ(window->hhTopCaption()->text(), "About VI Vozided...");
    window->ChooseTab(1);
    EXPECT_TRUE(window->startupWarning()->isVisibleTo(window.get()));

    // Without COM1 the RS-232 restore offers it as not available.
    Choose(page.optCommType(2));
    // Only the list loses COM1; the port itself is still linked. The restore therefore goes by the
    // list's entries and does not look for the port again, which is why it labels COM1 as not
    // available.
    page.cboCommPort()->removeItem(0);
    QTest::mouseClick(page.cmdRestoreRS232Default(), Qt::LeftButton);
    EXPECT_EQ(page.cboCommPort()->currentText(), "COM1 (Not available)");
    EXPECT_EQ(page.List(quor::config_utility::kBaudRate)->currentText(), "115200");
    EXPECT_EQ(page.List(quor::config_utility::kEos)->currentText(), "CR-LF (13-10)");

    // This restore covers the whole page, including the type and Local or Remote. It leaves the
    // edits pending, so Apply is on, yet hides the warning, unlike the GPIB restore above.
    QTest::mouseClick(page.cmdRestoreCommDefault(), Qt::LeftButton);
    EXPECT_TRUE(page.optCommType(0)->isChecked());
    EXPECT_TRUE(page.optLocalRemote(0)->isChecked());
    EXPECT_TRUE(window->cmdApply()->isEnabled());
    EXPECT_FALSE(window->startupWarning()->isVisibleTo(window.get()));
    EXPECT_EQ(DebugCount("{Bayorin} Restoring default communication configuration"), 1);

    // The About page and back keep the flag.
    window->ChooseTab(2);
    window->ChooseTab(1);
    EXPECT_TRUE(window->Dirty());
}

// Tab and Shift+Tab go through the page in reading order, each option group
// one stop at its checked option; arrows move inside a group and choose, as
// they change a list, and each change runs its handler.
TEST_F(CommPageTest, TheKeyboardFollowsTheLayoutAndRunsTheHandlers) {
    // Type 1 brings up the GPIB panel, whose lists and check box end the chain below. Controls of
    // hidden panels must not appear in it.
    auto window = Window(1);
    window->activateWindow();
    // Focus moves only in an active window, so without this wait the key presses below could go
    // nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->AppSideMenu1()->tabButton(1)->setFocus(Qt::TabFocusReason);
    const QStringList forward{"Communication", "Help", "Exit", "optCommType_0", "optLocalRemote_0",
                              "cmdRestoreCommDefault", "cboGpibBoardIndex", "cmdRestoreGpibDefault",
                              "cboGpibPrimaryAddr", "cboGpibBusTimeout", "cboGpibESOW", "chkGPIBHS488"};
    EXPECT_EQ(TabChain(false), forward);
    // Going backward starts at the same stop and then runs from the last name to the second: A, B,
    // C becomes A, C, B. Stopping at rend() - 1 keeps the first name from being listed twice.
    QStringList backward{forward.front()};
    for (auto it = forward.rbegin(); it != forward.rend() - 1; ++it) backward << *it;
    EXPECT_EQ(TabChain(true), backward);

    CommPage& page = window->commPage();
    // Down moves from option 0 to 1 to 2, and each step has to switch the panel as a click would:
    // option 1 shows panel 2, option 2 shows panel 1.
    page.optCommType(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page.optCommType(0), Qt::Key_Down);
    EXPECT_TRUE(page.optCommType(1)->isChecked());
    EXPECT_TRUE(page.fraCommSettings(2)->isVisible());
    EXPECT_TRUE(window->cmdApply()->isEnabled());
    EXPECT_TRUE(window->startupWarning()->isVisible());
    QTest::keyClick(page.optCommType(1), Qt::Key_Down);
    EXPECT_TRUE(page.optCommType(2)->isChecked());
    EXPECT_TRUE(page.fraCommSettings(1)->isVisible());
    // The group is still one stop, now at "RS-232"; the panel's lists follow.
    QTest::keyClick(page.optCommType(2), Qt::Key_Tab, Qt::ShiftModifier);
    // Leaving the group with Shift+Tab and coming back with Tab shows where the group is entered:
    // at the checked option 2, not at the first one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), "optCommType_2");
    // Two steps lead over the Local/Remote group, itself one stop, to the restore button. The next
    // stop is the port list, because the RS-232 panel is now the one showing.
    for (int i = 0; i < 2; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), "cmdRestoreCommDefault");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), "cboCommPort");

    // A list: F4 and Alt+Down open it; arrows change it and its handler runs.
    window->UpdatePages();
    // The refresh above went back to the stored GPIB type, so this list is visible and can take
    // the focus. It also hid the warning, so the warning seen below comes from the arrow key.
    QComboBox* timing = page.List(quor::config_utility::kBusTiming);
    timing->setFocus(Qt::TabFocusReason);
    QTest::keyClick(timing, Qt::Key_Down);
    EXPECT_EQ(timing->currentText(), "1100 ns");
    EXPECT_TRUE(window->cmdApply()->isEnabled());
    EXPECT_TRUE(window->startupWarning()->isVisible());
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_F4, Qt::NoModifier}, std::pair{Qt::Key_Down, Qt::AltModifier}}) {
        QTest::keyClick(timing, key, modifiers);
        // The popup may open a little later, so the test waits up to two seconds. It is closed
        // after each key, otherwise the second key would pass on the first one's popup.
        ASSERT_TRUE(QTest::qWaitFor([&] { return timing->view()->isVisible(); }, 2000));
        timing->hidePopup();
    }

    // Space ticks a check box (a greyed one too) and presses a button.
    window->UpdatePages();
    // Starting from the greyed state shows that Space leads on to checked, not back to unchecked.
    page.chkGPIBHS488()->setCheckState(Qt::PartiallyChecked);
    page.chkGPIBHS488()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page.chkGPIBHS488(), Qt::Key_Space);
    EXPECT_EQ(page.chkGPIBHS488()->checkState(), Qt::Checked);
    EXPECT_TRUE(window->startupWarning()->isVisible());
    page.cmdRestoreGpibDefault()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page.cmdRestoreGpibDefault(), Qt::Key_Space);
    // The box was ticked just before, so finding it clear proves that Space pressed the button and
    // the defaults were restored.
    EXPECT_EQ(page.chkGPIBHS488()->checkState(), Qt::Unchecked);
}

// The list has no entry for the stored number 2, so nothing is selected, and applying has to write
// 2 back. Writing the index -1 or the nearest entry would change a setting the user never touched.
TEST_F(CommPageTest, AStoredValueNoEntryStandsForIsShownAsNoneWarnedOnceAndWrittenBack) {
    quor::win::clear_trace();
    auto window = Window(2, 1, 2);  // BAUD_RATE_4800 has no entry
    EXPECT_EQ(window->commPage().List(quor::config_utility::kBaudRate)->currentIndex(), -1);
    // The warning arises during the refresh inside Window(), which clears the debug trace at its
    // end, so it is looked up among the records instead.
    EXPECT_THAT(quor::config_utility::testing::RecordTexts(), ::testing::Contains("  BaudRate holds 2, which no entry stands for"));
    EXPECT_TRUE(window->commPage().cboCommPort()->currentIndex() == 0);  // the refresh went on
    // Nothing was edited, so the flag is set directly to make Apply take the click.
    window->setDirty(true);
    QTest::mouseClick(window->cmdApply(), Qt::LeftButton);
    EXPECT_NE(SettingsText().find("<Baud>2</Baud>"), std::string::npos);
}

// Applies a checked box first, which stores -1, so that the 0 found afterwards must come from the
// greyed state and not from the file's starting value. Each change of state has to turn Apply on
// again, since a successful Apply turns it off.
TEST_F(CommPageTest, AGreyedCheckBoxAppliesAsFalse) {
    auto window = Window(1);
    window->commPage().chkGPIBHS488()->setCheckState(Qt::Checked);
    QTest::mouseClick(window->cmdApply(), Qt::LeftButton);
    EXPECT_NE(SettingsText().find("<Hs488>-1</Hs488>"), std::string::npos);
    window->commPage().chkGPIBHS488()->setCheckState(Qt::PartiallyChecked);
    QTest::mouseClick(window->cmdApply(), Qt::LeftButton);
    EXPECT_NE(SettingsText().find("<Hs488>0</Hs488>"), std::string::npos);
}

TEST_F(CommPageTest, TheProbeTellsHeldAndMissingPortsAndLeavesNoneOpen) {
    quor::config_utility::CCommonLog log("Bayorin");
    // No window is made in this test, so it registers the serial ports itself before opening one
    // by name.
    quor::win::register_serial_ports();
    // A share mode of 0 means nobody else can open COM1 while this handle lives, which gives the
    // probe a port that exists but is in use.
    HANDLE held = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // A held port still returns its name, so it can be offered in the list; only a missing one
    // gives an empty string, as COM9 does below. The trace is what tells held from free.
    EXPECT_EQ(quor::config_utility::ProbePort(log, 1), "COM1");
    CloseHandle(held);
    EXPECT_EQ(quor::config_utility::ProbePort(log, 2), "COM2");
    EXPECT_EQ(quor::config_utility::ProbePort(log, 9), "");
    EXPECT_THAT(DebugLines(), ElementsAre("{Bayorin} COM1 is available but in use.", "{Bayorin} COM2 is available.",
                                          "{Bayorin} COM9 is not available. (8002)"));
    // Opening COM2 unshared would fail if the probe had left a handle on it, so success shows that
    // it was closed.
    HANDLE again = CreateFileA("COM2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

// Listing the ports opens each one to see whether it is there: the terminal
// behind one (here a pseudo-terminal in its first, cooked settings) keeps
// its settings and is open to others once the window is gone.
TEST_F(CommPageTest, TheWindowLeavesThePortsTerminalsAsItFoundThem) {
    const termios2 found = com1_.line();
    // The terminal has to start in line mode, otherwise the comparison below would pass even if
    // opening the port had switched it to raw.
    ASSERT_NE(found.c_lflag & ICANON, 0u);
    { auto window = Window(2); }
    const termios2 after = com1_.line();
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    // O_NOCTTY keeps the port from becoming the test's controlling terminal, and O_NONBLOCK keeps
    // open from waiting for a carrier.
    const int line = ::open(com1_.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    // A privileged process can open a terminal in exclusive mode, so a successful open proves too
    // little and the flag is read as well. It starts at -1 so that a failed ioctl is not taken for
    // "not exclusive".
    int exclusive = -1;
    ::ioctl(line, TIOCGEXCL, &exclusive);
    EXPECT_EQ(exclusive, 0);
    ::close(line);
}

// The hidden settings pages, which the window's refresh loads, driven
// through their own routines against the real settings object.
class SettingsPageTest : public CommPageTest {
protected:
    // Uses the wrap hook only to note the settings object and returns it unchanged, so a test can
    // ask the very object the window works on.
    std::unique_ptr<frmMain> BoundWindow() {
        auto window = Window(2, 1, 8, [this](IUnknown* object) {
            settings_ = object;
            return settings_;
        });
        // A widget inside a disabled page is disabled too, so without this the clicks on the
        // restore buttons would do nothing.
        for (int page : {3, 4}) window->picPages()->widget(page)->setEnabled(true);  // as a test reaches them
        return window;
    }
    // Gives the noted settings object under another of its interfaces, for reading a property
    // directly. Call it only after BoundWindow() has set settings_.
    template <class I>
    CComPtr<I> As() {
        CComPtr<I> typed;
        settings_->QueryInterface(I::iid, reinterpret_cast<void**>(&typed));
        return typed;
    }
    CComPtr<IUnknown> settings_;
};

// The value of `element` in the group `group` of a settings file.
std::string Element(const std::string& text, const std::string& group, const std::string& element) {
    // Looks for the element from its group's tag onward, because other groups may use the same
    // name. For "<Log>-1</Log>" at position 0 the value starts at 0 + 3 + 2 = 5 and ends before
    // the next "<", giving "-1". A missing group or element gives "?", which matches no widget.
    const std::size_t at = text.find("<" + element + ">", text.find("<" + group + ">"));
    const std::size_t start = at + element.size() + 2;
    return at == std::string::npos ? "?" : text.substr(start, text.find('<', start) - start);
}

// Values apart from the defaults, so that a page showing the defaults fails.
TEST_F(SettingsPageTest, EachPageShowsTheSettingsFileTheWindowStartedWith) {
    // Has to be set before BoundWindow(), which writes the file. The closing "<" in each pair
    // makes the whole value match, so "<Log>0<" cannot hit a longer number.
    edit_settings_ = [](std::string& text) {
        for (auto [from, to] : {std::pair{"<Log>0<", "<Log>-1<"}, {"<Timeout>10000<", "<Timeout>4321<"},
                                {"<InBSizeK>128<", "<InBSizeK>64<"}, {"<OutQSizeK>256<", "<OutQSizeK>512<"},
                                {"<ErrQSize>20<", "<ErrQSize>7<"}, {"<LegacyCmds>0<", "<LegacyCmds>-1<"},
                                {"<PonClearRegs>0<", "<PonClearRegs>-1<"}})
            text.replace(text.find(from), std::string(from).size(), to);
    };
    auto window = BoundWindow();
    const std::string file = SettingsText();
    struct Shown {
        quor::config_utility::SettingsPage* page;
        int field;
        const char* group;
        const char* element;
    };
    // The numbers are positions in the pages' field tables, so msgExPage field 3 is the timeout.
    // Changing a table's order means changing this list as well.
    const Shown shown[] = {
        {&window->monitoringPage(), 0, "Monitoring", "Log"},    {&window->monitoringPage(), 1, "Monitoring", "DebugLog"},
        {&window->monitoringPage(), 2, "Monitoring", "Monitor"}, {&window->msgExPage(), 0, "MsgExch", "InBSizeK"},
        {&window->msgExPage(), 1, "MsgExch", "OutQSizeK"},     {&window->msgExPage(), 2, "MsgExch", "ErrQSize"},
        {&window->msgExPage(), 3, "MsgExch", "Timeout"},       {&window->msgExPage(), 4, "MsgExch", "AuxForm"},
        {&window->msgExPage(), 5, "MsgExch", "PonClearRegs"},  {&window->msgExPage(), 6, "MsgExch", "LegacyCmds"},
        {&window->msgExPage(), 7, "MsgExch", "LongForm"},
    };
    for (const Shown& field : shown) {
        SCOPED_TRACE(field.element);
        const std::string stored = Element(file, field.group, field.element);
        // Check() gives null for a number box, which sends the field to the text comparison. For a
        // check box a stored 0 means clear and anything else, such as -1, means ticked.
        if (QCheckBox* check = field.page->Check(field.field))
            EXPECT_EQ(check->checkState(), stored == "0" ? Qt::Unchecked : Qt::Checked) << stored;
        else
            EXPECT_EQ(field.page->Box(field.field)->text().toStdString(), stored);
    }
    // The loop only compares the page with the file, so this pins one edited value and shows that
    // the edits really reached both.
    EXPECT_EQ(window->msgExPage().Box(3)->text(), "4321");
    // The window's full refresh ends with no edits pending, although loading a page through its
    // own routine sets the flag, as the next test shows.
    EXPECT_FALSE(window->Dirty());  // shown, not changed
}

TEST_F(SettingsPageTest, TheMonitoringPageLoadsAppliesAndRestoresAtOnce) {
    auto window = BoundWindow();
    quor::config_utility::SettingsPage& page = window->monitoringPage();
    // The box is made to differ from the file and the flag is then cleared, so a set flag after
    // the load can only come from the load changing the box.
    page.Check(2)->setCheckState(Qt::Unchecked);
    window->setDirty(false);
    window->UpdateMonitoringPage();
    EXPECT_EQ(page.Check(2)->checkState(), Qt::Checked);  // Monitor -1 in the file
    EXPECT_EQ(page.Check(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(window->Dirty());  // the load's change ran the box's handler
    window->setDirty(false);
    // The field table marks this box as not enabled, so the click must neither tick it nor set the
    // flag, even with the page itself enabled.
    QTest::mouseClick(page.Check(0), Qt::LeftButton);  // disabled
    EXPECT_EQ(page.Check(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(window->Dirty());

    page.Check(2)->setCheckState(Qt::PartiallyChecked);
    window->ApplyChangesToMonitor();
    // Starts as true, the opposite of what is expected, so a failed read cannot pass for a written
    // false.
    VARIANT_BOOL monitor = VARIANT_TRUE;
    As<LINDRELLib::IKvMonitoringConfig>()->get_ActiveMonitor(&monitor);
    EXPECT_EQ(monitor, VARIANT_FALSE);  // a greyed box applies as false

    QTest::mouseClick(page.RestoreButton(), Qt::LeftButton);
    EXPECT_EQ(DebugCount("Restoring default monitoring parameters"), 1);
    // The restore reaches the file without a click on Apply, and its refresh then clears the flag.
    // Monitor goes back to -1 although the greyed box had just set it to false.
    EXPECT_NE(SettingsText().find("<Log>0</Log>\n    <DebugLog>0</DebugLog>\n    <Monitor>-1</Monitor>\n"
                                  "    <MonitorClsid>QuorWendril.QuorMonitor</MonitorClsid>"),
              std::string::npos);
    EXPECT_EQ(page.Check(2)->checkState(), Qt::Checked);  // the refresh shows what was restored
    EXPECT_FALSE(window->Dirty());
}

TEST_F(SettingsPageTest, TheMessageExchangePageWritesWholeNumbersOnlyAndRestoresAtOnce) {
    auto window = BoundWindow();
    quor::config_utility::SettingsPage& page = window->msgExPage();
    window->UpdateMsgExPage();
    EXPECT_THAT((std::vector<QString>{page.Box(0)->text(), page.Box(1)->text(), page.Box(2)->text(),
                                      page.Box(3)->text()}),
                ElementsAre("128", "256", "20", "10000"));
    auto exchange = As<LINDRELLib::IKvMsgExchangeConfig>();
    LONG timeout = 0, input = 0;

    // LongFormAllowed is the first property in the apply order. A page that checked each box only
    // when writing it would have changed this one before reaching the bad timeout, which is what
    // the test would catch.
    page.Check(7)->setCheckState(Qt::Checked);
    // -5 is a whole number of 32 bits and so a valid entry, while "12a" is not a number; the
    // message has to name the timeout's box alone.
    page.Box(0)->setText("-5");
    page.Box(3)->setText("12a");
    quor::win::clear_trace();
    window->ApplyChangesToMsgEx();
    EXPECT_EQ(DebugCount("MessageBox"), 1);
    EXPECT_EQ(DebugCount("\"Execution Timeout:\""), 1);
    // Set to true so that the false expected below has to come from the object.
    VARIANT_BOOL long_form = VARIANT_TRUE;
    exchange->get_LongFormAllowed(&long_form);
    exchange->get_InputBufferMaxSize(&input);
    EXPECT_EQ(long_form, VARIANT_FALSE);  // nothing of the page was written
    EXPECT_EQ(input, 128);

    // With the timeout corrected to 0, the entries left from before go through as well: -5 and the
    // ticked box are written, which shows that a refusal keeps what the user typed and that sizes
    // are not limited to positive numbers.
    page.Box(3)->setText("0");
    window->ApplyChangesToMsgEx();
    exchange->get_ExecutionTimeout(&timeout);
    exchange->get_InputBufferMaxSize(&input);
    exchange->get_LongFormAllowed(&long_form);
    EXPECT_EQ(std::tuple(timeout, input, long_form), std::tuple(0, -5, VARIANT_TRUE));

    // Saved, the applied values would show in the file: the restore saves the defaults.
    QTest::mouseClick(page.RestoreButton(), Qt::LeftButton);
    // The object, the file and the page are checked in turn, since the restore has to set the
    // defaults, save them and show them.
    exchange->get_ExecutionTimeout(&timeout);
    EXPECT_EQ(timeout, 10000);
    const std::string saved = SettingsText();
    for (const char* element : {"<LongForm>0</LongForm>", "<InBSizeK>128</InBSizeK>", "<Timeout>10000</Timeout>"})
        EXPECT_NE(saved.find(element), std::string::npos) << element;
    EXPECT_EQ(page.Box(0)->text(), "128");
}

}  // namespace
