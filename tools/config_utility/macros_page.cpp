/*
 * Builds a list, three action buttons and an edit zone, and switches their enabled states as the
 * user clicks. The zone starts disabled; Add and Modify open it, and either of its own buttons
 * empties and closes it. A click on a row is what enables Remove and Modify. The mode is kept in
 * adding_ and modified_row_, while a key filter on the number box screens typed characters.
 */
#include "tools/config_utility/macros_page.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tools/config_utility/window_layout.h"

namespace quor::config_utility {

namespace {

constexpr char kRemoveQuestion[] =
    "Are you sure you want to delete this item?\n\nYou are about to remove an item from the list. This cannot be "
    "undone.";

// `widget` named, at least as wide as the design makes it.
template <class W>
W* Named(W* widget, const char* name, int width) {
    // The name is converted to a QString of its own here, so callers may pass the short-lived
    // buffer of qPrintable, which lasts until the end of the calling expression.
    widget->setObjectName(name);
    Floor(widget, Pixels(width));
    return widget;
}

}  // namespace

MacrosPage::MacrosPage(QWidget* page, QTreeWidget* list, std::function<void(const char*)> confirm)
    : QObject(page), list_(list), confirm_(std::move(confirm)) {
    list_->setHeaderLabels({"Label", "Command", "Arg. Count"});
    FitColumns(list_, {128, 280, 65});
    list_->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    QObject::connect(list_, &QTreeWidget::itemClicked, this, [this] { lvMacros_ItemClick(); });

    // The list, its action buttons and the edit zone, one under the other.
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(Pixels(105), Pixels(105), Pixels(105), Pixels(105));
    rows->addWidget(list_, 1);
    auto* action_row = new QHBoxLayout;
    const char* const actions[] = {"Add", "Remove", "Modify"};
    for (int i = 0; i < 3; ++i) {
        QPushButton* button =
            Named(new QPushButton(actions[i], page), qPrintable(QString("cmdMacroAction_%1").arg(i)), 1300);
        // At the start no row has been clicked, so Add alone is enabled; lvMacros_ItemClick
        // enables the other two.
        button->setEnabled(i == kAdd);
        QObject::connect(button, &QPushButton::clicked, this, [this, i] { cmdMacroAction_Click(i); });
        actions_[static_cast<std::size_t>(i)] = button;
        action_row->addWidget(button);
    }
    action_row->addStretch();
    rows->addLayout(action_row);
    zone_ = Named(new QGroupBox("Item Parameters", page), "fraMacroEditZone", 7800);
    rows->addWidget(zone_);
    auto* grid = new QGridLayout(zone_);
    const char* const labels[] = {"Label:", "Number of Arguments:", "Command:"};
    for (int i = 0; i < 3; ++i) {
        labels_[static_cast<std::size_t>(i)] =
            Named(new QLabel(labels[i], zone_), qPrintable(QString("lblMacroItem_%1").arg(i)), 1800);
        grid->addWidget(labels_[static_cast<std::size_t>(i)], i, 0);
    }
    label_ = Named(new QLineEdit(zone_), "txtMacroItemLabel", 2400);
    argc_ = Named(new QLineEdit(zone_), "txtMacroItemArgc", 900);
    command_ = Named(new QLineEdit(zone_), "txtMacroItemCmd", 2400);  // stretches to the zone's right
    grid->addWidget(label_, 0, 1, Qt::AlignLeft);
    grid->addWidget(argc_, 1, 1, Qt::AlignLeft);
    grid->addWidget(command_, 2, 1);
    grid->setColumnStretch(1, 1);
    // eventFilter compares the watched object with argc_, so the box must exist before its filter
    // is installed.
    argc_->installEventFilter(this);
    auto* item_row = new QHBoxLayout;
    item_row->addStretch();
    const char* const items[] = {"OK", "Cancel"};
    for (int i = 0; i < 2; ++i) {
        QPushButton* button = Named(new QPushButton(items[i], zone_), qPrintable(QString("cmdMacroItem_%1").arg(i)), 1200);
        QObject::connect(button, &QPushButton::clicked, this, [this, i] { cmdMacroItem_Click(i); });
        items_[static_cast<std::size_t>(i)] = button;
        item_row->addWidget(button);
    }
    grid->addLayout(item_row, 3, 0, 1, 2);
    // Must come after the labels, boxes and buttons are made, because EnableEditZone goes through
    // all of them.
    EnableEditZone(false);
}

void MacrosPage::EnableEditZone(bool enable) {
    // Qt keeps a child disabled if it was disabled by itself, even when its group is enabled
    // again. The labels, boxes and buttons are therefore switched one by one both ways; enabling
    // the group alone would leave them dead.
    zone_->setEnabled(enable);
    for (QLabel* label : labels_) label->setEnabled(enable);
    // An enabled box gets the normal field colour and a disabled one the button colour, so that it
    // blends into the zone. The colour is set as the Base role of the box's own palette for every
    // colour group, so it shows in the disabled state too.
    const QColor background = QApplication::palette().color(enable ? QPalette::Base : QPalette::Button);
    for (QLineEdit* box : {label_, argc_, command_}) {
        box->setEnabled(enable);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, background);
        box->setPalette(palette);
    }
    for (QPushButton* button : items_) button->setEnabled(enable);
}

void MacrosPage::lvMacros_ItemClick() {
    actions_[kRemove]->setEnabled(true);
    actions_[kModify]->setEnabled(true);
}

// Remove asks, and whatever the answer nothing is removed: the settings
// offer no removal of one macro.
void MacrosPage::cmdMacroAction_Click(int index) {
    switch (index) {
        case kAdd:
            adding_ = true;
            // While a new item is being entered, no other action can be started.
            for (QPushButton* button : actions_) button->setEnabled(false);
            EnableEditZone(true);
            break;
        case kRemove:
            adding_ = false;
            confirm_(kRemoveQuestion);
            break;
        default:
            adding_ = false;
            // Rows are counted from 1, so the third row has index 2 and gives 3. No current item
            // gives 0, and so does an item that is not at the top level, since its index is -1.
            modified_row_ = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) + 1 : 0;
            EnableEditZone(true);
            break;
    }
}

// OK has no record to write: it writes and saves nothing.
void MacrosPage::cmdMacroItem_Click(int) {
    EnableEditZone(false);
    for (QLineEdit* box : {argc_, command_, label_}) box->clear();
}

bool MacrosPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == argc_ && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys without text, such as the arrows, and control characters such as Backspace are not
        // printable and go on to the box. A "7" passes as well; an "a" or a "-" is printable but
        // outside 0 to 9, so it beeps, and returning true keeps it from the box.
        const bool typed = !text.isEmpty() && text[0].isPrint();
        if (typed && (text[0] < u'0' || text[0] > u'9')) {
            QApplication::beep();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quor::config_utility
