/*
 * Builds a settings form from a design table and moves values between its controls and an
 * automation object. A field is known by its index in design.fields, which also finds its widget
 * in widgets_. Load reads properties into the controls; Apply checks the number boxes first and
 * then writes. Properties are reached by name through IDispatch, and a failure on one field is
 * recorded while the others go on. Edits, failures, refusals and the restore button are reported
 * through the handlers.
 */
#include "tools/config_utility/settings_page.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/com/ccomvariant.h"
#include "tools/config_utility/check_box.h"
#include "tools/config_utility/window_layout.h"

namespace quor::config_utility {

namespace {

constexpr int kLabelWidth = 2600;

DISPID DispatchId(IDispatch* settings, const char16_t* property) {
    // The COM signature wants a non-const pointer, although the names are input only.
    LPOLESTR names[] = {const_cast<LPOLESTR>(property)};
    DISPID id = 0;
    Check(Use(settings)->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    return id;
}

CComVariant GetProperty(IDispatch* settings, const char16_t* property) {
    const DISPID id = DispatchId(settings, property);
    CComVariant value;
    DISPPARAMS none{};
    Check(settings->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr));
    return value;
}

void PutProperty(IDispatch* settings, const char16_t* property, CComVariant value) {
    const DISPID id = DispatchId(settings, property);
    // Automation requires the new value of a property put to be passed as a named argument with
    // this id. The params point at the local value, which lives until Invoke returns.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    Check(settings->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr));
}

// A whole number of 32 bits, or nothing.
std::optional<LONG> WholeNumber(const QString& text) {
    bool ok = false;
    // Outer blanks are dropped, so " 42 " gives 42. An empty text, "1.5" and 2147483648, one above
    // the top of the range, give nothing.
    const int number = text.trimmed().toInt(&ok);
    return ok ? std::optional<LONG>(number) : std::nullopt;
}

// The rank of `value` among the distinct values of `all`.
int Rank(const std::vector<int>& all, int value) {
    // With {300, 120, 300, 600} and the value 300 the distinct values are 120, 300 and 600, so the
    // rank is 1. Only equal values share a rank: tops of 300 and 301 make two rows.
    std::vector<int> distinct(all);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    return static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), value) - distinct.begin());
}

}  // namespace

// Each frame is a grid in the toolkit's layouts: the design's places give
// the fields' rows (by top) and columns (by left), a number box standing
// beside its label; the frames lie one under the other, the restore button
// below them at the right.
SettingsPage::SettingsPage(QWidget* page, const SettingsPageDesign& design, Handlers handlers)
    : design_(design), handlers_(std::move(handlers)) {
    // The connections below are bound to the page's widgets but call through this object, so it
    // must stay alive and in place for as long as those widgets can signal.
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(Pixels(105), Pixels(105), Pixels(105), Pixels(105));
    std::vector<QGroupBox*> frames;
    std::vector<QGridLayout*> grids;
    for (const SettingsFrame& frame : design.frames) {
        auto* box = new QGroupBox(frame.title, page);
        box->setObjectName(frame.object_name);
        Floor(box, 0, Pixels(frame.height));
        frames.push_back(box);
        grids.push_back(new QGridLayout(box));
    }
    // The frames in the order of their tops.
    std::vector<std::size_t> order(frames.size());
    // Indexes are sorted instead of the frames, since field.frame refers to frames and grids in
    // design order. Tops of 900 and 100 give the order 1, 0.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return design.frames[a].top < design.frames[b].top;
    });
    for (std::size_t i : order) rows->addWidget(frames[i]);
    for (const SettingsField& field : design.fields) {
        std::vector<int> tops, lefts;
        for (const SettingsField& other : design.fields) {
            // Rows and columns are ranked within one frame, so a field in another frame does not
            // shift them.
            if (other.frame != field.frame) continue;
            tops.push_back(other.top);
            lefts.push_back(other.left);
        }
        QGroupBox* frame = frames[static_cast<std::size_t>(field.frame)];
        QGridLayout* grid = grids[static_cast<std::size_t>(field.frame)];
        // Each rank from the left takes two grid columns, one for the label and one for the box. A
        // field with the second smallest left has rank 1 and uses columns 2 and 3; a check box
        // spans both.
        const int row = Rank(tops, field.top), column = 2 * Rank(lefts, field.left);
        QWidget* widget = nullptr;
        if (field.kind == SettingsField::kCheck) {
            auto* check = new CheckBox(field.caption, frame);  // the greyed state is read as unticked
            // Program changes run the handler too, as every control of the window does.
            QObject::connect(check, &QCheckBox::stateChanged, frame, [this] { handlers_.changed(); });
            grid->addWidget(check, row, column, 1, 2);
            widget = check;
        } else {
            auto* label = new QLabel(field.caption, frame);
            Floor(label, Pixels(kLabelWidth));
            auto* box = new QLineEdit(frame);
            box->setMaxLength(8);
            box->setPlaceholderText("_");
            // The design's width is a minimum: the box grows if the font needs more for a sign and
            // eight digits.
            Floor(box, std::max(Pixels(field.width), box->fontMetrics().horizontalAdvance("-00000000") + 12));
            QObject::connect(box, &QLineEdit::textChanged, frame, [this] { handlers_.changed(); });
            grid->addWidget(label, row, column);
            grid->addWidget(box, row, column + 1, Qt::AlignLeft);
            widget = box;
        }
        grid->setColumnStretch(column + 1, 1);
        widget->setObjectName(field.object_name);
        widget->setEnabled(field.enabled);
        // Exactly one widget is added per field and in design order; Check, Box, Load and Apply
        // rely on the matching indexes.
        widgets_.push_back(widget);
    }
    restore_ = new QPushButton("Restore Default Settings", page);
    restore_->setObjectName(design.restore_name);
    Floor(restore_, Pixels(2400), Pixels(360));
    auto* restore_row = new QHBoxLayout;
    restore_row->addStretch();
    restore_row->addWidget(restore_);
    rows->addLayout(restore_row);
    rows->addStretch();
    QObject::connect(restore_, &QPushButton::clicked, page, [this] { handlers_.restore(); });
}

