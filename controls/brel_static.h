/*
 * Declares the label control, its stored properties and the LabelLook that separates drawing from
 * the control. The property methods go through the shared Get and Put helpers, and DrawInto turns
 * the current values into a LabelLook for DrawLabel. Since DrawLabel needs only that structure and
 * an image, a label can be drawn without a control or a window.
 */
#pragma once
// CBrelStatic: the label control, a COM object answering _DBrelStatic (it
// raises no events), drawn off screen, upright or turned by 90 degrees.
#include <QImage>

#include "controls/button_drawing.h"
#include "controls/rimbolt_interfaces.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/controls/control.h"
#include "platform/controls/control_persistence.h"

namespace quor::controls::rimbolt {

// The minor number selects the set of properties read in DoPropExchange, so a new stored property
// needs a new number and a new case there.
inline constexpr DWORD kBrelStaticVersion = MakeVersion(1, 2);
// Width and height, used both at construction and when the state is reset.
inline constexpr QSize kLabelSize{54, 13};

// What the label's drawing reads.
struct LabelLook {
    // DrawLabel works on a copy of this and turns off font smoothing and, for a disabled label,
    // the shadow.
    CaptionLook caption;
    // 1 is right, 2 is centre, and anything else is drawn as left.
    SHORT text_align;
    // 1 and 2 are the turned positions; other values take the upright path.
    SHORT text_rotation;
    // Already resolved by DrawsEnabled, so the drawing code does not ask about design mode or the
    // window.
    bool enabled;
};

// The label drawn over `target` (which shows what lies behind it);
// `background` fills an upright label.
void DrawLabel(QImage& target, const LabelLook& look, DWORD background);

class CBrelStatic : public com::ComObject<CBrelStatic, RIMBOLTLib::_DBrelStatic, ControlPersistence<CBrelStatic>,
                                          com::ConnectionPoints<RIMBOLTLib::_DBrelStaticEvents>>,
                    public Control {
public:
    static constexpr CLSID clsid = RIMBOLTLib::CLSID_BrelStatic;
    // The label's own page comes before the stock font page.
    static constexpr CLSID property_pages[] = {RIMBOLTLib::CLSID_BrelStaticPropPage, CLSID_StockFontPage};

    CBrelStatic();

    HRESULT get_TextAlign(SHORT* value) override { return Get(TextAlign, value); }
    HRESULT put_TextAlign(SHORT value) override { return Put(TextAlign, value); }
    HRESULT get_WordWrap(VARIANT_BOOL* value) override { return GetBool(WordWrap, value); }
    HRESULT put_WordWrap(VARIANT_BOOL value) override { return Put(WordWrap, value != VARIANT_FALSE); }
    HRESULT get_TextColor(DWORD* value) override { return Get(TextColor, value); }
    HRESULT put_TextColor(DWORD value) override { return Put(TextColor, value); }
    HRESULT get_ShadowTextColor(DWORD* value) override { return Get(ShadowTextColor, value); }
    HRESULT put_ShadowTextColor(DWORD value) override { return Put(ShadowTextColor, value); }
    HRESULT get_DisabledTextColor(DWORD* value) override { return Get(DisabledTextColor, value); }
    HRESULT put_DisabledTextColor(DWORD value) override { return Put(DisabledTextColor, value); }
    HRESULT get_UseShadow(VARIANT_BOOL* value) override { return GetBool(UseShadow, value); }
    // Compared with VARIANT_FALSE, so any other value means true.
    HRESULT put_UseShadow(VARIANT_BOOL value) override { return Put(UseShadow, value != VARIANT_FALSE); }
    HRESULT get_ShadowPosition(SHORT* value) override { return Get(ShadowPosition, value); }
    HRESULT put_ShadowPosition(SHORT value) override { return Put(ShadowPosition, value); }
    HRESULT get_ShadowDepth(SHORT* value) override { return Get(ShadowDepth, value); }
    HRESULT put_ShadowDepth(SHORT value) override { return Put(ShadowDepth, value); }
    HRESULT get_TextRotation(SHORT* value) override { return Get(TextRotation, value); }
    // Takes any number; its meaning is settled only when DrawLabel compares it with 1 and 2.
    HRESULT put_TextRotation(SHORT value) override { return Put(TextRotation, value); }
    // The effect on the drawing shows in user mode only, because DrawsEnabled ignores the window's
    // state in design mode.
    HRESULT EnableWindow(LONG fEnable, VARIANT_BOOL* result) override {
        return Answer(EnableControlWindow(fEnable != 0), result);
    }
    HRESULT get_Caption(BSTR* value) override { return GetCaptionText(value); }
    HRESULT put_Caption(BSTR value) override { return PutCaptionText(value); }
    HRESULT get_Font(IDispatch** font) override { return GetFontObject(font); }
    HRESULT putref_Font(IDispatch* font) override { return PutFontObject(font); }

    // The label over `target` as it draws now.
    void DrawInto(QImage& target, DWORD background) const;
    // Needs a window, whose palette gives the background colour; DrawInto does not, as it is
    // handed both target and colour.
    void OnDraw(QPainter& painter, const QRect& bounds) override;

protected:
    bool DoPropExchange(PropExchange& exchange) override;
    // Sets the default caption and size and clears the modified flag; the colours, shadow and
    // rotation are not touched by this override.
    void OnResetState() override;

private:
    // Also true when there is no window, so a label drawn without one looks enabled.
    bool DrawsEnabled() const;

    SHORT TextAlign = 0;
    bool WordWrap = false;
    DWORD TextColor = 0x000000;
    // Handed to the caption drawing as its shadow colour, the part TextShadowColor plays in the
    // button.
    DWORD ShadowTextColor = 0xFFFFFF;
    DWORD DisabledTextColor = 0x808080;
    // Off by default, unlike the button control, which starts with its shadow on.
    bool UseShadow = false;
    SHORT ShadowPosition = 0;
    // A new label starts at 2, but state stored as version 1.0 or 1.1 loads with 1.
    SHORT ShadowDepth = 2;
    SHORT TextRotation = 0;
};

}  // namespace quor::controls::rimbolt
