/*
 * Presents a control's font as a dispatch object and reads fonts out of other such objects.
 * FontObject stores no font: getters ask the control for its current one, and setters go through
 * Change, which hands an altered copy to Control::SetFont. FontOf works the other way, querying an
 * object by property name. The pointer to the control is not counted, so ~Control must call Detach
 * before it goes.
 */
#include "platform/controls/font_object.h"

#include <QFont>

#include "platform/com/bstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/controls/control.h"

using quor::controls::IControlFont;

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IControlFont>() {
    static const DispatchTable table{
        prop_get(0, "Name", &IControlFont::get_Name),     prop_put(0, "Name", &IControlFont::put_Name),
        prop_get(2, "Size", &IControlFont::get_Size),     prop_put(2, "Size", &IControlFont::put_Size),
        prop_get(3, "Bold", &IControlFont::get_Bold),     prop_put(3, "Bold", &IControlFont::put_Bold),
        prop_get(4, "Italic", &IControlFont::get_Italic), prop_put(4, "Italic", &IControlFont::put_Italic),
    };
    return table;
}

namespace quor::controls {

namespace {

// CY is an integer in ten-thousandths, so 12 points is 120000.
constexpr LONGLONG kCurrencyScale = 10000;

VARIANT_BOOL Flag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// Working on a copy and passing it to SetFont makes the control update its window, repaint and
// become modified.
template <class F>
HRESULT FontObject::Change(F change) {
    if (!control_) return RPC_E_DISCONNECTED;
    QFont font = control_->Font();
    change(font);
    control_->SetFont(font);
    return S_OK;
}

HRESULT FontObject::get_Name(BSTR* name) {
    if (!name) return E_POINTER;
    if (!control_) return RPC_E_DISCONNECTED;
    const std::u16string family = control_->Font().family().toStdU16String();
    *name = SysAllocStringLen(family.data(), static_cast<UINT>(family.size()));
    return S_OK;
}

HRESULT FontObject::put_Name(BSTR name) {
    const QString family = QString::fromStdU16String(std::u16string(com::bstr_view(name)));
    if (family.isEmpty()) return E_INVALIDARG;
    return Change([&](QFont& font) { font.setFamily(family); });
}

HRESULT FontObject::get_Size(CY* size) {
    if (!size) return E_POINTER;
    if (!control_) return RPC_E_DISCONNECTED;
    size->int64 = control_->Font().pointSize() * kCurrencyScale;
    return S_OK;
}

// Sizes are whole points from 1 to 999.
HRESULT FontObject::put_Size(CY size) {
    // Rounds to the nearest point, halves up: 8.25 is 82500 and gives 8, 8.5 is 85000 and gives 9.
    // The range is checked after rounding, so 999.5 is refused.
    const LONGLONG points = (size.int64 + kCurrencyScale / 2) / kCurrencyScale;
    if (points < 1 || points > 999) return E_INVALIDARG;
    return Change([&](QFont& font) { font.setPointSize(static_cast<int>(points)); });
}

HRESULT FontObject::get_Bold(VARIANT_BOOL* bold) {
    if (!bold) return E_POINTER;
    if (!control_) return RPC_E_DISCONNECTED;
    *bold = Flag(control_->Font().bold());
    return S_OK;
}

HRESULT FontObject::put_Bold(VARIANT_BOOL bold) {
    // Any nonzero value counts as true, so a caller passing 1 instead of VARIANT_TRUE (-1) still
    // gets bold.
    return Change([&](QFont& font) { font.setBold(bold != VARIANT_FALSE); });
}

HRESULT FontObject::get_Italic(VARIANT_BOOL* italic) {
    if (!italic) return E_POINTER;
    if (!control_) return RPC_E_DISCONNECTED;
    *italic = Flag(control_->Font().italic());
    return S_OK;
}

HRESULT FontObject::put_Italic(VARIANT_BOOL italic) {
    return Change([&](QFont& font) { font.setItalic(italic != VARIANT_FALSE); });
}

bool FontOf(IDispatch* font, const QFont& fallback, QFont& result) {
    if (!font) return false;
    result = fallback;
    bool answered = false;
    // Each property is read on its own: an unknown name, a failed get or a value that won't
    // convert leaves the fallback's setting and doesn't stop the others.
    auto read = [&](const char16_t* name, VARTYPE type, auto apply) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        CComVariant value;
        DISPPARAMS none{};
        if (FAILED(font->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) ||
            FAILED(font->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)) ||
            FAILED(value.ChangeType(type))) {
            return;
        }
        // Set before the value is judged, so an object whose only answer is a size of 0 still
        // counts as a font, with the fallback's size.
        answered = true;
        apply(value);
    };
    read(u"Name", VT_BSTR, [&](const CComVariant& v) {
        const QString family = QString::fromStdU16String(std::u16string(com::bstr_view(v.bstrVal)));
        if (!family.isEmpty()) result.setFamily(family);
    });
    read(u"Size", VT_CY, [&](const CComVariant& v) {
        const LONGLONG points = (v.cyVal.int64 + kCurrencyScale / 2) / kCurrencyScale;
        // Out-of-range sizes are ignored here, whereas put_Size refuses them.
        if (points >= 1 && points <= 999) result.setPointSize(static_cast<int>(points));
    });
    read(u"Bold", VT_BOOL, [&](const CComVariant& v) { result.setBold(v.boolVal != VARIANT_FALSE); });
    read(u"Italic", VT_BOOL, [&](const CComVariant& v) { result.setItalic(v.boolVal != VARIANT_FALSE); });
    return answered;
}

}  // namespace quor::controls