QCheckBox* SettingsPage::Check(int field) const {
    // Null when the field is a number box, which is how the callers tell the two kinds apart.
    return qobject_cast<QCheckBox*>(widgets_[static_cast<std::size_t>(field)]);
}

QLineEdit* SettingsPage::Box(int field) const {
    return qobject_cast<QLineEdit*>(widgets_[static_cast<std::size_t>(field)]);
}

void SettingsPage::LoadField(IDispatch* settings, int field) {
    CComVariant value = GetProperty(settings, design_.fields[static_cast<std::size_t>(field)].property);
    if (QCheckBox* check = Check(field)) {
        // Qualified because the member Check, which finds a check box, hides the function that
        // tests a result.
        config_utility::Check(value.ChangeType(VT_BOOL));
        // Compared with VARIANT_FALSE because automation's true is -1, not 1. Setting the state
        // can fire the changed handler, as a user's click does.
        check->setCheckState(value.boolVal != VARIANT_FALSE ? Qt::Checked : Qt::Unchecked);
    } else {
        config_utility::Check(value.ChangeType(VT_I4));
        Box(field)->setText(QString::number(value.lVal));
    }
}

void SettingsPage::Load(IDispatch* settings) {
    for (int field : design_.load_order) {
        // The try stands inside the loop, so a property that cannot be read leaves its own control
        // as it was and the remaining fields still load.
        try {
            LoadField(settings, field);
        } catch (const Failure& failure) {
            handlers_.record(failure, design_.load_label);
        }
    }
}

void SettingsPage::ApplyField(IDispatch* settings, int field) {
    const SettingsField& design = design_.fields[static_cast<std::size_t>(field)];
    if (QCheckBox* check = Check(field)) {
        // A partially checked box is written as false.
        PutProperty(settings, design.property, CComVariant(check->checkState() == Qt::Checked));
    } else {
        // The number is taken without a test: Apply has already refused any text that does not
        // parse, so a new caller must check first.
        PutProperty(settings, design.property, CComVariant(*WholeNumber(Box(field)->text())));
    }
}

bool SettingsPage::Apply(IDispatch* settings) {
    // All boxes are checked before the first write, so a bad number in the last field cannot leave
    // the earlier ones already written. Box is null for check boxes, which skips them here.
    for (int field : design_.apply_order) {
        if (Box(field) && !WholeNumber(Box(field)->text())) {
            handlers_.refuse(std::string("The field \"") + design_.fields[static_cast<std::size_t>(field)].caption +
                             "\" takes a whole number from -2147483648 to 2147483647. Nothing was written.");
            return false;
        }
    }
    for (int field : design_.apply_order) {
        try {
            ApplyField(settings, field);
        } catch (const Failure& failure) {
            handlers_.record(failure, design_.apply_label);
        }
    }
    // True means that the writes were attempted: properties that failed were recorded and do not
    // change the result. False comes only from a refused number.
    return true;
}

}  // namespace quor::config_utility
