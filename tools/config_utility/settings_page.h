#pragma once
// The pages of check boxes and number boxes that stand for properties of
// one settings interface (monitoring, message exchange), described as data:
// each field names its property, the load and apply routines go through the
// fields in their own orders and carry on after a failing property.
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/com/unknown.h"
#include "tools/config_utility/failure.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quor::config_utility {

struct SettingsField {
    enum Kind { kCheck, kNumber } kind;
    const char* object_name;  // "chkMonLog", "mebTimeout"
    const char* caption;      // the check box's text, or the box's label
    const char16_t* property;
    bool enabled;
    int frame;             // index into the design's frames
    int left, top, width;  // twips, inside the frame
};

struct SettingsFrame {
    const char* object_name;
    const char* title;
    int left, top, width, height;  // twips, on the page
};

struct SettingsPageDesign {
    std::span<const SettingsFrame> frames;
    std::span<const SettingsField> fields;
    std::span<const int> load_order;  // field indexes
    std::span<const int> apply_order;
    const char* load_label;    // "UpdateMonitoringPage()"
    const char* apply_label;   // "ApplyChangesToMonitor()"
    const char* restore_name;  // the restore button: object name, caption, place
    int restore_left, restore_top;
};

class SettingsPage {
public:
    using Record = std::function<void(const Failure&, std::string_view procedure)>;
    struct Handlers {
        std::function<void()> changed;  // Dirty = true
        std::function<void()> restore;  // "Restore Default Settings"
        Record record;                  // a failure under a label
        // A refused entry, told to the user; nothing is written then.
        std::function<void(const std::string&)> refuse;
    };

    SettingsPage(QWidget* page, const SettingsPageDesign& design, Handlers handlers);

    // Fills the fields from `settings` in the load order.
    void Load(IDispatch* settings);
    // Writes the fields to `settings` in the apply order; a number box must
    // hold a whole number of 32 bits, else nothing is written (false).
    bool Apply(IDispatch* settings);

    QCheckBox* Check(int field) const;
    QLineEdit* Box(int field) const;
    QPushButton* RestoreButton() const { return restore_; }

private:
    void LoadField(IDispatch* settings, int field);
    void ApplyField(IDispatch* settings, int field);

    const SettingsPageDesign& design_;
    Handlers handlers_;
    std::vector<QWidget*> widgets_;
    QPushButton* restore_ = nullptr;
};

}  // namespace quor::config_utility

namespace quor::config_utility {

// Page 3, monitoring (IKvMonitoringConfig), and page 4, message exchange
// (IKvMsgExchangeConfig).
const SettingsPageDesign& MonitoringDesign();
const SettingsPageDesign& MsgExDesign();

}  // namespace quor::config_utility
