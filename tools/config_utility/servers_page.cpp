/*
 * Lays out the server list over its four buttons and keeps the tick and the auto-start mark of
 * each row. Ticks are the list's own check states in column 0; marks are drawn icons that the page
 * toggles itself, from presses caught on the list's viewport. Both ways of changing a row end in
 * the changed_ callback, which may run more than once for one user action.
 */
#include "tools/config_utility/servers_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tools/config_utility/window_layout.h"

namespace quor::config_utility {

namespace {

// The three 15 x 15 images: empty, an unticked box, a ticked box.
QIcon ImageIcon(ServersPage::Image image) {
    QPixmap pixmap(15, 15);
    pixmap.fill(QColor(192, 192, 192));
    if (image != ServersPage::kEmpty) {
        QPainter painter(&pixmap);
        painter.fillRect(QRect(1, 1, 12, 12), Qt::white);
        painter.drawRect(QRect(1, 1, 12, 12));
        if (image == ServersPage::kChecked) painter.drawLine(3, 7, 6, 10), painter.drawLine(6, 10, 11, 3);
    }
    return QIcon(pixmap);
}

QPushButton* Button(QWidget* page, const char* name, const char* text) {
    auto* button = new QPushButton(text, page);
    button->setObjectName(name);
    Floor(button, Pixels(1700), Pixels(360));
    return button;
}

}  // namespace

ServersPage::ServersPage(QWidget* page, QTreeWidget* list, std::function<void()> changed)
    : QObject(page), list_(list), changed_(std::move(changed)) {
    list_->setHeaderLabels({"Defined Name (Select to Start)", "Position", "Auto-Start", "Server Type", "Class ID"});
    // Four widths serve five columns, as the last one, the class id, is hidden.
    FitColumns(list_, {240, 70, 70, 100});
    list_->setColumnHidden(4, true);
    QObject::connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        // Column 0 holds the check state, but SetImage stores its tag there too, so a changed mark
        // also arrives here. The callback must therefore bear repeated calls.
        if (column == 0) changed_();
    });
    viewport_ = list_->viewport();
    // An item view gets its mouse presses through the viewport, so a filter on the list itself
    // would miss them.
    viewport_->installEventFilter(this);
    const struct {
        const char* name;
        const char* text;
        void (ServersPage::*click)(int);
        int index;
    } kButtons[] = {{"cmdSelect_0", "Select All", &ServersPage::cmdSelect_Click, 0},
                    {"cmdSelect_1", "Select None", &ServersPage::cmdSelect_Click, 1},
                    {"cmdAutoStart_0", "Auto-Start All", &ServersPage::cmdAutoStart_Click, 0},
                    {"cmdAutoStart_1", "Auto-Start None", &ServersPage::cmdAutoStart_Click, 1}};
    // The list over the row of buttons, in the toolkit's layouts.
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(Pixels(105), Pixels(400), Pixels(105), Pixels(105));
    rows->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    for (const auto& button : kButtons) {
        QPushButton* made = Button(page, button.name, button.text);
        buttons->addWidget(made);
        // The entry is captured by copy, because the table is a local that is gone when the button
        // is clicked.
        QObject::connect(made, &QPushButton::clicked, this, [this, button] { (this->*button.click)(button.index); });
    }
    buttons->addStretch();
    rows->addLayout(buttons);
    // In the list's place, hidden; nothing shows it.
    auto* notice = new QWidget(page);
    notice->setObjectName("picNoServer");
    auto* text = new QLabel("No Servers Found.", notice);
    text->setObjectName("lblNoServer");
    (new QVBoxLayout(notice))->addWidget(text);
    rows->addWidget(notice);
    notice->hide();
}

void ServersPage::SetImage(QTreeWidgetItem& row, Image image) {
    // The role, the icon and the tag must change together: AutoStartToggle reads the role back to
    // choose the next image, while the user sees only the icon. The tag is true for kChecked
    // alone.
    row.setData(kAutoStartColumn, kImageRole, image);
    row.setIcon(kAutoStartColumn, ImageIcon(image));
    row.setData(0, kTagRole, image == kChecked);
}

bool ServersPage::eventFilter(QObject* watched, QEvent* event) {
    // The viewport is remembered: the list may be going away when events come.
    if (event->type() == QEvent::MouseButtonPress && watched == viewport_) {
        AutoStartToggle(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    // The press is passed on after the toggle, so the list still selects the row as usual.
    return QObject::eventFilter(watched, event);
}

// Only a press from the column's left edge to 16 pixels right of it is on
// the icon.
void ServersPage::AutoStartToggle(QPoint point) {
    QTreeWidgetItem* row = list_->itemAt(point);
    if (!row) return;
    // The position is in viewport pixels and follows scrolling and resizing. With the column
    // starting at 310, presses from x = 310 to x = 326 count, both ends included.
    const int edge = list_->header()->sectionViewportPosition(kAutoStartColumn);
    if (point.x() < edge || point.x() > edge + 16) return;
    // Only an unticked box becomes ticked. A row with kEmpty, or with no image stored (read as 0),
    // first gets an unticked box and needs a second press for the tick.
    SetImage(*row, row->data(kAutoStartColumn, kImageRole).toInt() == kNotChecked ? kChecked : kNotChecked);
    changed_();
}

void ServersPage::cmdSelect_Click(int index) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        list_->topLevelItem(i)->setCheckState(0, index == 0 ? Qt::Checked : Qt::Unchecked);
    }
    // Ticks that really changed have already reported through itemChanged; this call also covers a
    // list where none did.
    changed_();
}

void ServersPage::cmdAutoStart_Click(int index) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        SetImage(*list_->topLevelItem(i), index == 0 ? kChecked : kNotChecked);
    }
    changed_();
}

}  // namespace quor::config_utility
