/*
 * Drives the property pages of the two controls through their Qt widgets and checks what reaches
 * the control. A typical test makes a control, puts a page on it in a PageHost, edits fields by
 * their numeric ids, presses OK or Apply, and reads the control back through its getters. The
 * fixture keeps one host at a time, so Page(), Box(), Type() and Pick() act on the page hosted
 * last and need Host() to have run. Refused entries are observed as MessageBox lines in the trace,
 * which a test clears just before the steps it checks.
 */
#include <gmock/gmock.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/brel_bttn_prop_page.h"
#include "controls/brel_static_prop_page.h"
#include "controls/tests/controls_fixture.h"
#include "platform/controls/page_host.h"
#include "platform/win/debug_output.h"

namespace {

using quor::controls::PageHost;
using quor::controls::PropertyPage;
using quor::controls::rimbolt::CBrelBttnPropPage;
using quor::controls::rimbolt::CBrelStaticPropPage;

class PageTest : public quor::controls::testing::ButtonTest {
protected:
    // Page is given by the caller and C is deduced. Inside this template Page means the type
    // argument, not the method below it.
    template <class Page, class C>
    PageHost& Host(C* control) {
        // The new host is complete before the assignment destroys the former one, so a loop may
        // call this once per round.
        host_ = std::make_unique<PageHost>(std::make_unique<Page>(), std::vector<CComPtr<IDispatch>>{control});
        host_->show();
        return *host_;
    }
    PropertyPage& Page() { return host_->Page(); }
    QString Box(int id) { return Page().Edit(id)->text(); }
    // setText replaces the whole entry and, unlike typing, does not emit textEdited.
    void Type(int id, const QString& text) { Page().Edit(id)->setText(text); }
    // choice must be an id that the group knows, because QButtonGroup::button() returns null for
    // others.
    void Pick(int first, int choice) { Page().Group(first)->button(choice)->click(); }
    // Looks through the whole trace, so a test that expects an exact list has to call
    // clear_trace() first.
    static std::vector<std::string> Messages() {
        std::vector<std::string> boxes;
        for (const std::string& line : quor::win::trace_lines())
            if (line.starts_with("MessageBox")) boxes.push_back(line);
        return boxes;
    }
    void TearDown() override {
        // The host goes first, so that no page is still alive while the base class tears down.
        host_.reset();
        ButtonTest::TearDown();
    }
    std::unique_ptr<PageHost> host_;
};

template <class C>
DWORD Colour(C* control, HRESULT (C::*get)(DWORD*)) {
    // The getter's result is ignored. A getter that writes nothing leaves this odd value behind,
    // and the caller's comparison fails.
    DWORD value = 0xDEADBEEF;
    (control->*get)(&value);
    return value;
}

template <class C>
SHORT Short(C* control, HRESULT (C::*get)(SHORT*)) {
    // No test expects -99, so an unwritten value cannot pass for a real one.
    SHORT value = -99;
    (control->*get)(&value);
    return value;
}

using quor::controls::rimbolt::CBrelBttn;
using quor::controls::rimbolt::CBrelStatic;

// The page splits a colour into its three low bytes, red first: 0x0000FF shows as 255, 0, 0 and
// 0x80000005 as 5, 0, 0. The top byte has no field, so OK without an edit writes back 0x000005.
TEST_F(PageTest, TheLabelPageShowsColoursByComponentAndSavesThemPlain) {
    CBrelStatic* label = Label();
    label->put_TextColor(0x0000FF);
    label->put_DisabledTextColor(0x80000005);
    Host<CBrelStaticPropPage>(label);
    // The extra parentheses keep the commas of the braced list from being read as separate macro
    // arguments.
    EXPECT_THAT((std::vector<QString>{Box(205), Box(206), Box(207), Box(209), Box(210), Box(211)}),
                ::testing::ElementsAre("255", "0", "0", "5", "0", "0"));
    EXPECT_EQ(Box(217), "2");
    host_->OkButton()->click();
    EXPECT_EQ(Colour(label, &CBrelStatic::get_DisabledTextColor), 0x000005u);
    EXPECT_EQ(Colour(label, &CBrelStatic::get_TextColor), 0x0000FFu);
}

TEST_F(PageTest, TheLabelPageStoresEachChoiceAndOnlyTheLowBitsOfAColour) {
    CBrelStatic* label = Label();
    Host<CBrelStaticPropPage>(label);
    Pick(201, 2);  // "Center"
    Pick(221, 1);  // "Top Left"
    Pick(223, 2);  // "90 down"
    // The label page accepts entries above 255 and cuts them down. The button page refuses 256 in
    // its field of the same id.
    Type(205, "300");
    Type(206, "256");
    Type(217, "9");
    host_->ApplyButton()->click();
    EXPECT_EQ(Short(label, &CBrelStatic::get_TextAlign), 2);
    EXPECT_EQ(Short(label, &CBrelStatic::get_ShadowPosition), 1);
    EXPECT_EQ(Short(label, &CBrelStatic::get_TextRotation), 2);
    EXPECT_EQ(Short(label, &CBrelStatic::get_ShadowDepth), 9);
    EXPECT_EQ(Colour(label, &CBrelStatic::get_TextColor), 44u);  // 300 counts as 44, 256 as 0
}

// The depth is checked before the first property is written, so one bad entry also holds back the
// valid change to the check box.
TEST_F(PageTest, ADepthOutsideOneToNineIsRefusedAndNothingIsWritten) {
    for (const char* depth : {"0", "10", ""}) {
        CBrelStatic* label = Label();
        Host<CBrelStaticPropPage>(label);
        // Cleared after the page is up, so that the exact match below counts just the message that
        // OK causes.
        quor::win::clear_trace();
        Page().Button(204)->click();  // Word Wrap, written only with the rest
        Type(217, depth);
        host_->OkButton()->click();
        // A refused OK leaves the dialog open for another try.
        EXPECT_TRUE(host_->isVisible()) << depth;
        EXPECT_THAT(Messages(), ::testing::ElementsAre(::testing::HasSubstr("between 1 and 9"))) << depth;
        // Starts as true, so that the getter has to write the false expected below.
        VARIANT_BOOL wrap = VARIANT_TRUE;
        label->get_WordWrap(&wrap);
        EXPECT_EQ(wrap, VARIANT_FALSE) << depth;
        EXPECT_EQ(Short(label, &CBrelStatic::get_ShadowDepth), 2) << depth;
    }
}

TEST_F(PageTest, AColourButtonSavesThePageFirstThenWritesTheChosenColourAtOnce) {
    CBrelStatic* label = Label();
    Host<CBrelStaticPropPage>(label);
    std::vector<QColor> offered;
    std::optional<QColor> answer = QColor(1, 2, 3);
    // The lambda holds answer by reference, so resetting it later turns the next choice into a
    // cancel without setting a new chooser.
    Page().SetColorChooser([&](QColor initial) {
        offered.push_back(initial);
        return answer;
    });
    Type(205, "7");   // text red, saved by the exchange the button runs first
    Type(213, "40");  // shadow red, the initial colour
    Page().Button(216)->click();
    ASSERT_EQ(offered.size(), 1u);
    // Red is the 40 just typed; green and blue still hold the 255 the page loaded from the
    // control.
    EXPECT_EQ(offered[0], QColor(40, 255, 255));
    EXPECT_EQ(Colour(label, &CBrelStatic::get_TextColor), 7u);
    // Red goes into the low byte, so QColor(1, 2, 3) becomes 0x030201. No OK or Apply was needed
    // for it.
    EXPECT_EQ(Colour(label, &CBrelStatic::get_ShadowTextColor), 0x030201u);
    EXPECT_EQ(Box(213), "1");
    answer.reset();  // cancelled: nothing more than the save
    Page().Button(208)->click();
    EXPECT_EQ(Colour(label, &CBrelStatic::get_TextColor), 7u);
}

// Every option and check box that a frame surrounds stands below the
// frame's top line, where the frame's caption is drawn, and inside it.
TEST_F(PageTest, TheOptionsOfAFrameLieInsideItUnderItsCaption) {
    Host<CBrelStaticPropPage>(Label());
    int inside = 0;
    for (QGroupBox* frame : Page().findChildren<QGroupBox*>()) {
        // QGroupBox::initStyleOption is protected, so the option is filled by hand. Without the
        // title and the label subcontrol the style would not leave room for the caption.
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // The style answers in the frame's own coordinates. Adding the frame's position brings the
        // line into the page's coordinates, where the buttons' geometry is given.
        const QRect line = frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, frame)
                               .translated(frame->pos());
        for (QAbstractButton* button : Page().findChildren<QAbstractButton*>()) {
            // A button belongs to the frame that holds its centre. Testing the centre and not the
            // whole rectangle lets a button that sticks out be matched and then fail below.
            if (qobject_cast<QPushButton*>(button) || !frame->geometry().contains(button->geometry().center())) continue;
            ++inside;
            EXPECT_GT(button->y(), line.top()) << button->text().toStdString() << " in " << frame->title().toStdString();
            EXPECT_LE(button->geometry().bottom(), line.bottom()) << button->text().toStdString();
        }
    }
    // The count keeps the test from passing when the loops match no button at all.
    EXPECT_EQ(inside, 9);  // three alignments, three rotations, the shadow's check box and its two positions
}

