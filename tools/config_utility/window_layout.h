#pragma once
// The main window's controls and where they sit, in twips (15 a pixel) as
// the window's design gives them.
#include <functional>
#include <initializer_list>

#include "outside/maker_controls/side_menu.h"

class QLabel;
class QWidget;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace quor::config_utility {

inline constexpr int Pixels(int twips) { return twips / 15; }

// The design's size of `widget` (in pixels, 0 for none) as its least size:
// FitWindow makes it the larger of that and what the widget needs with the
// window's font.
void Floor(QWidget* widget, int width, int height = 0);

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

// Sizes and places the parts from what their content needs with the
// window's font, the design's sizes being the least; the pages stay
// outside the window. Runs again once the pages are built.
void FitWindow(QWidget* client, const WindowParts& parts);

// The load's placing of the pages: at left 0, under the header.
void PlacePages(QStackedWidget* pages);

// Each column at least as wide as the design gives it and as its heading.
void FitColumns(QTreeWidget* list, std::initializer_list<int> widths);

// The keyboard order under `root`, as a Windows user expects it: Tab and
// Shift+Tab go through the widgets in reading order (rows from the top,
// tops less than kRowPixels apart making one row, left to right within a
// row; a frame's or page's widgets together at its place), and a group of
// exclusive options is one stop, at its checked option, with the arrows
// moving inside it.
inline constexpr int kRowPixels = 10;
void OrderTabStops(QWidget* root);

}  // namespace quor::config_utility
