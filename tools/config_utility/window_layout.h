#pragma once
// The main window's controls and where they sit, in twips (15 a pixel) as
// the window's design gives them.
#include <functional>

#include "outside/maker_controls/side_menu.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace quor::config_utility {

inline constexpr int Pixels(int twips) { return twips / 15; }

inline constexpr int kPageWidth = 8010;
inline constexpr int kPageHeight = 5580;
inline constexpr int kMacrosPageHeight = 6480;
inline constexpr int kPagesTop = 300;

struct WindowParts {
    outside::maker::QuorSideMenu* side_menu;
    outside::maker::QUOR3DCtrl* header;
    QLabel* header_caption;
    QStackedWidget* pages;  // indexed 0 to 6, all disabled, none placed yet
    QWidget* apply_zone;
    QPushButton* apply;
    QWidget* warning;  // the framing shape with its two labels, hidden
    QTreeWidget* macros;
    QTreeWidget* recipients;
    QLabel* support_links[2];  // lblInetSupport 0 (mail) and 1 (web)
};

// The maker's details that the About page shows and its links use.
inline constexpr char kMakerName[] = "Quor Test Systems Ltd.";
inline constexpr char kSupportMail[] = "support@quor.example";
inline constexpr char kSupportHost[] = "www.quor.example";

// The controls in their design state, children of `client`; `tab_chosen`
// runs with the side menu's tab number.
WindowParts BuildWindow(QWidget* client, const std::function<void(int)>& tab_chosen);

// The load's placing of the pages: at left 0, top 300 of the page area.
void PlacePages(QStackedWidget* pages);

// The keyboard order under `root`, as a Windows user expects it: Tab and
// Shift+Tab go through the widgets in reading order (rows from the top,
// tops less than kRowPixels apart making one row, left to right within a
// row; a frame's or page's widgets together at its place), and a group of
// exclusive options is one stop, at its checked option, with the arrows
// moving inside it.
inline constexpr int kRowPixels = 10;
void OrderTabStops(QWidget* root);

}  // namespace quor::config_utility
