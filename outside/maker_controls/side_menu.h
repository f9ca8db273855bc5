#pragma once
// QuorSideMenu: the maker's side menu, a column of tabs (numbered from 1)
// with the Help and Exit commands below them; and QUOR3DCtrl, its page
// header. Both take the platform's appearance value.
#include <functional>
#include <vector>

#include <QFrame>
#include <QString>

#include "platform/win/wintypes.h"

class QPushButton;

namespace quor::outside::maker {

class QuorSideMenu : public QFrame {
public:
    explicit QuorSideMenu(QWidget* parent = nullptr);

    void setAppearance(LONG appearance);
    LONG appearance() const { return appearance_; }
    // Adds a tab (the next number); `clicked` runs when it is chosen.
    void addTab(const QString& caption, std::function<void()> clicked);
    // False for a tab number that has no tab.
    bool setTabCaption(int tab, const QString& caption);
    QString tabCaption(int tab) const;
    void setHelpCaption(const QString& caption);
    void setExitCaption(const QString& caption);
    void onHelp(std::function<void()> clicked);
    void onExit(std::function<void()> clicked);
    QPushButton* tabButton(int tab) const;
    QPushButton* helpButton() const { return help_; }
    QPushButton* exitButton() const { return exit_; }

private:
    LONG appearance_ = 0;
    std::vector<QPushButton*> tabs_;
    QPushButton* help_;
    QPushButton* exit_;
};

class QUOR3DCtrl : public QFrame {
public:
    explicit QUOR3DCtrl(QWidget* parent = nullptr) : QFrame(parent) { setAppearance(0); }
    // 0 flat, any other value raised.
    void setAppearance(LONG appearance);
    LONG appearance() const { return appearance_; }

private:
    LONG appearance_ = 0;
};

}  // namespace quor::outside::maker
