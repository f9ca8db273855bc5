#pragma once
// The servers page (page 0): the list of servers with a box to select each
// for starting and an auto-start mark in its "Auto-Start" cell, with the
// buttons that select or mark them all or none. Nothing fills the list and
// nothing reads its marks.
#include <functional>

#include <QObject>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace quor::config_utility {

class ServersPage : public QObject {
public:
    // The images of the "Auto-Start" cell.
    enum Image { kEmpty = 1, kNotChecked = 2, kChecked = 3 };
    // Per row: the cell's image and the auto-start tag.
    static constexpr int kImageRole = Qt::UserRole + 1;
    static constexpr int kTagRole = Qt::UserRole + 2;
    static constexpr int kAutoStartColumn = 2;

    // `list` is the page's lvRecipient; `changed` sets the pending-changes flag.
    ServersPage(QWidget* page, QTreeWidget* list, std::function<void()> changed);

    // The press at `point` (in the list's pixels): over the icon of a row's
    // "Auto-Start" cell it toggles the mark.
    void AutoStartToggle(QPoint point);
    // Index 0 ticks every row, 1 unticks them.
    void cmdSelect_Click(int index);
    // Index 0 marks every row for auto-start, 1 unmarks them.
    void cmdAutoStart_Click(int index);
    static void SetImage(QTreeWidgetItem& row, Image image);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget* list_;
    QObject* viewport_;
    std::function<void()> changed_;
};

}  // namespace quor::config_utility
