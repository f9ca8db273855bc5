/*
 * Starts the utility through Main with a command line and checks it from outside: widget states,
 * the event log's records and the debug lines, whose order shows the steps of startup. A test that
 * needs a dictionary writes it before Main. The servers and macros pages are reached by setting
 * the stack's index and enabling the page by hand, after which their controls are clicked or their
 * handlers called directly. The instance lock is tested without a window.
 */
#include "tools/config_utility/frm_main.h"

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "outside/vesk/user_interface.h"
#include "platform/win/debug_output.h"
#include "platform/win/reg_key.h"
#include "tools/config_utility/mod_main.h"
#include "tools/config_utility/tests/utility_fixture.h"

namespace {

using quor::config_utility::frmMain;
using quor::config_utility::testing::DebugCount;
using quor::config_utility::testing::DebugLines;
using quor::config_utility::testing::RecordTexts;
using ::testing::Contains;
using ::testing::HasSubstr;

// Gives the index of the first line that holds the fragment, or -1. The order checks of startup
// rely on this: the first index has to be 0 and the later ones have to rise, so a missing line
// fails too.
int IndexOf(const std::vector<std::string>& lines, const std::string& fragment) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(fragment) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

class UtilityWindow : public quor::config_utility::testing::UtilityTest {
protected:
    // The platform's dictionary folder, with a dictionary of `text` in it.
    void Dictionary(const std::string& text) {
        // Sets up both halves of a dictionary: the registry values that name the folder and the
        // language, and the file itself. C:\Dict in the registry is the folder C/Dict below the
        // temporary root, and language 3 selects the file's [language 3] section.
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, quor::outside::vesk::kUserInterfaceKey), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(u"DictionaryFolder", u"C:\\Dict"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue(u"Language", 3), ERROR_SUCCESS);
        std::filesystem::create_directories(root_ / "C" / "Dict");
        std::ofstream(root_ / "C" / "Dict" / "Bayorin.mld") << text;
    }
};

TEST_F(UtilityWindow, WithoutAnExecutiveTheWindowSaysSoOnceAndStillShows) {
    auto window = quor::config_utility::Main("");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Telemand Configuration Utility");
    EXPECT_EQ(DebugCount("Unable to link to the RO Vovozuzid Idiruvo."), 1);
    EXPECT_THAT(DebugLines(), Contains(HasSubstr("warning: Unable to link")));
    const auto lines = DebugLines();
    const int start = IndexOf(lines, "(i) {Bayorin} Starting up Telemand Configuration Utility (0)");
    const int init = IndexOf(lines, "{Bayorin} Initialization of Lindrel");
    const int bind = IndexOf(lines, "(ERROR) {Bayorin:frmMain:InitializeLindrel} ");
    const int refresh = IndexOf(lines, "(ERROR) {Bayorin:frmMain:UpdateAfterFormLoad} Object variable");
    EXPECT_EQ(start, 0);
    // The indexes have to rise: startup line, initialisation of Lindrel, the failed binding, then
    // the refresh, which still runs and fails with 91.
    EXPECT_LT(start, init);
    EXPECT_LT(init, bind);
    EXPECT_LT(bind, refresh);
    EXPECT_THAT(lines[refresh], HasSubstr("(91)"));
    EXPECT_THAT(RecordTexts(), Contains("  {Bayorin:frmMain:InitializeLindrel} "));
    // The page layout ran before the binding: the communication page shows.
    EXPECT_EQ(window->picPages()->currentIndex(), quor::config_utility::kCommPage);
    EXPECT_EQ(window->picPages()->geometry().topLeft(), QPoint(0, 20));
    EXPECT_EQ(window->picPages()->size(), QSize(534, 372));
    EXPECT_TRUE(window->picPages()->widget(1)->isEnabled());
    // The lists' building marked the page changed, and no refresh cleared it.
    EXPECT_TRUE(window->cmdApply()->isEnabled());
    EXPECT_FALSE(window->lvMacros()->header()->sectionsClickable());
    EXPECT_FALSE(window->lvRecipient()->header()->sectionsClickable());
    // Apply names the cause the operator can act on.
    quor::win::clear_trace();
    QTest::mouseClick(window->cmdApply(), Qt::LeftButton);
    EXPECT_EQ(DebugCount("The settings were not saved: no executive is bound. Start the executive"), 1);
    EXPECT_EQ(DebugCount("Object variable"), 1);  // the record, not the message
    // Destroying the window writes the closing record, and the records outlive the window, so the
    // last one can be read afterwards.
    window.reset();
    EXPECT_EQ(RecordTexts().back(), "{Bayorin} Closing Telemand Configuration Utility");
}