TEST_F(PageTest, TabFollowsTheTemplateOrderWithOneStopPerOptionGroup) {
    Host<CBrelStaticPropPage>(Label());
    Page().Button(201)->setFocus();
    QApplication::processEvents();
    std::vector<int> order;
    std::map<QWidget*, int> ids;
    for (int id = 201; id <= 223; ++id) ids[Page().Item(id)] = id;
    // Focus is recorded before each Tab, so 18 rounds give the 18 ids expected below, starting
    // with 201. The order is not numeric: 210 comes before 209.
    for (int step = 0; step < 18; ++step) {
        // A focused widget without an id from 201 to 223 is recorded as 0.
        const auto found = ids.find(QApplication::focusWidget());
        order.push_back(found == ids.end() ? 0 : found->second);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Radio groups are one stop, at their checked button (here the first).
    EXPECT_THAT(order, ::testing::ElementsAre(201, 204, 205, 206, 207, 208, 210, 209, 211, 212, 213, 214, 215, 216, 218,
                                              221, 217, 223));
    // Arrows move inside a group and choose.
    Page().Button(223)->setFocus();
    // Right goes from 223, the first rotation option, to 219, so the ids within a group are not in
    // sequence.
    QTest::keyClick(Page().Button(223), Qt::Key_Right);
    EXPECT_TRUE(Page().Button(219)->isChecked());
}

class ButtonPageTest : public PageTest {
protected:
    // Gives the index of the named row in the module's table, which is also the value stored as
    // ButtonType, or -1 for an unknown name.
    int Row(const char* name) {
        const auto& table = quor::controls::rimbolt::Module().Table();
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].name == name) return static_cast<int>(i);
        return -1;
    }
    QStringList Entries(int id) {
        QStringList entries;
        for (int i = 0; i < Page().Combo(id)->count(); ++i) entries << Page().Combo(id)->itemText(i);
        return entries;
    }
    // A choice in the type list as the user makes it.
    void ChooseType(int row) {
        QComboBox* types = Page().Combo(201);
        types->setCurrentIndex(row);
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // it is emitted here.
        emit types->activated(row);
    }
};

