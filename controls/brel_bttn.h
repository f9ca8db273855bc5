/*
 * Declares the button control and holds its whole state: stored properties, check and press state,
 * flash state and links to other buttons. Simple properties go straight through the Get and Put
 * helpers, while those needing a check or a follow-up step are written out in the source file. The
 * kind and caption points are derived from ButtonType and are refreshed by ApplyButtonType, both
 * after put_ButtonType and from OnStateChanged. The connector points exist only once OnCreate has
 * run.
 */
#pragma once
// CBrelBttn: the bitmap push-button control, a COM object answering
// _DBrelBttn and raising _DBrelBttnEvents, with a window of its own.
#include <string>
#include <vector>

#include <QImage>

#include "controls/button_type_table.h"
#include "controls/rimbolt_interfaces.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/controls/control.h"
#include "platform/controls/control_persistence.h"

namespace quor::controls::rimbolt {

// DoPropExchange reads ShadowDepth at minor version 2, so a further stored property needs a new
// minor number and a branch there.
inline constexpr DWORD kBrelBttnVersion = MakeVersion(1, 2);
// An identifier that OnTimer compares with, not an interval.
inline constexpr int kFlashTimer = 1000;
// In milliseconds. At 500 the picture changes about twice a second, so both flash pictures
// together take about one second.
inline constexpr LONG kDefaultFlashPeriod = 500;

class CBrelBttn : public com::ComObject<CBrelBttn, RIMBOLTLib::_DBrelBttn, ControlPersistence<CBrelBttn>,
                                        com::ConnectionPoints<RIMBOLTLib::_DBrelBttnEvents>>,
                  public Control {
public:
    static constexpr CLSID clsid = RIMBOLTLib::CLSID_BrelBttn;
    // Its own page before the stock font page.
    static constexpr CLSID property_pages[] = {RIMBOLTLib::CLSID_BrelBttnPropPage, CLSID_StockFontPage};

    CBrelBttn();
    ~CBrelBttn() override;

    HRESULT get_ButtonType(SHORT* value) override { return Get(ButtonType, value); }
    // Not a plain Put: the number must have a table row, and the kind and caption points must
    // follow it.
    HRESULT put_ButtonType(SHORT value) override;
    HRESULT get_TextAlign(SHORT* value) override { return Get(TextAlign, value); }
    HRESULT put_TextAlign(SHORT value) override { return Put(TextAlign, value); }
    HRESULT get_ToolTip(BSTR* value) override;
    HRESULT put_ToolTip(BSTR value) override;
    HRESULT get_TextColor(DWORD* value) override { return Get(TextColor, value); }
    HRESULT put_TextColor(DWORD value) override { return Put(TextColor, value); }
    HRESULT get_DisabledTextColor(DWORD* value) override { return Get(DisabledTextColor, value); }
    HRESULT put_DisabledTextColor(DWORD value) override { return Put(DisabledTextColor, value); }
    HRESULT get_TextShadowColor(DWORD* value) override { return Get(TextShadowColor, value); }
    HRESULT put_TextShadowColor(DWORD value) override { return Put(TextShadowColor, value); }
    HRESULT get_WordWrap(VARIANT_BOOL* value) override { return GetBool(WordWrap, value); }
    // Any value other than VARIANT_FALSE counts as true, so both -1 and 1 switch wrapping on.
    HRESULT put_WordWrap(VARIANT_BOOL value) override { return Put(WordWrap, value != VARIANT_FALSE); }
    HRESULT get_UseShadow(VARIANT_BOOL* value) override { return GetBool(UseShadow, value); }
    HRESULT put_UseShadow(VARIANT_BOOL value) override { return Put(UseShadow, value != VARIANT_FALSE); }
    HRESULT get_ShadowPosition(SHORT* value) override { return Get(ShadowPosition, value); }
    HRESULT put_ShadowPosition(SHORT value) override { return Put(ShadowPosition, value); }
    HRESULT get_ShadowDepth(SHORT* value) override { return Get(ShadowDepth, value); }
    HRESULT put_ShadowDepth(SHORT value) override { return Put(ShadowDepth, value); }
    HRESULT DrawConnection(LONG* pDC, VARIANT_BOOL* result) override;
    // Looks at the incoming link only; IsOutputConnected covers the outgoing ones.
    HRESULT IsInputConnected(VARIANT_BOOL* result) override { return Answer(m_pInputSource != nullptr, result); }
    HRESULT IsOutputConnected(VARIANT_BOOL* result) override { return Answer(!m_outputs.empty(), result); }
    HRESULT Disconnect(VARIANT_BOOL* result) override;
    HRESULT SetConnectionElbow(SHORT iPercentage, VARIANT_BOOL* result) override;
    HRESULT SetCheck(LONG fCheck, VARIANT_BOOL* result) override;
    HRESULT GetCheck(VARIANT_BOOL* result) override;
    HRESULT EnableWindow(LONG fEnable, VARIANT_BOOL* result) override;
    HRESULT ConnectTo(LONG idConnector, VARIANT_BOOL* result) override;
    HRESULT GetConnectorID(LONG* result) override;
    HRESULT SetFlash(LONG fStartFlashing, VARIANT_BOOL* result) override;
    HRESULT SetFlashRate(LONG lFlashPeriodms, VARIANT_BOOL* result) override;
    HRESULT GetButtonState(LONG* result) override;
    HRESULT get_Caption(BSTR* value) override { return GetCaptionText(value); }
    HRESULT put_Caption(BSTR value) override { return PutCaptionText(value); }
    HRESULT get_Font(IDispatch** font) override { return GetFontObject(font); }
    HRESULT putref_Font(IDispatch* font) override { return PutFontObject(font); }

    // The face as the control draws it now (the flash phase advances).
    QImage DrawFaceNow(const QImage& background);
    // The behaviour class from the table row, such as KindRadio, not the type number; several
    // types may share one kind.
    LONG Kind() const { return m_nKind; }
    // Both points are in this window's own coordinates; DrawConnection maps them to the parent.
    QPoint InputPoint() const { return m_ptInput; }
    QPoint OutputPoint() const { return m_ptOutput; }

    void OnCreate() override;
    void OnDraw(QPainter& painter, const QRect& bounds) override;
    void OnLButtonDown(const QPoint& point) override;
    void OnLButtonUp(const QPoint& point) override;
    void OnTimer(int id) override;

protected:
    bool DoPropExchange(PropExchange& exchange) override;
    // Loading writes ButtonType without going through put_ButtonType, so the values derived from
    // it are brought up to date here.
    void OnStateChanged() override { ApplyButtonType(); }

private:
    // The reference points into the shared table and is not a copy.
    const ButtonTypeEntry& Row() const;
    void ApplyButtonType();
    void UncheckGroupSiblings();
    // Not const, because it advances the flash phase.
    int PictureFor(LONG state);
    bool Enabled() const;
    static CBrelBttn* FromConnector(LONG id);
    void Unlink();

    // Names a row of the type table; the drawing code also uses it to pick the face pictures.
    SHORT ButtonType = 0;
    // Only the check box and radio drawing receives this; other faces place their caption by the
    // offsets below.
    SHORT TextAlign = 2;
    std::u16string ToolTip;
    DWORD TextColor = 0x000000;
    DWORD DisabledTextColor = 0x808080;
    DWORD TextShadowColor = 0xFFFFFF;
    bool WordWrap = false;
    bool UseShadow = true;
    SHORT ShadowPosition = 0;
    // A new button starts at 2, while state stored as version 1.0 or 1.1 loads as 1.
    SHORT ShadowDepth = 2;
    bool m_bChecked = false;
    LONG m_nFlashPeriod = kDefaultFlashPeriod;
    bool m_bFlashing = false;
    // True selects kFlashA for the next flashing repaint. Stopping the flash does not reset it, so
    // a restart goes on from the phase last reached.
    bool m_bFlashPhase = true;
    // Copies from the table row: shifts for a checked and a pressed face, and the caption point of
    // the box kinds.
    QPoint m_ptCaptionChecked, m_ptCaptionPressed, m_ptCaptionBox;
    QPoint m_ptInput, m_ptOutput;
    // Not owned. A button listed here has its m_pInputSource set to this object, and the two are
    // set and cleared together.
    std::vector<CBrelBttn*> m_outputs;
    CBrelBttn* m_pInputSource = nullptr;
    LONG m_nElbowPercent = 50;
    LONG m_nKind = KindPush;
    // True from an accepted button press until the release, wherever the release happens.
    bool pressed_ = false;
    // Issued in the constructor and given back in the destructor, so the ID stays the same for the
    // object's whole life.
    DWORD connector_;
};

}  // namespace quor::controls::rimbolt
