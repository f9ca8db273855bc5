// The window is laid out from its font: at the toolkit's default font and
// at 8, 10 and 12 points every text of every page (hidden ones and each
// communication panel too) fits the widget that shows it, as the toolkit
// measures the text.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>

#include "tools/config_utility/frm_main.h"
#include "tools/config_utility/mod_main.h"
#include "tools/config_utility/tests/utility_fixture.h"

namespace {

using quor::config_utility::frmMain;

// "name "text": needs N, has M" for each text that its widget clips.
class Clipped {
public:
    // Picks the measure by widget type and compares, through Report, what the text needs with what
    // the widget has. A widget of another type is passed over.
    void Check(QWidget* widget) {
        if (auto* label = qobject_cast<QLabel*>(widget)) return CheckLabel(label);
        if (auto* push = qobject_cast<QPushButton*>(widget)) {
            // The room the style draws the caption in.
            QStyleOptionButton option;
            // initFrom takes over the button's rectangle, state and font metrics but not its
            // caption, so the text is set by hand before the style is asked.
            option.initFrom(push);
            option.text = push->text();
            const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            Report(push, push->text(), push->fontMetrics().horizontalAdvance(push->text()), room.width());
            return Report(push, push->text(), push->fontMetrics().height(), room.height());
        }
        if (qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget)) {
            auto* button = static_cast<QAbstractButton*>(widget);
            // The size hint covers the indicator and its gap as well as the text, so the width
            // check needs no extra term.
            Report(button, button->text(), button->sizeHint().width(), button->width());
            return Report(button, button->text(), button->fontMetrics().height(), button->height());
        }
        if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            // Two average characters are allowed beside the title: a title of 80 pixels with
            // characters of 7 needs 94.
            const int needed = box->fontMetrics().horizontalAdvance(box->title()) + 2 * box->fontMetrics().averageCharWidth();
            return Report(box, box->title(), needed, box->width());
        }
        if (auto* list = qobject_cast<QComboBox*>(widget); list && list->count() > 0) {
            Report(list, list->currentText(), list->sizeHint().width(), list->width());
        }
    }
    const QStringList& Texts() const { return texts_; }

private:
    void CheckLabel(QLabel* label) {
        if (label->text().isEmpty()) return;
        // A wrapping label is judged by height alone: the lines it breaks into at its present
        // width have to fit.
        if (label->wordWrap()) return Report(label, label->text(), label->heightForWidth(label->width()), label->height());
        Report(label, label->text(), label->sizeHint().width(), label->width());
        Report(label, label->text(), label->sizeHint().height(), label->height());
    }
    void Report(QWidget* widget, const QString& text, int needed, int has) {
        // An exact fit passes: 100 in 100 is silent, 101 in 100 is reported.
        if (needed <= has) return;
        const QString name = widget->objectName().isEmpty() ? widget->metaObject()->className() : widget->objectName();
        texts_ << QString("%1 \"%2\": needs %3, has %4").arg(name, text).arg(needed).arg(has);
    }

    QStringList texts_;
};

// The shown widgets of the window, once its layouts ran.
std::vector<std::string> ClippedTexts(frmMain& window) {
    // Activating the layouts applies pending geometry at once; without it the sizes read below
    // could predate a change of text or page.
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->layout()) widget->layout()->activate();
    Clipped clipped;
    // isVisibleTo leaves out widgets on stacked pages that are not current, so a caller has to
    // bring up each page it wants measured.
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisibleTo(&window)) clipped.Check(widget);
    std::vector<std::string> texts;
    for (const QString& text : clipped.Texts()) texts.push_back(text.toStdString());
    return texts;
}

std::vector<std::string> EveryPageClipped(frmMain& window) {
    std::vector<std::string> texts;
    // Shown by hand, as ClippedTexts passes over a hidden widget.
    window.startupWarning()->show();
    for (int page = 0; page < quor::config_utility::kPageCount; ++page) {
        window.picPages()->setCurrentIndex(page);
        for (int panel = 0; panel < (page == quor::config_utility::kCommPage ? 4 : 1); ++panel) {
            if (page == quor::config_utility::kCommPage) window.commPage().DisplayCommPanel(panel);
            for (const std::string& text : ClippedTexts(window)) {
                const std::string line = "page " + std::to_string(page) + ": " + text;
                // The communication page is measured four times, once for each panel, so a clipped
                // widget outside the panels would otherwise be listed four times.
                if (std::find(texts.begin(), texts.end(), line) == texts.end()) texts.push_back(line);
            }
        }
    }
    return texts;
}

class UtilityLayout : public quor::config_utility::testing::UtilityTest {
protected:
    void TearDown() override {
        // The font belongs to the whole application; if it were not put back, later tests would
        // run with the last one set, 12 points.
        QApplication::setFont(pinned_);
        UtilityTest::TearDown();
    }
    const QFont pinned_ = QApplication::font();
};

TEST_F(UtilityLayout, NoTextIsClippedAtTheDefaultFontNorAtEightTenAndTwelvePoints) {
    // Asked of the font database because the application's own font is the pinned one here.
    const QFont standard = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    std::vector<QFont> fonts{standard};
    for (int points : {8, 10, 12}) {
        fonts.push_back(standard);
        fonts.back().setPointSize(points);
    }
    for (const QFont& font : fonts) {
        QApplication::setFont(font);
        const auto window = quor::config_utility::Main("");
        EXPECT_THAT(EveryPageClipped(*window), ::testing::IsEmpty()) << font.toString().toStdString();
    }
}

// A text that its widget cannot hold is found: the check measures.
TEST_F(UtilityLayout, ATextWiderThanItsLabelIsFound) {
    const auto window = quor::config_utility::Main("");
    auto* label = window->picPages()->widget(quor::config_utility::kCommPage)->findChild<QLabel*>("lblLocalRemote_0");
    ASSERT_NE(label, nullptr);
    label->setWordWrap(false);
    // Half the text's own width with wrapping off: a text of 120 pixels gets 60, which CheckLabel
    // has to report by width.
    label->setFixedWidth(label->fontMetrics().horizontalAdvance(label->text()) / 2);
    // The label's page has to be current, or ClippedTexts would skip the label and the test would
    // fail.
    window->picPages()->setCurrentIndex(quor::config_utility::kCommPage);
    EXPECT_THAT(ClippedTexts(*window), ::testing::Contains(::testing::HasSubstr("lblLocalRemote_0")));
}

}  // namespace
