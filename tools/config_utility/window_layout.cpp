#include "tools/config_utility/window_layout.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTreeWidget>

namespace quor::config_utility {

namespace {

constexpr char kFloor[] = "quorDesignFloor";
constexpr int kSideMenuWidth = 1800;
constexpr int kApplyZoneHeight = 900;

QTreeWidget* ListView(QWidget* page, const QStringList& columns) {
    auto* view = new QTreeWidget(page);
    view->setRootIsDecorated(false);
    view->setHeaderLabels(columns);
    Floor(view, Pixels(7800), Pixels(2400));
    return view;
}

// The framing shape with its two labels, laid out: the title, then the
// text wrapped beside it.
QWidget* StartupWarning(QWidget* zone) {
    auto* frame = new QFrame(zone);
    frame->setObjectName("Shape1");
    frame->setFrameShape(QFrame::Box);
    Floor(frame, Pixels(6300));
    auto* title = new QLabel("WARNING:", frame);
    title->setObjectName("lblMsg_0");
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* text = new QLabel(
        "The Platform Startup setting will be effective only at the next YVS Manager/Wrenfold 6 startup.", frame);
    text->setObjectName("lblMsg_1");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(Pixels(60), Pixels(60), Pixels(60), Pixels(60));
    row->addWidget(title, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    frame->hide();
    return frame;
}

QLabel* Text(QWidget* page, const char* name, const QString& text) {
    auto* label = new QLabel(text, page);
    label->setObjectName(name);
    return label;
}

enum class Icon { kLogo, kTelephone, kFax, kMail, kWeb };

// The drawing of each icon, in a square of `size` pixels on a clear ground.
QPixmap IconPixmap(Icon icon, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    const QColor ink(50, 60, 90);
    painter.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (icon) {
        case Icon::kLogo: {  // a ring with a tail on a blue tile: the maker's "Q"
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 70, 140));
            painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
            painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(3.5, 3, 8.5, 8.5));
            painter.drawLine(QPointF(9.5, 9.5), QPointF(12.5, 13));
            break;
        }
        case Icon::kTelephone: {  // a handset
            QPainterPath handset;
            handset.moveTo(3, 2);
            handset.lineTo(6, 2);
            handset.lineTo(7, 5);
            handset.lineTo(5.5, 6.5);
            handset.cubicTo(6.5, 8.5, 7.5, 9.5, 9.5, 10.5);
            handset.lineTo(11, 9);
            handset.lineTo(14, 10);
            handset.lineTo(14, 13);
            handset.cubicTo(8, 14, 2, 8, 3, 2);
            painter.setBrush(ink);
            painter.drawPath(handset);
            break;
        }
        case Icon::kFax: {  // a sheet coming out of a machine
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(4.5, 1.5, 7, 6));
            painter.setBrush(ink);
            painter.drawRoundedRect(QRectF(1.5, 7.5, 13, 6), 1.5, 1.5);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawLine(QPointF(4, 10.5), QPointF(12, 10.5));
            break;
        }
        case Icon::kMail: {  // an envelope
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(1.5, 3.5, 13, 9));
            painter.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
            break;
        }
        case Icon::kWeb: {  // a globe
            painter.setBrush(QColor(220, 235, 250));
            painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(5, 1.5, 6, 13));
            painter.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
            painter.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
            break;
        }
    }
    return pixmap;
}

// An icon or the maker's logo, `size` pixels square.
QLabel* Picture(QWidget* page, const char* name, int size, Icon icon) {
    auto* picture = new QLabel(page);
    picture->setObjectName(name);
    picture->setPixmap(IconPixmap(icon, size));
    picture->setFixedSize(size, size);
    return picture;
}

// Page 5, top to bottom: logo and product beside the maker's address, a
// separator, the support lines with their icons, the two links; laid out
// from the font, the texts in one column.
void BuildAboutPage(QWidget* page, WindowParts& parts) {
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(Pixels(240), Pixels(240), Pixels(240), Pixels(240));
    grid->setHorizontalSpacing(Pixels(90));
    grid->setColumnMinimumWidth(1, 16);
    grid->setColumnStretch(2, 1);
    int row = 0;
    auto* logo = Picture(page, "imgLogo", 64, Icon::kLogo);
    grid->addWidget(logo, 0, 0, 5, 1, Qt::AlignTop);
    const char* const about[] = {"Telemand Configuration Utility", kMakerName, "14 Harbour Lane",
                                 "Norbridge NB3 7QT", "United Kingdom"};
    for (int i = 0; i < 5; ++i) grid->addWidget(Text(page, qPrintable(QString("lblAbout_%1").arg(i)), about[i]), row++, 2);
    auto* separator = new outside::maker::QUOR3DCtrl(page);
    separator->setObjectName("sepAbout");
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(2);
    grid->setRowMinimumHeight(row++, Pixels(100));
    grid->addWidget(separator, row++, 0, 1, 3);
    grid->setRowMinimumHeight(row++, Pixels(100));
    const char* const support[] = {"Technical Support", "United Kingdom toll-free: 0800 555 0142",
                                   "International: +44 20 7946 0321", "Fax: +44 20 7946 0322"};
    int name = 0;
    for (int i = 0; i < 4; ++i, ++row) {
        if (i > 0) {
            grid->addWidget(Picture(page, qPrintable(QString("lblTechSupport_%1").arg(name++)), 16,
                                    i == 3 ? Icon::kFax : Icon::kTelephone),
                            row, 1);
        }
        grid->addWidget(Text(page, qPrintable(QString("lblTechSupport_%1").arg(name++)), support[i]), row, 2);
    }
    grid->setRowMinimumHeight(row++, Pixels(200));
    const QString links[] = {kSupportMail, QString("https://%1/support").arg(kSupportHost)};
    for (int i = 0; i < 2; ++i, ++row) {
        grid->addWidget(Picture(page, qPrintable(QString("imgInetSupport_%1").arg(i)), 16,
                                i == 0 ? Icon::kMail : Icon::kWeb),
                        row, 1);
        parts.support_links[i] = Text(page, qPrintable(QString("lblInetSupport_%1").arg(i)),
                                      QString("<a href=\"%1\">%1</a>").arg(links[i]));
        grid->addWidget(parts.support_links[i], row, 2);
    }
    grid->setRowStretch(row, 1);
}

}  // namespace

