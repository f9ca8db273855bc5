/*
 * Builds a page of widgets from a dialog template and exchanges its fields with the properties of
 * automation objects. UpdateData runs DoDataExchange in one direction: loading reads properties
 * into variables and fields, saving reads fields into variables and queues property writes. The
 * queue is carried out only when no field was refused, so a bad entry changes no object. Values
 * are read from the first object but written to all of them. Widgets are found by their template
 * ids, and radio groups by the id of their first button.
 */
#include "platform/controls/property_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "platform/com/bstr.h"
#include "platform/win/debug_output.h"

namespace quor::controls {

namespace {

constexpr char16_t kMessageCaption[] = u"Properties";

// The base units of the pinned font: the average width of the alphabet and
// the height of a line.
QSize BaseUnits() {
    // Measured once, on the first call, which therefore needs a running Qt application for its
    // font.
    static const QSize units = [] {
        const QFontMetrics metrics(QFont("DejaVu Sans", 8));
        const int width = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // The string has 52 letters, so this is the average width rounded to the nearest pixel:
        // 338 pixels give 338 / 26 = 13, then (13 + 1) / 2 = 7.
        return QSize((width / 26 + 1) / 2, metrics.height());
    }();
    return units;
}

Qt::Alignment AlignmentOf(int flags) {
    // Centring wins when both flags are set.
    if (flags & kCentred) return Qt::AlignCenter;
    return (flags & kRightAligned) ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height. With a base of 7 by 15, a 50 by 14 item becomes 350 / 4 = 87 by 210 / 8 = 26 pixels,
// fractions dropped. The page object reports its size through this same function, so it agrees
// with the size Build sets.
QRect DialogUnitsToPixels(int x, int y, int w, int h) {
    const QSize base = BaseUnits();
    auto across = [&](int units) { return units * base.width() / 4; };
    auto down = [&](int units) { return units * base.height() / 8; };
    return QRect(across(x), down(y), across(w), down(h));
}

// Red sits in the lowest byte: 255, 128, 0 gives 0x000080FF. Each part is masked so that a larger
// number cannot spill into its neighbour; 300 counts as 44.
DWORD ColorOfFields(unsigned red, unsigned green, unsigned blue) {
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}

void FieldsOfColor(DWORD color, unsigned& red, unsigned& green, unsigned& blue) {
    red = color & 0xFF;
    green = (color >> 8) & 0xFF;
    blue = (color >> 16) & 0xFF;
}

// ---- the exchange ------------------------------------------------------------

bool PageExchange::Refuse(int id, const std::u16string& message) {
    // Set before the message shows. From here on the field methods return at once, so the user
    // sees one message for each save, not one for each bad field.
    failed_ = true;
    MessageBoxW(nullptr, message.c_str(), kMessageCaption, MB_OK | MB_ICONEXCLAMATION);
    // The focus moves after the message closes, with the text selected so that typing replaces it.
    if (QLineEdit* edit = page_.Edit(id)) {
        edit->setFocus();
        edit->selectAll();
    }
    return false;
}

// Gives nothing for an empty field, for text such as "12x" or for a number outside the range. That
// range spans both int and unsigned, and the long long result keeps the sign, so each caller can
// apply its own limits.
std::optional<long long> PageExchange::ReadNumber(int id) {
    QLineEdit* edit = page_.Edit(id);
    bool ok = false;
    const long long number = edit ? edit->text().trimmed().toLongLong(&ok) : 0;
    if (!ok || number < INT32_MIN || number > UINT32_MAX) return std::nullopt;
    return number;
}

// Only queues the value; UpdateData sends it to the objects once the whole exchange has passed.
void PageExchange::Write(const char16_t* property, const CComVariant& value) { writes_.emplace_back(property, value); }

// The choice is the button's position in its group, counted from 0, and -1 when none is checked.
// With a null property the choice moves only between the variable and the buttons.
void PageExchange::Radio(int first_id, int& choice, const char16_t* property) {
    QButtonGroup* group = page_.Group(first_id);
    if (failed_ || !group) return;
    if (saving_) {
        choice = group->checkedId();
        // With no button checked there is no choice to store, so the property keeps its value.
        if (property && choice >= 0) Write(property, CComVariant(static_cast<SHORT>(choice)));
        return;
    }
    if (property) {
        CComVariant value = page_.GetPropText(property);
        // If the property does not convert, the variable keeps its value and that one is shown.
        if (SUCCEEDED(value.ChangeType(VT_I4))) choice = value.lVal;
    }
    // No button shows a choice the group has none for.
    group->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusion is off during
    // this loop; otherwise a choice without a button would leave the old one marked.
    for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == choice);
    group->setExclusive(true);
}

void PageExchange::Check(int id, bool& value, const char16_t* property) {
    QAbstractButton* box = page_.Button(id);
    if (failed_ || !box) return;
    if (saving_) {
        value = box->isChecked();
        Write(property, CComVariant(value));
        return;
    }
    CComVariant read = page_.GetPropText(property);
    if (SUCCEEDED(read.ChangeType(VT_BOOL))) value = read.boolVal != VARIANT_FALSE;
    box->setChecked(value);
}

void PageExchange::Text(int id, std::u16string& value, const char16_t* property) {
    QLineEdit* edit = page_.Edit(id);
    if (failed_ || !edit) return;
    if (saving_) {
        value = edit->text().toStdU16String();
        Write(property, CComVariant(value.c_str()));
        return;
    }
    CComVariant read = page_.GetPropText(property);
    if (SUCCEEDED(read.ChangeType(VT_BSTR))) value = com::bstr_view(read.bstrVal);
    edit->setText(QString::fromStdU16String(value));
}

// Works on a variable alone, with no property behind it; a page that wants the number stored must
// queue the write itself, as SaveColour does for its three parts.
void PageExchange::Number(int id, unsigned& value, std::optional<std::pair<unsigned, unsigned>> limits) {
    if (failed_) return;
    if (!saving_) {
        if (QLineEdit* edit = page_.Edit(id)) edit->setText(QString::number(value));
        return;
    }
    const std::optional<long long> number = ReadNumber(id);
    // Both limits are allowed values: with 0 and 255, "255" passes while "256", "-1" and an empty
    // field are refused.
    if (limits && (!number || *number < limits->first || *number > limits->second)) {
        Refuse(id, u"Enter a number between " + QString::number(limits->first).toStdU16String() + u" and " +
                       QString::number(limits->second).toStdU16String() + u".");
        return;
    }
    // Reached without limits, where any number from 0 to 4294967295 passes.
    if (!number || *number < 0) {
        Refuse(id, u"Enter an unsigned whole number.");
        return;
    }
    value = static_cast<unsigned>(*number);
}

void PageExchange::Integer(int id, int& value, const char16_t* property, int low, int high) {
    QLineEdit* edit = page_.Edit(id);
    if (failed_ || !edit) return;
    if (!saving_) {
        CComVariant read = page_.GetPropText(property);
        if (SUCCEEDED(read.ChangeType(VT_I4))) value = read.lVal;
        edit->setText(QString::number(value));
        return;
    }
    const std::optional<long long> number = ReadNumber(id);
    if (!number || *number < low || *number > high) {
        Refuse(id, u"Enter a number between " + QString::number(low).toStdU16String() + u" and " +
                       QString::number(high).toStdU16String() + u".");
        return;
    }
    // The variable changes only after the check, so a refused entry leaves the last good number in
    // it.
    value = static_cast<int>(*number);
    Write(property, CComVariant(static_cast<LONG>(value)));
}

// ---- the page ------------------------------------------------------------------

PropertyPage::PropertyPage(const DialogTemplate& dialog, std::u16string caption) : caption_(std::move(caption)) {
    // Set before the items are built so that they inherit it; it is the font BaseUnits measures,
    // which keeps texts and template sizes in proportion.
    setFont(QFont("DejaVu Sans", 8));
    Build(dialog);
}

// Items are created in template order, which also gives them their Tab order.
void PropertyPage::Build(const DialogTemplate& dialog) {
    setFixedSize(DialogUnitsToPixels(0, 0, dialog.width, dialog.height).size());
    QButtonGroup* group = nullptr;
    std::vector<QWidget*> boxes;
    for (const DialogItem& item : dialog.items) {
        const QString text = QString::fromUtf8(item.text);
        QWidget* widget = nullptr;
        switch (item.kind) {
            case ItemKind::kRadio: {
                auto* radio = new QRadioButton(text, this);
                // A group runs from one flagged radio button to the next, and other items in
                // between do not end it. The first radio button opens a group even without the
                // flag.
                if ((item.flags & kGroupStart) || !group) {
                    group = new QButtonGroup(this);
                    groups_[item.id] = group;
                }
                // The current size is the next free position, so the buttons get 0, 1, 2 and so
                // on, the numbers Radio exchanges.
                group->addButton(radio, static_cast<int>(group->buttons().size()));
                connect(radio, &QRadioButton::clicked, this, &PropertyPage::Edited);
                widget = radio;
                break;
            }
            case ItemKind::kCheck: {
                auto* check = new QCheckBox(text, this);
                connect(check, &QCheckBox::clicked, this, &PropertyPage::Edited);
                widget = check;
                break;
            }
            case ItemKind::kEdit: {
                auto* edit = new QLineEdit(this);
                edit->setAlignment(AlignmentOf(item.flags));
                // This signal, like clicked on the buttons, comes from user input only; filling
                // the fields from code does not report an edit.
                connect(edit, &QLineEdit::textEdited, this, &PropertyPage::Edited);
                if (item.flags & kDigitsOnly) {
                    // The pattern also accepts an empty field, so a missing number is caught only
                    // by the save.
                    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
                }
                widget = edit;
                break;
            }
            case ItemKind::kPush: {
                auto* push = new QPushButton(text, this);
                push->setAutoDefault(false);  // Enter stays the dialog's OK
                widget = push;
                break;
            }
            case ItemKind::kGroupBox:
                widget = new QGroupBox(text, this);
                // As a dialog's group box: the caption on the frame's top
                // line, which runs at half the caption's height, so that
                // what the template places under the caption lies inside.
                widget->setStyleSheet(
                    "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
                    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 5px;"
                    " padding: 0 2px; background-color: palette(window); }");
                boxes.push_back(widget);
                break;
            case ItemKind::kLabel: {
                auto* label = new QLabel(text, this);
                label->setAlignment(AlignmentOf(item.flags));
                widget = label;
                break;
            }
            case ItemKind::kCombo: {
                auto* combo = new QComboBox(this);
                combo->setEditable(true);
                combo->setInsertPolicy(QComboBox::NoInsert);
                connect(combo, &QComboBox::activated, this, &PropertyPage::Edited);
                connect(combo->lineEdit(), &QLineEdit::textEdited, this, &PropertyPage::Edited);
                widget = combo;
                break;
            }
        }
        QRect place = DialogUnitsToPixels(item.x, item.y, item.w, item.h);
        // A drop-down list's height in the template counts its open list.
        if (item.kind == ItemKind::kCombo) place.setHeight(DialogUnitsToPixels(0, 0, 0, 12).height());
        widget->setGeometry(place);
        // Items with id 0 get their place on the page but cannot be looked up.
        if (item.id) {
            items_[item.id] = widget;
            widget->setObjectName(QString::number(item.id));
        }
        if (item.flags & kSorted) widget->setProperty("quorSorted", true);
    }
    // Done after the loop because a widget created later lies above earlier ones, so a frame
    // listed after its contents would cover them.
    for (QWidget* box : boxes) {
        box->lower();  // frames stay behind what they surround
        box->setFocusPolicy(Qt::NoFocus);
    }
}

void PropertyPage::OnInitDialog() { UpdateData(false); }

// Returns false when an entry was refused. Variables exchanged before that entry already hold
// their new values then, but no property has been written.
bool PropertyPage::UpdateData(bool saving) {
    PageExchange exchange(*this, saving);
    DoDataExchange(exchange);
    if (exchange.Failed()) return false;
    for (const auto& [property, value] : exchange.Writes()) SetPropText(property.c_str(), value);
    return true;
}

QWidget* PropertyPage::Item(int id) const {
    const auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second;
}

// The cast gives null for an unknown id and for an item of another kind, so callers test one
// result for both.
QLineEdit* PropertyPage::Edit(int id) const { return qobject_cast<QLineEdit*>(Item(id)); }
QComboBox* PropertyPage::Combo(int id) const { return qobject_cast<QComboBox*>(Item(id)); }
QAbstractButton* PropertyPage::Button(int id) const { return qobject_cast<QAbstractButton*>(Item(id)); }

QButtonGroup* PropertyPage::Group(int first_id) const {
    const auto found = groups_.find(first_id);
    return found == groups_.end() ? nullptr : found->second;
}

// Asks the first object only, so with several objects the page shows the first one's value.
// Without an object, or when the name or the call fails, the result is empty.
CComVariant PropertyPage::GetPropText(const char16_t* property) const {
    CComVariant value;
    if (objects_.empty() || !objects_.front()) return value;
    LPOLESTR names[] = {const_cast<LPOLESTR>(property)};
    DISPID id = 0;
    if (FAILED(objects_.front()->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return value;
    DISPPARAMS none{};
    if (FAILED(objects_.front()->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr))) {
        // A failed call may have left something in the result, which must not pass for a value.
        value.Clear();
    }
    return value;
}

void PropertyPage::SetPropText(const char16_t* property, const CComVariant& value) {
    for (const CComPtr<IDispatch>& object : objects_) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(property)};
        DISPID id = 0;
        // An object that lacks the property is passed over and the others still get the value.
        if (!object || FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) continue;
        CComVariant argument(value);
        // Automation expects the new value of a property put as an argument named
        // DISPID_PROPERTYPUT, hence one argument and one name. The copy is needed because the
        // parameters take a variant that is not const.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&argument, &named, 1, 1};
        object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    }
}

void PropertyPage::LoadColour(ColourFields& colour) const {
    // A system colour has its top bit set: read the value as unsigned.
    CComVariant value = GetPropText(colour.property);
    // A VT_I4 is taken bit for bit, since a colour with its top bit set is negative there and
    // would not fit a checked conversion to unsigned.
    if (value.vt == VT_I4 || SUCCEEDED(value.ChangeType(VT_UI4))) {
        FieldsOfColor(value.vt == VT_I4 ? static_cast<DWORD>(value.lVal) : value.ulVal, colour.red, colour.green,
                      colour.blue);
    }
}

// Queues the colour with the page's other writes, so a refused entry elsewhere holds it back too.
void PropertyPage::SaveColour(PageExchange& exchange, const ColourFields& colour) {
    exchange.Write(colour.property,
                   CComVariant(static_cast<LONG>(ColorOfFields(colour.red, colour.green, colour.blue))));
}

// The save exchange runs first whatever it finds; a chosen colour is written
// at once.
void PropertyPage::ConnectColourButton(ColourFields& colour) {
    QAbstractButton* button = Button(colour.button_id);
    if (!button) return;
    // The handler keeps a reference to the colour, which must live as long as the page; the
    // connection ends when the page is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, this, [this, &colour] {
        // Brings typed numbers into the variables, so the chooser opens on the colour the fields
        // show. After a refused entry it opens on what the variables hold.
        UpdateData(true);
        const DWORD initial = ColorOfFields(colour.red, colour.green, colour.blue);
        const std::optional<QColor> chosen =
            ChooseColor(QColor(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF));
        if (!chosen) return;
        colour.red = static_cast<unsigned>(chosen->red());
        colour.green = static_cast<unsigned>(chosen->green());
        colour.blue = static_cast<unsigned>(chosen->blue());
        SetPropText(colour.property,
                    CComVariant(static_cast<LONG>(ColorOfFields(colour.red, colour.green, colour.blue))));
        // Loads the fields again so that they show the chosen colour.
        UpdateData(false);
    });
}

std::optional<QColor> PropertyPage::ChooseColor(QColor initial) const {
    // A chooser that has been set replaces the system dialog altogether.
    if (chooser_) return chooser_(initial);
    const QColor chosen = QColorDialog::getColor(initial);
    // The dialog returns an invalid colour when it is cancelled, which becomes an empty result
    // here.
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

}  // namespace quor::controls