TEST_F(ButtonPageTest, TheTypeListHoldsTheRowsAndTheKindDecidesTheAlignments) {
    CBrelBttn* button = Button(0);
    Host<CBrelBttnPropPage>(button);
    const QStringList types = Entries(201);
    ASSERT_EQ(types.size(), 17);
    EXPECT_EQ(types.front(), "Standard Button");
    EXPECT_EQ(types.back(), "Button Invisible");
    EXPECT_EQ(Entries(202), (QStringList{"Center", "Left", "Right"}));
    EXPECT_EQ(Page().Combo(202)->currentText(), "Center");

    ChooseType(Row("Check Box"));
    EXPECT_EQ(Entries(202), (QStringList{"Left", "Right"}));
    // Center was selected but is missing from this list, so the selection moves to Right.
    EXPECT_EQ(Page().Combo(202)->currentText(), "Right");
    ChooseType(Row("Start/Stop"));
    EXPECT_EQ(Entries(202), (QStringList{"Left", "Right"}));  // untouched
    ChooseType(Row("Check Box"));
    host_->OkButton()->click();
    EXPECT_EQ(Short(button, &CBrelBttn::get_ButtonType), Row("Check Box"));
    // Right is stored as 1 and Center as 2, so in the three-entry list the stored value is not the
    // position.
    EXPECT_EQ(Short(button, &CBrelBttn::get_TextAlign), 1);
}

