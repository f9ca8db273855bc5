#pragma once
// The macros page (page 2): the list of macros, the Add, Remove and Modify
// buttons and the edit zone with its OK and Cancel. Nothing fills the list
// and the page obtains no macro record: OK writes nothing and saves nothing.
#include <array>
#include <functional>

#include <QObject>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace quor::config_utility {

class MacrosPage : public QObject {
public:
    enum Action { kAdd = 0, kRemove = 1, kModify = 2 };
    enum Item { kOk = 0, kCancel = 1 };

    // `list` is the page's lvMacros; `confirm` asks the user a question
    // (its answer changes nothing here).
    MacrosPage(QWidget* page, QTreeWidget* list, std::function<void(const char*)> confirm);

    void cmdMacroAction_Click(int index);
    void cmdMacroItem_Click(int index);
    void lvMacros_ItemClick();
    void EnableEditZone(bool enable);

    QPushButton* cmdMacroAction(int index) const { return actions_[static_cast<std::size_t>(index)]; }
    QPushButton* cmdMacroItem(int index) const { return items_[static_cast<std::size_t>(index)]; }
    QGroupBox* fraMacroEditZone() const { return zone_; }
    QLineEdit* txtMacroItemLabel() const { return label_; }
    QLineEdit* txtMacroItemArgc() const { return argc_; }
    QLineEdit* txtMacroItemCmd() const { return command_; }
    bool Adding() const { return adding_; }
    int ModifiedRow() const { return modified_row_; }

protected:
    // The number box's key filter: digits and backspace pass, any other
    // typed character beeps and is dropped.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget* list_;
    std::function<void(const char*)> confirm_;
    std::array<QPushButton*, 3> actions_{};
    std::array<QPushButton*, 2> items_{};
    std::array<QLabel*, 3> labels_{};
    QGroupBox* zone_;
    QLineEdit* label_;
    QLineEdit* argc_;
    QLineEdit* command_;
    bool adding_ = false;
    int modified_row_ = 0;  // rows from 1
};

}  // namespace quor::config_utility
