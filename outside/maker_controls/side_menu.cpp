/*
 * Lays out a vertical column of buttons: checkable tabs on top, a stretch, then the two command
 * buttons made in the constructor. A tab's place in the layout equals its index in the vector of
 * tabs, and callers number tabs from 1. Callbacks are connected with the button itself as context,
 * so a connection ends with its button.
 */
#include "outside/maker_controls/side_menu.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace quor::outside::maker {

QuorSideMenu::QuorSideMenu(QWidget* parent)
    : QFrame(parent), help_(new QPushButton("Help", this)), exit_(new QPushButton("Exit", this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(help_);
    layout->addWidget(exit_);
    setAppearance(0);
}

void QuorSideMenu::setAppearance(LONG appearance) {
    appearance_ = appearance;
    setFrameShape(appearance ? QFrame::Panel : QFrame::StyledPanel);
    setFrameShadow(appearance ? QFrame::Raised : QFrame::Plain);
}

void QuorSideMenu::addTab(const QString& caption, std::function<void()> clicked) {
    auto* button = new QPushButton(caption, this);
    button->setCheckable(true);
    // Auto-exclusive buttons of one parent uncheck each other; the two command buttons are not
    // checkable and stay out of it.
    button->setAutoExclusive(true);
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The tab count is the index just above the stretch, so this must run before push_back: a
    // third tab goes in at index 2.
    column->insertWidget(static_cast<int>(tabs_.size()), button);
    QObject::connect(button, &QPushButton::clicked, button, [clicked] { clicked(); });
    tabs_.push_back(button);
}

QPushButton* QuorSideMenu::tabButton(int tab) const {
    return tab >= 1 && tab <= static_cast<int>(tabs_.size()) ? tabs_[tab - 1] : nullptr;
}

bool QuorSideMenu::setTabCaption(int tab, const QString& caption) {
    QPushButton* button = tabButton(tab);
    if (button) button->setText(caption);
    return button != nullptr;
}

QString QuorSideMenu::tabCaption(int tab) const {
    QPushButton* button = tabButton(tab);
    return button ? button->text() : QString();
}

void QuorSideMenu::setHelpCaption(const QString& caption) { help_->setText(caption); }
void QuorSideMenu::setExitCaption(const QString& caption) { exit_->setText(caption); }

// A further call adds a connection and replaces none, so one click then runs both functions.
void QuorSideMenu::onHelp(std::function<void()> clicked) {
    QObject::connect(help_, &QPushButton::clicked, help_, [clicked] { clicked(); });
}
void QuorSideMenu::onExit(std::function<void()> clicked) {
    QObject::connect(exit_, &QPushButton::clicked, exit_, [clicked] { clicked(); });
}

void QUOR3DCtrl::setAppearance(LONG appearance) {
    appearance_ = appearance;
    setFrameShape(QFrame::Panel);
    setFrameShadow(appearance ? QFrame::Raised : QFrame::Sunken);
}

}  // namespace quor::outside::maker