TEST_F(UtilityWindow, AnApplicationIdentifierGoesToTheStubBetweenItsTwoLines) {
    auto window = quor::config_utility::Main("/runappid:\"42\"");
    const auto lines = DebugLines();
    const int created = IndexOf(lines, "{Bayorin} Stub Created in Bayorin");
    const int initialised = IndexOf(lines, "VeskOrbeltAppStub initialise(42, ");
    const int done = IndexOf(lines, "{Bayorin} Stub initialized in Bayorin");
    // Fatal, because with created at -1 the comparisons below would count from a line that does
    // not exist.
    ASSERT_GE(created, 0);
    // Exact neighbours: nothing else may be traced between the creation of the stub, its
    // initialisation and the line that reports it.
    EXPECT_EQ(initialised, created + 1);
    EXPECT_EQ(done, created + 2);
    EXPECT_TRUE(quor::outside::vesk::VeskOrbeltAppStub::FireQueryEndSession());
}

TEST_F(UtilityWindow, WithoutAnIdentifierNoStubIsMade) {
    // abc is no number, so the identifier stays 0, and with 0 no stub is made.
    auto window = quor::config_utility::Main("/RUNAPPID:abc");
    EXPECT_EQ(DebugCount("Stub Created"), 0);
    EXPECT_FALSE(quor::outside::vesk::VeskOrbeltAppStub::FireQueryEndSession());
}

TEST_F(UtilityWindow, AMissingOrUnreadableDictionaryIsOneWarningNamingThePath) {
    // The round without a dictionary has to come first, because the registry values and the file
    // written in the second round stay in the root. The first round therefore names the default
    // folder, the second C:\Dict with a file that cannot be read as a dictionary.
    for (const std::string& dictionary : {std::string(), std::string("no section=here\n")}) {
        quor::win::clear_trace();
        if (!dictionary.empty()) Dictionary(dictionary);
        auto window = quor::config_utility::Main("");
        const std::string path = dictionary.empty() ? "C:\\Quor\\Dictionaries\\Bayorin.mld" : "C:\\Dict\\Bayorin.mld";
        EXPECT_EQ(DebugCount("(!) {Bayorin} The dictionary file \"" + path + "\" cannot be found! (0)"), 1) << path;
        EXPECT_EQ(window->AppSideMenu1()->tabCaption(1), "Communication");
        EXPECT_EQ(window->AppSideMenu1()->exitButton()->text(), "Exit");
    }
}

TEST_F(UtilityWindow, ADictionaryTranslatesTheWindowAndTheSideMenu) {
    // Exit stands under two languages, and "Ende" shows that the section of the set language is
    // the one used. About has no entry and keeps its own text, while the longer key "About VI
    // Vozided..." has one and turns the top caption into "Info".
    Dictionary("# ours\n[language 1]\nExit=Wrong\n[language 3]\nCommunication=Kommunikation\nExit=Ende\n"
               "Apply=Anwenden\nAbout VI Vozided...=Info\n");
    auto window = quor::config_utility::Main("");
    EXPECT_EQ(DebugCount("cannot be found"), 0);
    EXPECT_EQ(window->AppSideMenu1()->tabCaption(1), "Kommunikation");
    EXPECT_EQ(window->AppSideMenu1()->tabCaption(2), "About");
    EXPECT_EQ(window->AppSideMenu1()->exitButton()->text(), "Ende");
    EXPECT_EQ(window->cmdApply()->text(), "Anwenden");
    // Choosing a tab changes the caption and the page together, hides Apply on the about page and
    // disables the page that was left. The click back to tab 1 has to undo the last two.
    QTest::mouseClick(window->AppSideMenu1()->tabButton(2), Qt::LeftButton);
    EXPECT_EQ(window->hhTopCaption()->text(), "Info");
    EXPECT_EQ(window->picPages()->currentIndex(), quor::config_utility::kAboutPage);
    EXPECT_FALSE(window->cmdApply()->isVisibleTo(window.get()));
    EXPECT_FALSE(window->picPages()->widget(1)->isEnabled());
    QTest::mouseClick(window->AppSideMenu1()->tabButton(1), Qt::LeftButton);
    EXPECT_TRUE(window->cmdApply()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->picPages()->widget(1)->isEnabled());
}

