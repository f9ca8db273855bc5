#pragma once
// Property pages: a page is a child dialog built from a template of
// controls (positions in dialog units of the pinned font, children made in
// template order, which is the Tab order, each named by its id), bound by
// property name to the controls it edits through their dispatch interfaces.
//
// A save exchange checks every box first and writes the properties only
// when all of them pass: a refused entry shows one message naming its
// limits and writes nothing.
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QColor>
#include <QWidget>

#include "platform/com/ccomvariant.h"
#include "platform/com/com_ptr.h"
#include "platform/win/wintypes.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLineEdit;

namespace quor::controls {

enum class ItemKind { kRadio, kCheck, kEdit, kPush, kGroupBox, kLabel, kCombo };

// Item flags.
inline constexpr int kGroupStart = 1;    // a radio button that starts its group
inline constexpr int kDigitsOnly = 2;    // an edit box taking digits only
inline constexpr int kCentred = 4;       // centred text
inline constexpr int kRightAligned = 8;  // right-aligned text
inline constexpr int kSorted = 16;       // a list kept sorted

struct DialogItem {
    int id;  // 0: a static item nothing refers to
    ItemKind kind;
    const char* text;
    int x, y, w, h;  // dialog units
    int flags;
};

struct DialogTemplate {
    int width, height;  // dialog units
    std::span<const DialogItem> items;
};

// Dialog units of the pinned font to pixels.
QRect DialogUnitsToPixels(int x, int y, int w, int h);

class PropertyPage;

// One load or save of a page's fields, bound to properties by name.
class PageExchange {
public:
    PageExchange(PropertyPage& page, bool saving) : page_(page), saving_(saving) {}
    bool Saving() const { return saving_; }
    bool Failed() const { return failed_; }

    // A radio group (by its first button) and its choice, -1 for none.
    void Radio(int first_id, int& choice, const char16_t* property);
    void Check(int id, bool& value, const char16_t* property);
    void Text(int id, std::u16string& value, const char16_t* property);
    // A number box; with limits, a value outside them is refused.
    void Number(int id, unsigned& value, std::optional<std::pair<unsigned, unsigned>> limits = {});
    void Integer(int id, int& value, const char16_t* property, int low, int high);

    // A property to write when the save succeeds.
    void Write(const char16_t* property, const CComVariant& value);
    const std::vector<std::pair<std::u16string, CComVariant>>& Writes() const { return writes_; }

private:
    bool Refuse(int id, const std::u16string& message);
    std::optional<long long> ReadNumber(int id);

    PropertyPage& page_;
    bool saving_;
    bool failed_ = false;
    std::vector<std::pair<std::u16string, CComVariant>> writes_;
};

// A colour property edited as red, green and blue boxes with a "..." button
// that opens the colour dialog.
struct ColourFields {
    const char16_t* property;
    int red_id, green_id, blue_id, button_id;
    unsigned red = 0, green = 0, blue = 0;
};

class PropertyPage : public QWidget {
public:
    PropertyPage(const DialogTemplate& dialog, std::u16string caption);

    const std::u16string& Caption() const { return caption_; }
    // The controls the page edits: reads come from the first, writes go to all.
    void SetObjects(std::vector<CComPtr<IDispatch>> objects) { objects_ = std::move(objects); }

    // The framework's start (one load while the page is not yet initialised),
    // then the page's own.
    virtual void OnInitDialog();
    // Loads the page from the controls, or saves it to them; false when an
    // entry was refused (nothing written).
    bool UpdateData(bool saving);

    QWidget* Item(int id) const;
    QLineEdit* Edit(int id) const;
    QComboBox* Combo(int id) const;
    QAbstractButton* Button(int id) const;
    // The radio group whose first button is `first_id`.
    QButtonGroup* Group(int first_id) const;

    // The property's value from the first control, VT_EMPTY when it fails.
    CComVariant GetPropText(const char16_t* property) const;
    void SetPropText(const char16_t* property, const CComVariant& value);

    // Chooses a colour from `initial`; the system colour dialog unless a
    // test puts its own.
    using ColorChooser = std::function<std::optional<QColor>(QColor initial)>;
    void SetColorChooser(ColorChooser chooser) { chooser_ = std::move(chooser); }
    std::optional<QColor> ChooseColor(QColor initial) const;

    // Runs `changed` when the user edits a field (typing, ticking, choosing).
    void SetChangeHandler(std::function<void()> changed) { changed_ = std::move(changed); }

    // A colour's fields from the first control's property (top byte dropped).
    void LoadColour(ColourFields& colour) const;
    // Writes the colour of the fields' low eight bits when the save succeeds.
    static void SaveColour(PageExchange& exchange, const ColourFields& colour);
    // The colour's "..." button; `colour` lives as long as the page.
    void ConnectColourButton(ColourFields& colour);

protected:
    virtual void DoDataExchange(PageExchange& exchange) = 0;

private:
    void Build(const DialogTemplate& dialog);
    void Edited() const {
        if (changed_) changed_();
    }

    std::u16string caption_;
    std::vector<CComPtr<IDispatch>> objects_;
    std::map<int, QWidget*> items_;
    std::map<int, QButtonGroup*> groups_;
    ColorChooser chooser_;
    std::function<void()> changed_;
};

// The colour value (0x00BBGGRR) of three fields, each by its low eight bits,
// and the fields of a colour (the top byte dropped).
DWORD ColorOfFields(unsigned red, unsigned green, unsigned blue);
void FieldsOfColor(DWORD color, unsigned& red, unsigned& green, unsigned& blue);

}  // namespace quor::controls