TEST_F(ButtonPageTest, SavingWithoutEditsKeepsTheAlignmentAndNoSelectionWritesNoType) {
    for (SHORT align : {0, 1, 2}) {
        CBrelBttn* button = Button(0);
        button->put_TextAlign(align);
        Host<CBrelBttnPropPage>(button);
        host_->ApplyButton()->click();
        EXPECT_EQ(Short(button, &CBrelBttn::get_TextAlign), align);
    }
    CBrelBttn* box = Button(static_cast<SHORT>(Row("Check Box")));
    box->put_TextAlign(2);  // the box kinds' list has no "Center"
    Host<CBrelBttnPropPage>(box);
    // The stored alignment has no entry to select. Apply then keeps the 2 instead of writing a
    // position.
    EXPECT_EQ(Page().Combo(202)->currentIndex(), -1);
    // With no row selected, Apply leaves the button type as it was.
    Page().Combo(201)->setCurrentIndex(-1);
    host_->ApplyButton()->click();
    EXPECT_EQ(Short(box, &CBrelBttn::get_TextAlign), 2);
    EXPECT_EQ(Short(box, &CBrelBttn::get_ButtonType), Row("Check Box"));
}

TEST_F(ButtonPageTest, OutOfRangeEntriesAreRefusedWithTheirLimitsAndWriteNothing) {
    struct Case {
        int id;
        const char* text;
        const char* limits;
    };
    // Text that is no number is refused with the same range message as a number outside the range.
    for (const Case& c : {Case{205, "256", "between 0 and 255"}, Case{213, "x", "between 0 and 255"},
                          Case{217, "0", "between 1 and 9"}, Case{217, "10", "between 1 and 9"}}) {
        CBrelBttn* button = Button(0);
        Host<CBrelBttnPropPage>(button);
        quor::win::clear_trace();
        // This valid edit is the witness: if the tip is still empty after OK, the refusal came
        // before the writes.
        Page().Edit(203)->setText("tip");
        Type(c.id, c.text);
        host_->OkButton()->click();
        EXPECT_THAT(Messages(), ::testing::ElementsAre(::testing::HasSubstr(c.limits))) << c.text;
        CComBSTR tip;
        button->get_ToolTip(&tip);
        EXPECT_EQ(tip.Length(), 0u) << c.text;
    }
    CBrelBttn* button = Button(0);
    Host<CBrelBttnPropPage>(button);
    button->put_TextColor(0x80000005);
    // The colour was put after the page had loaded, so the fields are filled again from the
    // control. OK then saves what they show, 5, 0, 0, without the top byte.
    Page().UpdateData(false);
    Type(217, "9");
    host_->OkButton()->click();
    EXPECT_FALSE(host_->isVisible());
    EXPECT_EQ(Short(button, &CBrelBttn::get_ShadowDepth), 9);
    EXPECT_EQ(Colour(button, &CBrelBttn::get_TextColor), 0x000005u);
}

TEST_F(PageTest, EnterIsOkAndEscapeCancels) {
    CBrelStatic* label = Label();
    Host<CBrelStaticPropPage>(label);
    Type(217, "4");
    // Escape drops the typed 4, and the control keeps its depth of 2.
    QTest::keyClick(host_.get(), Qt::Key_Escape);
    EXPECT_EQ(host_->result(), QDialog::Rejected);
    EXPECT_EQ(Short(label, &CBrelStatic::get_ShadowDepth), 2);
    Host<CBrelStaticPropPage>(label);
    Type(217, "4");
    // Sent to the field and not to the host, to show that Enter inside an entry reaches the
    // dialog's OK.
    QTest::keyClick(Page().Edit(217), Qt::Key_Return);
    EXPECT_EQ(host_->result(), QDialog::Accepted);
    EXPECT_EQ(Short(label, &CBrelStatic::get_ShadowDepth), 4);
}

}  // namespace