WindowParts BuildWindow(QWidget* client, const std::function<void(int)>& tab_chosen) {
    WindowParts parts{};
    parts.side_menu = new outside::maker::QuorSideMenu(client);
    parts.side_menu->addTab("Communication", [tab_chosen] { tab_chosen(1); });
    parts.side_menu->addTab("About", [tab_chosen] { tab_chosen(2); });

    auto* area = new QWidget(client);
    parts.header = new outside::maker::QUOR3DCtrl(area);
    parts.header_caption = new QLabel("Communication Settings", parts.header);

    parts.pages = new QStackedWidget(area);
    for (int index = 0; index < 7; ++index) {
        auto* page = new QWidget;
        page->setObjectName(QString("picPages_%1").arg(index));
        page->setEnabled(false);
        parts.pages->addWidget(page);
    }
    parts.recipients = ListView(parts.pages->widget(0), {"Server", "Auto Start"});
    parts.recipients->setObjectName("lvRecipient");
    parts.macros = ListView(parts.pages->widget(2), {"Macro", "Definition"});
    parts.macros->setObjectName("lvMacros");
    BuildAboutPage(parts.pages->widget(5), parts);

    parts.apply_zone = new QWidget(area);
    parts.apply_zone->setObjectName("picApplyZone");
    parts.apply = new QPushButton("Apply", parts.apply_zone);
    parts.apply->setObjectName("cmdApply");
    parts.apply->setEnabled(false);
    Floor(parts.apply, Pixels(1200), Pixels(360));
    parts.warning = StartupWarning(parts.apply_zone);
    auto* zone_row = new QHBoxLayout(parts.apply_zone);
    zone_row->setContentsMargins(Pixels(105), Pixels(60), Pixels(210), Pixels(60));
    zone_row->addWidget(parts.warning);
    zone_row->addStretch();
    zone_row->addWidget(parts.apply, 0, Qt::AlignVCenter);
    FitWindow(client, parts);
    return parts;
}

namespace {

// The height `layout` needs at `width`, its wrapped texts included.
int HeightAt(const QLayout* layout, int width) {
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalMinimumSize().height();
}

}  // namespace

// Every part is as large as the design makes it, or as its content needs
// with the window's font where that is more; the pages then lie outside
// the window until the load places them, as in the design.
void Floor(QWidget* widget, int width, int height) { widget->setProperty(kFloor, QSize(width, height)); }

