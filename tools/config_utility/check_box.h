#pragma once
// A check box that shows three states (unticked, ticked, greyed) when the
// program sets them, while the user's click or Space only ticks and
// unticks it: a greyed box becomes ticked.
#include <QCheckBox>

namespace quor::config_utility {

class CheckBox : public QCheckBox {
public:
    CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) { setTristate(true); }

protected:
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

}  // namespace quor::config_utility
