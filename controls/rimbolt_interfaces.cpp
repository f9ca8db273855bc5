/*
 * Lists the members that containers can reach by number or name on the button and the label, with
 * one table for each control's calls and one for its events. Each table is a function static, made
 * on first use and shared from then on. Registration also builds the type library from these
 * tables, so a change here alters both what can be called and what is declared to containers.
 */
#include "controls/rimbolt_interfaces.h"

#include "platform/controls/font_object.h"

using RIMBOLTLib::_DBrelBttn;

// The button's members: 1 to 10 are properties, 11 to 23 methods, and Caption and Font have shared
// constants for their numbers. Clients may store these numbers when they are built, so existing
// ones must not be moved or reused.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_DBrelBttn>() {
    // A property's get and put share one number and are told apart by the kind of call. VT_BOOL is
    // spelled out because COM's VARIANT_BOOL is a plain short, which the C++ signature cannot tell
    // from a number. In a method's list the result comes last: SetCheck takes a VT_I4 and returns
    // a VT_BOOL. Font's put and putref both lead to putref_Font, so assigning with or without Set
    // in a script does the same.
    static const DispatchTable table{
        prop_get(1, "ButtonType", &_DBrelBttn::get_ButtonType),
        prop_put(1, "ButtonType", &_DBrelBttn::put_ButtonType),
        prop_get(2, "TextAlign", &_DBrelBttn::get_TextAlign),
        prop_put(2, "TextAlign", &_DBrelBttn::put_TextAlign),
        prop_get(3, "ToolTip", &_DBrelBttn::get_ToolTip),
        prop_put(3, "ToolTip", &_DBrelBttn::put_ToolTip),
        prop_get(4, "TextColor", &_DBrelBttn::get_TextColor),
        prop_put(4, "TextColor", &_DBrelBttn::put_TextColor),
        prop_get(5, "DisabledTextColor", &_DBrelBttn::get_DisabledTextColor),
        prop_put(5, "DisabledTextColor", &_DBrelBttn::put_DisabledTextColor),
        prop_get(6, "TextShadowColor", &_DBrelBttn::get_TextShadowColor),
        prop_put(6, "TextShadowColor", &_DBrelBttn::put_TextShadowColor),
        prop_get(7, "WordWrap", &_DBrelBttn::get_WordWrap, {VT_BOOL}),
        prop_put(7, "WordWrap", &_DBrelBttn::put_WordWrap, {VT_BOOL}),
        prop_get(8, "UseShadow", &_DBrelBttn::get_UseShadow, {VT_BOOL}),
        prop_put(8, "UseShadow", &_DBrelBttn::put_UseShadow, {VT_BOOL}),
        prop_get(9, "ShadowPosition", &_DBrelBttn::get_ShadowPosition),
        prop_put(9, "ShadowPosition", &_DBrelBttn::put_ShadowPosition),
        prop_get(10, "ShadowDepth", &_DBrelBttn::get_ShadowDepth),
        prop_put(10, "ShadowDepth", &_DBrelBttn::put_ShadowDepth),
        method(11, "DrawConnection", &_DBrelBttn::DrawConnection, {VT_EMPTY, VT_BOOL}).help({}, "pDC"),
        method(12, "IsInputConnected", &_DBrelBttn::IsInputConnected, {VT_BOOL}),
        method(13, "IsOutputConnected", &_DBrelBttn::IsOutputConnected, {VT_BOOL}),
        method(14, "Disconnect", &_DBrelBttn::Disconnect, {VT_BOOL}),
        method(15, "SetConnectionElbow", &_DBrelBttn::SetConnectionElbow, {VT_I2, VT_BOOL}).help({}, "iPercentage"),
        method(16, "SetCheck", &_DBrelBttn::SetCheck, {VT_I4, VT_BOOL}).help({}, "fCheck"),
        method(17, "GetCheck", &_DBrelBttn::GetCheck, {VT_BOOL}),
        method(18, "EnableWindow", &_DBrelBttn::EnableWindow, {VT_I4, VT_BOOL}).help({}, "fEnable"),
        method(19, "ConnectTo", &_DBrelBttn::ConnectTo, {VT_I4, VT_BOOL}).help({}, "idConnector"),
        method(20, "GetConnectorID", &_DBrelBttn::GetConnectorID),
        method(21, "SetFlash", &_DBrelBttn::SetFlash, {VT_I4, VT_BOOL}).help({}, "fStartFlashing"),
        method(22, "SetFlashRate", &_DBrelBttn::SetFlashRate, {VT_I4, VT_BOOL}).help({}, "lFlashPeriodms"),
        method(23, "GetButtonState", &_DBrelBttn::GetButtonState),
        prop_get(RIMBOLTLib::DISPID_CAPTION, "Caption", &_DBrelBttn::get_Caption),
        prop_put(RIMBOLTLib::DISPID_CAPTION, "Caption", &_DBrelBttn::put_Caption),
        prop_get(quor::controls::DISPID_FONT, "Font", &_DBrelBttn::get_Font),
        prop_put(quor::controls::DISPID_FONT, "Font", &_DBrelBttn::putref_Font),
        prop_putref(quor::controls::DISPID_FONT, "Font", &_DBrelBttn::putref_Font),
    };
    return table;
}

