#include "tools/config_utility/window_layout.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

namespace quor::config_utility {

namespace {

constexpr int kSideMenuWidth = 1800;
constexpr int kApplyZoneHeight = 900;

QTreeWidget* ListView(QWidget* page, const QStringList& columns) {
    auto* view = new QTreeWidget(page);
    view->setRootIsDecorated(false);
    view->setHeaderLabels(columns);
    view->setGeometry(Pixels(105), Pixels(400), Pixels(7800), Pixels(4000));
    return view;
}

QWidget* StartupWarning(QWidget* zone) {
    auto* frame = new QFrame(zone);
    frame->setObjectName("Shape1");
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(Pixels(105), Pixels(60), Pixels(6300), Pixels(780));
    auto* title = new QLabel("WARNING:", frame);
    title->setObjectName("lblMsg_0");
    title->setGeometry(Pixels(60), Pixels(60), Pixels(1200), Pixels(240));
    auto* text = new QLabel(
        "The Platform Startup setting will be effective only at the next YVS Manager/Wrenfold 6 startup.", frame);
    text->setObjectName("lblMsg_1");
    text->setWordWrap(true);
    text->setGeometry(Pixels(1260), Pixels(60), Pixels(4980), Pixels(660));
    frame->hide();
    return frame;
}

QLabel* Text(QWidget* page, const char* name, const QString& text, int top, int left = 1500) {
    auto* label = new QLabel(text, page);
    label->setObjectName(name);
    label->setGeometry(Pixels(left), Pixels(top), Pixels(6000), Pixels(255));
    return label;
}

// A small picture standing for an icon or the maker's logo.
QLabel* Picture(QWidget* page, const char* name, QRect place, QColor colour) {
    QPixmap pixmap(place.size());
    pixmap.fill(colour);
    auto* picture = new QLabel(page);
    picture->setObjectName(name);
    picture->setPixmap(pixmap);
    picture->setGeometry(place);
    return picture;
}

// Page 5, top to bottom: logo and product, the maker's address, a
// separator, the support lines with their icons, the two links.
void BuildAboutPage(QWidget* page, WindowParts& parts) {
    Picture(page, "imgLogo", QRect(Pixels(240), Pixels(240), 64, 64), QColor(40, 70, 140));
    const char* const about[] = {"Telemand Configuration Utility", kMakerName, "14 Harbour Lane",
                                 "Norbridge NB3 7QT", "United Kingdom"};
    for (int i = 0; i < 5; ++i) Text(page, qPrintable(QString("lblAbout_%1").arg(i)), about[i], 240 + i * 270);
    auto* separator = new outside::maker::QUOR3DCtrl(page);
    separator->setObjectName("sepAbout");
    separator->setFrameShape(QFrame::HLine);
    separator->setGeometry(Pixels(240), Pixels(1700), Pixels(7500), 2);
    const char* const support[] = {"Technical Support", "United Kingdom toll-free: 0800 555 0142",
                                   "International: +44 20 7946 0321", "Fax: +44 20 7946 0322"};
    int name = 0;
    for (int i = 0; i < 4; ++i) {
        const int top = 1900 + i * 300;
        if (i > 0) {
            Picture(page, qPrintable(QString("lblTechSupport_%1").arg(name++)),
                    QRect(Pixels(1200), Pixels(top), 16, 16), QColor(90, 90, 90));
        }
        Text(page, qPrintable(QString("lblTechSupport_%1").arg(name++)), support[i], top);
    }
    const QString links[] = {kSupportMail, QString("https://%1/support").arg(kSupportHost)};
    for (int i = 0; i < 2; ++i) {
        const int top = 3300 + i * 300;
        Picture(page, qPrintable(QString("imgInetSupport_%1").arg(i)), QRect(Pixels(1200), Pixels(top), 16, 16),
                QColor(60, 120, 60));
        parts.support_links[i] = Text(page, qPrintable(QString("lblInetSupport_%1").arg(i)),
                                      QString("<a href=\"%1\">%1</a>").arg(links[i]), top);
    }
}

}  // namespace

WindowParts BuildWindow(QWidget* client, const std::function<void(int)>& tab_chosen) {
    WindowParts parts{};
    parts.side_menu = new outside::maker::QuorSideMenu(client);
    parts.side_menu->setGeometry(0, 0, Pixels(kSideMenuWidth), Pixels(kPagesTop + kPageHeight + kApplyZoneHeight));
    parts.side_menu->addTab("Communication", [tab_chosen] { tab_chosen(1); });
    parts.side_menu->addTab("About", [tab_chosen] { tab_chosen(2); });

    auto* area = new QWidget(client);
    area->setGeometry(Pixels(kSideMenuWidth), 0, Pixels(kPageWidth), Pixels(kPagesTop + kPageHeight + kApplyZoneHeight));
    parts.header = new outside::maker::QUOR3DCtrl(area);
    parts.header->setGeometry(0, 0, Pixels(kPageWidth), Pixels(kPagesTop));
    parts.header_caption = new QLabel("Communication Settings", parts.header);
    parts.header_caption->setGeometry(Pixels(60), 0, Pixels(kPageWidth - 120), Pixels(kPagesTop));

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
    // In the design the pages lie outside the window until the load places them.
    parts.pages->setGeometry(-10000, Pixels(kPagesTop), Pixels(kPageWidth), Pixels(kPageHeight));

    parts.apply_zone = new QWidget(area);
    parts.apply_zone->setObjectName("picApplyZone");
    parts.apply_zone->setGeometry(0, Pixels(kPagesTop + kPageHeight), Pixels(kPageWidth), Pixels(kApplyZoneHeight));
    parts.apply = new QPushButton("Apply", parts.apply_zone);
    parts.apply->setObjectName("cmdApply");
    parts.apply->setEnabled(false);
    parts.apply->setGeometry(Pixels(6600), Pixels(240), Pixels(1200), Pixels(360));
    parts.warning = StartupWarning(parts.apply_zone);
    client->setMinimumSize(Pixels(kSideMenuWidth + kPageWidth), Pixels(kPagesTop + kPageHeight + kApplyZoneHeight));
    return parts;
}

void PlacePages(QStackedWidget* pages) { pages->move(0, Pixels(kPagesTop)); }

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

// Every option is placed in the order before its group keeps one stop, so
// that whichever becomes checked stands at the group's place.
void OrderTabStops(QWidget* root) {
    // Widgets in layouts have their places only once the layouts ran.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->layout()) widget->layout()->activate();
    }
    std::vector<QWidget*> stops;
    CollectTabStops(root, stops);
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
    OneTabStopPerGroup(root);
}

}  // namespace quor::config_utility