TEST_F(UtilityWindow, ExitClosesTheWindow) {
    auto window = quor::config_utility::Main("");
    QTest::mouseClick(window->AppSideMenu1()->exitButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(UtilityWindow, OneInstanceHoldsTheLock) {
    auto first = quor::config_utility::InstanceLock::Take();
    ASSERT_NE(first, nullptr);
    // A second Take gives null while the first lock lives; after the reset it succeeds again. That
    // last lock is released at the end of its own statement.
    EXPECT_EQ(quor::config_utility::InstanceLock::Take(), nullptr);
    first.reset();
    EXPECT_NE(quor::config_utility::InstanceLock::Take(), nullptr);
}

TEST_F(UtilityWindow, TheAboutPageLinksOpenTheSupportMailAndWebPage) {
    std::vector<QString> opened;
    // The opener is static and captures the local vector by reference, so it is set before a link
    // fires and replaced at the end of the test. Left in place, it would write to a vector that is
    // gone.
    frmMain::setUrlOpener([&](const QUrl& url) { opened.push_back(url.toString()); });
    auto window = quor::config_utility::Main("");
    window->ChooseTab(2);
    QWidget* about = window->picPages()->currentWidget();
    EXPECT_TRUE(about->isEnabled());
    for (const char* link : {"lblInetSupport_0", "lblInetSupport_1"}) {
        auto* label = about->findChild<QLabel*>(link);
        ASSERT_NE(label, nullptr) << link;
        emit label->linkActivated(label->text());
    }
    EXPECT_THAT(opened, ::testing::ElementsAre("mailto:support@quor.example", "https://www.quor.example/support"));
    EXPECT_EQ(about->findChild<QLabel*>("lblAbout_0")->text(), "Telemand Configuration Utility");
    frmMain::setUrlOpener([](const QUrl&) {});
}

// The servers page, reached as a test reaches a hidden page, with rows a
// test adds (nothing in the utility fills the list).
TEST_F(UtilityWindow, TheServersPageTogglesMarksOnTheAutoStartIconOnly) {
    auto window = quor::config_utility::Main("");
    window->picPages()->setCurrentIndex(0);
    // Setting the index bypasses the side menu, whose tab choice is what enables a page, so the
    // test enables it itself.
    window->picPages()->widget(0)->setEnabled(true);
    quor::config_utility::ServersPage& page = window->serversPage();
    using Page = quor::config_utility::ServersPage;
    for (int button : {0, 1}) {  // an empty list still sets the flag
        window->setDirty(false);
        page.cmdSelect_Click(button);
        EXPECT_TRUE(window->Dirty());
        window->setDirty(false);
        page.cmdAutoStart_Click(button);
        EXPECT_TRUE(window->Dirty());
    }
    QTreeWidget* list = window->lvRecipient();
    for (Page::Image image : {Page::kNotChecked, Page::kChecked, Page::kEmpty}) {
        auto* row = new QTreeWidgetItem(list, {"Server", "1", "", "Type", "{0}"});
        row->setCheckState(0, Qt::Unchecked);
        Page::SetImage(*row, image);
    }
    window->setDirty(false);
    page.cmdSelect_Click(0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Checked);
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);  // a box that changes sets the flag
    EXPECT_TRUE(window->Dirty());

    // Presses count from edge to edge + 16, both included; edge + 17 is the first miss. The
    // positions are in the viewport's coordinates, the same ones that press sends.
    const int edge = list->header()->sectionViewportPosition(Page::kAutoStartColumn);
    auto press = [&](int row, int x) {
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
    };
    auto image = [&](int row) { return list->topLevelItem(row)->data(Page::kAutoStartColumn, Page::kImageRole).toInt(); };
    auto tag = [&](int row) { return list->topLevelItem(row)->data(0, Page::kTagRole).toBool(); };
    window->setDirty(false);
    press(0, edge + 17);  // beyond the icon
    EXPECT_EQ(image(0), Page::kNotChecked);
    EXPECT_FALSE(window->Dirty());
    press(0, edge);
    // Image and tag have to change together: the image is kept in the auto-start column, the tag
    // in column 0 of the same row.
    EXPECT_EQ(std::pair(image(0), tag(0)), std::pair(int(Page::kChecked), true));
    EXPECT_TRUE(window->Dirty());
    press(0, edge + 16);
    EXPECT_EQ(std::pair(image(0), tag(0)), std::pair(int(Page::kNotChecked), false));
    press(2, edge + 8);  // "Empty" becomes unmarked
    EXPECT_EQ(std::pair(image(2), tag(2)), std::pair(int(Page::kNotChecked), false));
    window->setDirty(false);
    // The x lies on the icon and only the y misses the rows, so it is the missing row that makes
    // the press do nothing.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(edge + 8, list->viewport()->height() - 2));
    EXPECT_FALSE(window->Dirty());  // below the last row
    // Button 0 marks each row in one go; rows 0 and 2 were unmarked up to here.
    page.cmdAutoStart_Click(0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tag(i));
}

TEST_F(UtilityWindow, TheMacrosPageEditZoneWritesNothingAndTheNumberBoxTakesDigitsOnly) {
    auto window = quor::config_utility::Main("");
    window->picPages()->setCurrentIndex(2);
    window->picPages()->widget(2)->setEnabled(true);
    quor::config_utility::MacrosPage& page = window->macrosPage();
    using Page = quor::config_utility::MacrosPage;
    // The states of the three action buttons in index order; which of them can be pressed tells
    // the step the page is in.
    auto enabled = [&] {
        std::vector<bool> states;
        for (int i = 0; i < 3; ++i) states.push_back(page.cmdMacroAction(i)->isEnabled());
        return states;
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(page.fraMacroEditZone()->isEnabled());

    QTest::mouseClick(page.cmdMacroAction(Page::kAdd), Qt::LeftButton);
    EXPECT_TRUE(page.Adding());
    EXPECT_TRUE(page.txtMacroItemArgc()->isEnabled());
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    // Of the six keys only the digits arrive: the letter, space, minus and point are refused.
    // Backspace is no digit but still has to edit, so 12 becomes 1.
    QTest::keyClicks(page.txtMacroItemArgc(), "1a -.2");
    EXPECT_EQ(page.txtMacroItemArgc()->text(), "12");
    QTest::keyClick(page.txtMacroItemArgc(), Qt::Key_Backspace);
    EXPECT_EQ(page.txtMacroItemArgc()->text(), "1");
    page.txtMacroItemLabel()->setText("M1");
    // OK closes and empties the zone but adds no row: the count further down finds just the row
    // that the test adds itself.
    QTest::mouseClick(page.cmdMacroItem(Page::kOk), Qt::LeftButton);
    EXPECT_FALSE(page.fraMacroEditZone()->isEnabled());
    EXPECT_TRUE(page.txtMacroItemLabel()->text().isEmpty() && page.txtMacroItemArgc()->text().isEmpty());
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(DebugCount("Save"), 0);

    auto* row = new QTreeWidgetItem(window->lvMacros(), {"M1", "*IDN?", "0"});
    window->lvMacros()->setCurrentItem(row);
    // setCurrentItem is not a click, so the handler is called by hand to enable the buttons for
    // the chosen row.
    page.lvMacros_ItemClick();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));  // Add does not come back
    quor::win::clear_trace();
    // Remove asks its question, seen here as a debug line, and the row stays in the list.
    QTest::mouseClick(page.cmdMacroAction(Page::kRemove), Qt::LeftButton);
    EXPECT_EQ(DebugCount("Are you sure you want to delete this item?"), 1);
    EXPECT_EQ(window->lvMacros()->topLevelItemCount(), 1);
    QTest::mouseClick(page.cmdMacroAction(Page::kModify), Qt::LeftButton);
    // The row number counts from 1, so the first item, at index 0, gives 1.
    EXPECT_EQ(page.ModifiedRow(), 1);
    EXPECT_FALSE(page.Adding());
    page.txtMacroItemCmd()->setText("*RST");
    QTest::mouseClick(page.cmdMacroItem(Page::kCancel), Qt::LeftButton);
    EXPECT_FALSE(page.fraMacroEditZone()->isEnabled());
    EXPECT_TRUE(page.txtMacroItemCmd()->text().isEmpty());
}

