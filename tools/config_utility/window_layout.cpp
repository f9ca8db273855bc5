#include "tools/config_utility/window_layout.h"

#include <QLabel>
#include <QPushButton>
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

}  // namespace quor::config_utility
