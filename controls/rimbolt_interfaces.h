/*
 * Declares the COM contract of two controls, a push-button and a label: the GUIDs that name them,
 * their abstract dispatch interfaces and the interfaces for their events. A caller can use a
 * member through its vtable slot or by DISPID through Invoke, and the dispatch_table
 * specialisations at the end tie each interface to the table that describes it. The order of the
 * virtual functions and the values of the GUIDs are binary contract, so neither can change without
 * breaking clients already built against them.
 */
#pragma once
// The controls' dispatch and event interfaces (type library RIMBOLTLib 1.2).
#include "platform/com/dispatch.h"

namespace RIMBOLTLib {

// The nine GUIDs in this header differ only in the last byte of their first group, which runs from
// 45 here to 4D for the label's property page. A new one must not reuse a value in that run.
inline constexpr GUID LIBID_RIMBOLTLib = "{AA54BF45-D0E3-11D2-951C-B0144AC10000}"_guid;
inline constexpr CLSID CLSID_BrelBttn = "{AA54BF48-D0E3-11D2-951C-B0144AC10000}"_guid;
inline constexpr CLSID CLSID_BrelBttnPropPage = "{AA54BF49-D0E3-11D2-951C-B0144AC10000}"_guid;
inline constexpr CLSID CLSID_BrelStatic = "{AA54BF4C-D0E3-11D2-951C-B0144AC10000}"_guid;
inline constexpr CLSID CLSID_BrelStaticPropPage = "{AA54BF4D-D0E3-11D2-951C-B0144AC10000}"_guid;

// Negative DISPIDs are the standard ones COM reserves for stock members, so they cannot collide
// with the controls' own numbers, which count up from 1.
inline constexpr DISPID DISPID_CAPTION = -518;
inline constexpr DISPID DISPID_CLICK = -600;
inline constexpr DISPID DISPID_DBLCLICK = -601;
inline constexpr DISPID DISPID_ABOUTBOX = -552;

// The push-button, members in the order of their DISPIDs 1 to 23, then the
// stock Caption and Font.
struct _DBrelBttn : IDispatch {
    // A property's get and put share one DISPID, so slots and DISPIDs drift apart: ten properties
    // fill the first twenty slots, and DrawConnection, in slot 21, has DISPID 11.
    static constexpr IID iid = "{AA54BF46-D0E3-11D2-951C-B0144AC10000}"_guid;
    using base = IDispatch;
    virtual HRESULT get_ButtonType(SHORT* value) = 0;
    virtual HRESULT put_ButtonType(SHORT value) = 0;
    virtual HRESULT get_TextAlign(SHORT* value) = 0;
    virtual HRESULT put_TextAlign(SHORT value) = 0;
    // By the COM rule for strings, the caller frees the BSTR it receives here, and keeps ownership
    // of the one it passes to the put.
    virtual HRESULT get_ToolTip(BSTR* value) = 0;
    virtual HRESULT put_ToolTip(BSTR value) = 0;
    // Colours hold red in the low byte, then green, then blue: 0x0000FF is pure red.
    virtual HRESULT get_TextColor(DWORD* value) = 0;
    virtual HRESULT put_TextColor(DWORD value) = 0;
    virtual HRESULT get_DisabledTextColor(DWORD* value) = 0;
    virtual HRESULT put_DisabledTextColor(DWORD value) = 0;
    virtual HRESULT get_TextShadowColor(DWORD* value) = 0;
    virtual HRESULT put_TextShadowColor(DWORD value) = 0;
    virtual HRESULT get_WordWrap(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_WordWrap(VARIANT_BOOL value) = 0;
    virtual HRESULT get_UseShadow(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_UseShadow(VARIANT_BOOL value) = 0;
    virtual HRESULT get_ShadowPosition(SHORT* value) = 0;
    virtual HRESULT put_ShadowPosition(SHORT value) = 0;
    virtual HRESULT get_ShadowDepth(SHORT* value) = 0;
    virtual HRESULT put_ShadowDepth(SHORT value) = 0;
    // pDC points to a LONG holding a drawing surface's handle. From here to GetButtonState, a
    // refusal is reported in the result while the HRESULT stays S_OK; an unknown handle, for
    // example, gives S_OK and VARIANT_FALSE.
    virtual HRESULT DrawConnection(LONG* pDC, VARIANT_BOOL* result) = 0;
    virtual HRESULT IsInputConnected(VARIANT_BOOL* result) = 0;
    virtual HRESULT IsOutputConnected(VARIANT_BOOL* result) = 0;
    virtual HRESULT Disconnect(VARIANT_BOOL* result) = 0;
    virtual HRESULT SetConnectionElbow(SHORT iPercentage, VARIANT_BOOL* result) = 0;
    virtual HRESULT SetCheck(LONG fCheck, VARIANT_BOOL* result) = 0;
    virtual HRESULT GetCheck(VARIANT_BOOL* result) = 0;
    // The result is the earlier state, not success: VARIANT_TRUE means the control was already
    // disabled before the call.
    virtual HRESULT EnableWindow(LONG fEnable, VARIANT_BOOL* result) = 0;
    virtual HRESULT ConnectTo(LONG idConnector, VARIANT_BOOL* result) = 0;
    virtual HRESULT GetConnectorID(LONG* result) = 0;
    virtual HRESULT SetFlash(LONG fStartFlashing, VARIANT_BOOL* result) = 0;
    virtual HRESULT SetFlashRate(LONG lFlashPeriodms, VARIANT_BOOL* result) = 0;
    // The result is a sum of bits: 1 for checked, 2 for pressed, 16 for disabled. A checked and
    // disabled button gives 17.
    virtual HRESULT GetButtonState(LONG* result) = 0;
    virtual HRESULT get_Caption(BSTR* value) = 0;
    virtual HRESULT put_Caption(BSTR value) = 0;
    virtual HRESULT get_Font(IDispatch** font) = 0;
    virtual HRESULT putref_Font(IDispatch* font) = 0;

protected:
    // The destructor is protected and not virtual, so deleting through the interface does not
    // compile; lifetime goes through AddRef and Release.
    ~_DBrelBttn() = default;
};

// A dispinterface is called through Invoke by DISPID, so it adds no virtual functions here.
struct _DBrelBttnEvents : quor::com::DispInterface {
    static constexpr IID iid = "{AA54BF47-D0E3-11D2-951C-B0144AC10000}"_guid;

protected:
    ~_DBrelBttnEvents() = default;
};

// The label, members in the order of their DISPIDs 1 to 10, then the stock
// Caption and Font.
struct _DBrelStatic : IDispatch {
    static constexpr IID iid = "{AA54BF4A-D0E3-11D2-951C-B0144AC10000}"_guid;
    using base = IDispatch;
    virtual HRESULT get_TextAlign(SHORT* value) = 0;
    virtual HRESULT put_TextAlign(SHORT value) = 0;
    virtual HRESULT get_WordWrap(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_WordWrap(VARIANT_BOOL value) = 0;
    virtual HRESULT get_TextColor(DWORD* value) = 0;
    virtual HRESULT put_TextColor(DWORD value) = 0;
    virtual HRESULT get_ShadowTextColor(DWORD* value) = 0;
    virtual HRESULT put_ShadowTextColor(DWORD value) = 0;
    virtual HRESULT get_DisabledTextColor(DWORD* value) = 0;
    virtual HRESULT put_DisabledTextColor(DWORD value) = 0;
    virtual HRESULT get_UseShadow(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_UseShadow(VARIANT_BOOL value) = 0;
    virtual HRESULT get_ShadowPosition(SHORT* value) = 0;
    virtual HRESULT put_ShadowPosition(SHORT value) = 0;
    virtual HRESULT get_ShadowDepth(SHORT* value) = 0;
    virtual HRESULT put_ShadowDepth(SHORT value) = 0;
    // Rotation 1 draws the caption reading upwards, 2 reading downwards; 0 and a value such as 3
    // draw it upright.
    virtual HRESULT get_TextRotation(SHORT* value) = 0;
    virtual HRESULT put_TextRotation(SHORT value) = 0;
    virtual HRESULT EnableWindow(LONG fEnable, VARIANT_BOOL* result) = 0;
    virtual HRESULT get_Caption(BSTR* value) = 0;
    virtual HRESULT put_Caption(BSTR value) = 0;
    virtual HRESULT get_Font(IDispatch** font) = 0;
    virtual HRESULT putref_Font(IDispatch* font) = 0;

protected:
    ~_DBrelStatic() = default;
};

// The label raises no events.
struct _DBrelStaticEvents : quor::com::DispInterface {
    static constexpr IID iid = "{AA54BF4B-D0E3-11D2-951C-B0144AC10000}"_guid;

protected:
    ~_DBrelStaticEvents() = default;
};

}  // namespace RIMBOLTLib

// Each specialisation must be declared before code uses dispatch_table for that interface, as the
// language forbids specialising after an implicit instantiation.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<RIMBOLTLib::_DBrelBttn>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<RIMBOLTLib::_DBrelBttnEvents>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<RIMBOLTLib::_DBrelStatic>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<RIMBOLTLib::_DBrelStaticEvents>();