void FitWindow(QWidget* client, const WindowParts& parts) {
    // Children before their parents, so that a frame sees its content's
    // least sizes; a frame's title is no part of its layout's size.
    QList<QWidget*> widgets = client->findChildren<QWidget*>();
    std::reverse(widgets.begin(), widgets.end());
    for (QWidget* widget : widgets) {
        const QVariant floor = widget->property(kFloor);
        if (!floor.isValid()) continue;
        QSize least = floor.toSize().expandedTo(widget->minimumSizeHint());
        if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            const QFontMetrics metrics(frame->font());
            least.setWidth(std::max(least.width(), metrics.horizontalAdvance(frame->title()) + 2 * metrics.averageCharWidth()));
        }
        widget->setMinimumSize(least);
    }
    const int side_width = std::max(Pixels(kSideMenuWidth), parts.side_menu->layout()->totalMinimumSize().width());
    int width = Pixels(kPageWidth), height = Pixels(kPageHeight);
    std::vector<const QLayout*> layouts{parts.apply_zone->layout()};
    for (int i = 0; i < parts.pages->count(); ++i)
        if (parts.pages->widget(i)->layout()) layouts.push_back(parts.pages->widget(i)->layout());
    for (const QLayout* layout : layouts) width = std::max(width, layout->totalMinimumSize().width());
    for (std::size_t i = 1; i < layouts.size(); ++i) height = std::max(height, HeightAt(layouts[i], width));
    const int header = std::max(Pixels(kPagesTop), parts.header_caption->sizeHint().height() + 2);
    // The zone holds the warning when it shows.
    const QMargins margins = parts.apply_zone->layout()->contentsMargins();
    const int warning = HeightAt(parts.warning->layout(), parts.warning->minimumWidth());
    const int zone = std::max({Pixels(kApplyZoneHeight), warning + margins.top() + margins.bottom(),
                               parts.apply->minimumSizeHint().height() + margins.top() + margins.bottom()});
    const int total = header + height + zone;

    parts.side_menu->setGeometry(0, 0, side_width, total);
    parts.pages->parentWidget()->setGeometry(side_width, 0, width, total);
    parts.header->setGeometry(0, 0, width, header);
    parts.header_caption->setGeometry(Pixels(60), 0, width - Pixels(120), header);
    parts.pages->setGeometry(-10000, header, width, height);
    // The stack sizes only its current page: every page takes the size now,
    // so that its places (and the keyboard order read from them) are final.
    for (int i = 0; i < parts.pages->count(); ++i) parts.pages->widget(i)->resize(width, height);
    parts.apply_zone->setGeometry(0, header + height, width, zone);
    client->setMinimumSize(side_width + width, total);
}

void PlacePages(QStackedWidget* pages) { pages->move(0, pages->y()); }

void FitColumns(QTreeWidget* list, std::initializer_list<int> widths) {
    const QFontMetrics metrics(list->header()->font());
    int column = 0;
    for (const int width : widths) {
        const int heading = metrics.horizontalAdvance(list->headerItem()->text(column)) + 2 * metrics.averageCharWidth();
        list->setColumnWidth(column++, std::max(width, heading));
    }
}

namespace {

// The direct children of `container` in reading order.
std::vector<QWidget*> ReadingOrder(QWidget* container) {
    const QList<QWidget*> found = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::vector<QWidget*> children(found.begin(), found.end());
    std::stable_sort(children.begin(), children.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    auto row = children.begin();
    while (row != children.end()) {
        const int top = (*row)->y();
        const auto end = std::find_if(row, children.end(), [top](QWidget* w) { return w->y() >= top + kRowPixels; });
        std::stable_sort(row, end, [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        row = end;
    }
    return children;
}

void CollectTabStops(QWidget* container, std::vector<QWidget*>& stops) {
    for (QWidget* child : ReadingOrder(container)) {
        if (child->focusPolicy() & Qt::TabFocus) {
            stops.push_back(child);
        } else {
            CollectTabStops(child, stops);
        }
    }
}

// Only the checked option of a group takes Tab (the first shown one when
// none is); the arrows still reach the others.
void KeepOneTabStop(const std::vector<QRadioButton*>& group) {
    QRadioButton* stop = nullptr;
    for (QRadioButton* option : group) {
        if (option->isChecked() && !option->isHidden()) stop = option;
    }
    for (QRadioButton* option : group) {
        if (!stop && !option->isHidden()) stop = option;
    }
    for (QRadioButton* option : group) option->setFocusPolicy(option == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void OneTabStopPerGroup(QWidget* root) {
    std::map<QObject*, std::vector<QRadioButton*>> groups;
    for (QRadioButton* option : root->findChildren<QRadioButton*>()) {
        if (option->autoExclusive()) groups[option->parent()].push_back(option);
    }
    for (auto& [parent, group] : groups) {
        KeepOneTabStop(group);
        for (QRadioButton* option : group) {
            QObject::connect(option, &QRadioButton::toggled, option, [group] { KeepOneTabStop(group); });
        }
    }
}

}  // namespace

namespace {

// Every widget under `widget` at its final place now, hidden ones too (a
// hidden widget's layout runs only when it shows): each layout is run
// from the top down, and each page of a stack is given the stack's place.
void LayOut(QWidget* widget) {
    if (auto* pages = qobject_cast<QStackedWidget*>(widget)) {
        for (int i = 0; i < pages->count(); ++i) pages->widget(i)->setGeometry(pages->contentsRect());
    }
    if (QLayout* layout = widget->layout()) {
        layout->setGeometry(widget->rect());
        // A stack keeps no place of its own: its current widget has it.
        for (QStackedLayout* stack : layout->findChildren<QStackedLayout*>()) {
            if (!stack->currentWidget()) continue;
            const QRect place = stack->currentWidget()->geometry();
            for (int i = 0; i < stack->count(); ++i) stack->widget(i)->setGeometry(place);
        }
    }
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) LayOut(child);
}

}  // namespace

// Every option is placed in the order before its group keeps one stop, so
// that whichever becomes checked stands at the group's place.
void OrderTabStops(QWidget* root) {
    LayOut(root);
    std::vector<QWidget*> stops;
    CollectTabStops(root, stops);
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
    OneTabStopPerGroup(root);
}

}  // namespace quor::config_utility