// The events the button sends out. The rows carry a number and a name but no function, because
// here the button is the caller and the container supplies the code.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<RIMBOLTLib::_DBrelBttnEvents>() {
    static const DispatchTable table{
        event(1, "MouseEnters"),
        event(2, "MouseLeaves"),
        event(RIMBOLTLib::DISPID_CLICK, "Click"),
        event(RIMBOLTLib::DISPID_DBLCLICK, "DblClick"),
    };
    return table;
}

using RIMBOLTLib::_DBrelStatic;

// The label's members, numbered independently of the button's: TextAlign is 1 here but 2 there,
// and TextColor 3 instead of 4. The shadow colour also differs in name, ShadowTextColor here and
// TextShadowColor on the button. Code written for one control therefore cannot use its numbers on
// the other.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_DBrelStatic>() {
    // The label's property page passes these names as text, such as "TextRotation" and
    // "ShadowDepth", so the compiler will not notice if a name is changed on one side only.
    static const DispatchTable table{
        prop_get(1, "TextAlign", &_DBrelStatic::get_TextAlign),
        prop_put(1, "TextAlign", &_DBrelStatic::put_TextAlign),
        prop_get(2, "WordWrap", &_DBrelStatic::get_WordWrap, {VT_BOOL}),
        prop_put(2, "WordWrap", &_DBrelStatic::put_WordWrap, {VT_BOOL}),
        prop_get(3, "TextColor", &_DBrelStatic::get_TextColor),
        prop_put(3, "TextColor", &_DBrelStatic::put_TextColor),
        prop_get(4, "ShadowTextColor", &_DBrelStatic::get_ShadowTextColor),
        prop_put(4, "ShadowTextColor", &_DBrelStatic::put_ShadowTextColor),
        prop_get(5, "DisabledTextColor", &_DBrelStatic::get_DisabledTextColor),
        prop_put(5, "DisabledTextColor", &_DBrelStatic::put_DisabledTextColor),
        prop_get(6, "UseShadow", &_DBrelStatic::get_UseShadow, {VT_BOOL}),
        prop_put(6, "UseShadow", &_DBrelStatic::put_UseShadow, {VT_BOOL}),
        prop_get(7, "ShadowPosition", &_DBrelStatic::get_ShadowPosition),
        prop_put(7, "ShadowPosition", &_DBrelStatic::put_ShadowPosition),
        prop_get(8, "ShadowDepth", &_DBrelStatic::get_ShadowDepth),
        prop_put(8, "ShadowDepth", &_DBrelStatic::put_ShadowDepth),
        prop_get(9, "TextRotation", &_DBrelStatic::get_TextRotation),
        prop_put(9, "TextRotation", &_DBrelStatic::put_TextRotation),
        method(10, "EnableWindow", &_DBrelStatic::EnableWindow, {VT_I4, VT_BOOL}).help({}, "fEnable"),
        prop_get(RIMBOLTLib::DISPID_CAPTION, "Caption", &_DBrelStatic::get_Caption),
        prop_put(RIMBOLTLib::DISPID_CAPTION, "Caption", &_DBrelStatic::put_Caption),
        prop_get(quor::controls::DISPID_FONT, "Font", &_DBrelStatic::get_Font),
        prop_put(quor::controls::DISPID_FONT, "Font", &_DBrelStatic::putref_Font),
        prop_putref(quor::controls::DISPID_FONT, "Font", &_DBrelStatic::putref_Font),
        // Declared to containers only: the row has no function, so a call
        // to it finds no member.
        event(RIMBOLTLib::DISPID_ABOUTBOX, "AboutBox"),
    };
    return table;
}

// The label declares no events, yet its class names this interface as its event source and the
// type library asks for its table, so an empty one is supplied.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<RIMBOLTLib::_DBrelStaticEvents>() {
    static const DispatchTable table{};
    return table;
}
