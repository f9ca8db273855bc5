#include "tools/config_utility/macros_page.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "tools/config_utility/window_layout.h"

namespace quor::config_utility {

namespace {

constexpr char kRemoveQuestion[] =
    "Are you sure you want to delete this item?\n\nYou are about to remove an item from the list. This cannot be "
    "undone.";

template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height = 300) {
    widget->setObjectName(name);
    widget->setGeometry(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
    return widget;
}

}  // namespace

MacrosPage::MacrosPage(QWidget* page, QTreeWidget* list, std::function<void(const char*)> confirm)
    : QObject(page), list_(list), confirm_(std::move(confirm)) {
    list_->setHeaderLabels({"Label", "Command", "Arg. Count"});
    list_->setColumnWidth(0, 128);
    list_->setColumnWidth(1, 280);
    list_->setColumnWidth(2, 65);
    list_->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    list_->setGeometry(Pixels(105), Pixels(105), Pixels(7800), Pixels(2400));
    QObject::connect(list_, &QTreeWidget::itemClicked, this, [this] { lvMacros_ItemClick(); });

    const char* const actions[] = {"Add", "Remove", "Modify"};
    for (int i = 0; i < 3; ++i) {
        QPushButton* button = Place(new QPushButton(actions[i], page), qPrintable(QString("cmdMacroAction_%1").arg(i)),
                                    105 + i * 1500, 2640, 1300, 360);
        button->setEnabled(i == kAdd);
        QObject::connect(button, &QPushButton::clicked, this, [this, i] { cmdMacroAction_Click(i); });
        actions_[static_cast<std::size_t>(i)] = button;
    }
    zone_ = Place(new QGroupBox("Item Parameters", page), "fraMacroEditZone", 105, 3150, 7800, 2300);
    const char* const labels[] = {"Label:", "Number of Arguments:", "Command:"};
    for (int i = 0; i < 3; ++i) {
        labels_[static_cast<std::size_t>(i)] = Place(
            new QLabel(labels[i], zone_), qPrintable(QString("lblMacroItem_%1").arg(i)), 120, 300 + i * 480, 1800);
    }
    label_ = Place(new QLineEdit(zone_), "txtMacroItemLabel", 2000, 300, 2400);
    argc_ = Place(new QLineEdit(zone_), "txtMacroItemArgc", 2000, 780, 900);
    command_ = Place(new QLineEdit(zone_), "txtMacroItemCmd", 2000, 1260, 5600);
    argc_->installEventFilter(this);
    const char* const items[] = {"OK", "Cancel"};
    for (int i = 0; i < 2; ++i) {
        QPushButton* button = Place(new QPushButton(items[i], zone_), qPrintable(QString("cmdMacroItem_%1").arg(i)),
                                    4900 + i * 1400, 1800, 1200, 360);
        QObject::connect(button, &QPushButton::clicked, this, [this, i] { cmdMacroItem_Click(i); });
        items_[static_cast<std::size_t>(i)] = button;
    }
    EnableEditZone(false);
}

void MacrosPage::EnableEditZone(bool enable) {
    zone_->setEnabled(enable);
    for (QLabel* label : labels_) label->setEnabled(enable);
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
            for (QPushButton* button : actions_) button->setEnabled(false);
            EnableEditZone(true);
            break;
        case kRemove:
            adding_ = false;
            confirm_(kRemoveQuestion);
            break;
        default:
            adding_ = false;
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
        const bool typed = !text.isEmpty() && text[0].isPrint();
        if (typed && (text[0] < u'0' || text[0] > u'9')) {
            QApplication::beep();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quor::config_utility
