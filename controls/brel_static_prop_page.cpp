/*
 * Lays out the label's settings dialog and moves its values between the controls and the page's
 * fields, in whichever direction the exchange object is running. Controls are tied to fields by id
 * alone, so the layout table, the colour fields and the exchange calls must keep using the same
 * numbers. Plain settings take one call each; a colour is split into red, green and blue boxes and
 * needs an extra step before filling or after saving.
 */
#include "controls/brel_static_prop_page.h"

namespace quor::controls::rimbolt {

namespace {

using enum ItemKind;

// Dialog 201 in template order.
constexpr DialogItem kItems[] = {
    {201, kRadio, "Left", 17, 8, 28, 10, kGroupStart},
    {202, kRadio, "Right", 96, 8, 33, 10, 0},
    {203, kRadio, "Center", 52, 8, 37, 10, 0},
    {0, kGroupBox, "Text Align", 7, 0, 133, 20, 0},
    {204, kCheck, "Word Wrap", 161, 19, 53, 10, 0},
    {0, kGroupBox, "Text Color", 7, 47, 115, 29, 0},
    {205, kEdit, "", 23, 55, 17, 14, 0},
    {0, kLabel, "R", 13, 59, 8, 8, kRightAligned},
    {206, kEdit, "", 52, 55, 17, 14, 0},
    {207, kEdit, "", 81, 55, 17, 14, 0},
    {0, kLabel, "G", 42, 59, 8, 8, 0},
    {0, kLabel, "B", 71, 59, 8, 8, 0},
    {208, kPush, "...", 102, 55, 15, 14, 0},
    {0, kGroupBox, "Disabled Text Color", 7, 78, 115, 29, 0},
    {210, kEdit, "", 52, 86, 17, 14, 0},
    {209, kEdit, "", 23, 86, 17, 14, 0},
    {0, kLabel, "R", 13, 90, 8, 8, 0},
    {211, kEdit, "", 81, 86, 17, 14, 0},
    {0, kLabel, "G", 42, 90, 8, 8, 0},
    {0, kLabel, "B", 71, 90, 8, 8, 0},
    {212, kPush, "...", 102, 86, 15, 14, 0},
    {0, kGroupBox, "Shadow", 127, 47, 115, 60, 0},
    {213, kEdit, "", 143, 87, 17, 14, 0},
    {0, kLabel, "R", 133, 90, 8, 8, 0},
    {214, kEdit, "", 172, 87, 17, 14, 0},
    {215, kEdit, "", 201, 87, 17, 14, 0},
    {0, kLabel, "G", 162, 90, 8, 8, 0},
    {0, kLabel, "B", 191, 90, 8, 8, 0},
    {216, kPush, "...", 222, 87, 15, 14, 0},
    {218, kCheck, "Use Shadow", 130, 59, 57, 10, 0},
    {221, kRadio, "Bottom Right", 130, 72, 57, 10, kGroupStart},
    {220, kRadio, "Top Left", 195, 72, 43, 10, 0},
    {217, kEdit, "", 211, 57, 25, 14, kDigitsOnly | kCentred},
    {0, kLabel, "Depth:", 187, 60, 22, 8, 0},
    {0, kGroupBox, "Text Rotation", 7, 22, 133, 19, 0},
    {223, kRadio, "normal", 17, 29, 37, 10, kGroupStart},
    {219, kRadio, "90 up", 59, 29, 34, 10, 0},
    {222, kRadio, "90 down", 96, 29, 43, 10, 0},
};

}  // namespace

const DialogTemplate& CBrelStaticPropPage::Dialog() {
    static const DialogTemplate dialog{250, 110, kItems};
    return dialog;
}

CBrelStaticPropPage::CBrelStaticPropPage() : PropertyPage(Dialog(), caption) {
    // The list holds pointers because a list of the objects themselves would hold copies, and the
    // buttons would be connected to those instead of the members.
    for (ColourFields* colour : {&m_text, &m_disabled, &m_shadow}) ConnectColourButton(*colour);
}

// The colour boxes take any number: only the low eight bits count.
void CBrelStaticPropPage::DoDataExchange(PageExchange& exchange) {
    // When the page is being filled, the colours come first, as the Number calls below work on
    // their red, green and blue parts.
    if (!exchange.Saving()) {
        for (ColourFields* colour : {&m_text, &m_disabled, &m_shadow}) LoadColour(*colour);
    }
    // Each Radio call names the row flagged kGroupStart. The choices count in table order, not id
    // order: for the rotation 223, 219, 222 are 0, 1, 2, which are also the turning kinds of
    // MemoryDC.
    exchange.Radio(201, m_nTextAlign, u"TextAlign");
    exchange.Check(204, m_bWordWrap, u"WordWrap");
    exchange.Number(207, m_text.blue);
    exchange.Number(206, m_text.green);
    exchange.Number(205, m_text.red);
    exchange.Number(210, m_disabled.green);
    exchange.Number(209, m_disabled.red);
    exchange.Number(215, m_shadow.blue);
    exchange.Number(214, m_shadow.green);
    exchange.Number(213, m_shadow.red);
    exchange.Number(211, m_disabled.blue);
    exchange.Radio(221, m_nShadowPosition, u"ShadowPosition");
    exchange.Check(218, m_bUseShadow, u"UseShadow");
    exchange.Integer(217, m_nShadowDepth, u"ShadowDepth", 1, 9);
    exchange.Radio(223, m_nTextRotation, u"TextRotation");
    // The colour parts hold the user's input only after the Number calls, so the colours are saved
    // last.
    if (exchange.Saving()) {
        for (const ColourFields* colour : {&m_text, &m_disabled, &m_shadow}) SaveColour(exchange, *colour);
    }
}

}  // namespace quor::controls::rimbolt