// A hidden page takes the keyboard in its reading order too, and no caption
// carries a mnemonic.
TEST_F(UtilityWindow, AHiddenPageTabsInReadingOrderAndNoCaptionHasAMnemonic) {
    auto window = quor::config_utility::Main("");
    // Qt reads an ampersand in a caption as the mark of a mnemonic.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) EXPECT_FALSE(button->text().contains('&'));
    for (QGroupBox* frame : window->findChildren<QGroupBox*>()) EXPECT_FALSE(frame->title().contains('&'));
    window->activateWindow();
    // Without an active window there is no focus widget for TabChain to send its keys to, so the
    // test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->picPages()->setCurrentIndex(2);
    window->picPages()->widget(2)->setEnabled(true);
    // Add opens the edit zone; Tab would pass over its fields while they are disabled. It also
    // disables the three action buttons, which is why the chain below does not list them.
    window->macrosPage().cmdMacroAction_Click(quor::config_utility::MacrosPage::kAdd);
    window->lvMacros()->setFocus(Qt::TabFocusReason);
    // The chain ends when the focus is back at lvMacros. A button without an object name is listed
    // by its text.
    EXPECT_EQ(quor::config_utility::testing::TabChain(false),
              (QStringList{"lvMacros", "txtMacroItemLabel", "txtMacroItemArgc", "txtMacroItemCmd", "cmdMacroItem_0",
                           "cmdMacroItem_1", "cmdApply", "Communication", "Help", "Exit"}));
}

}  // namespace
