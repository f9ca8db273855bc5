/*
 * Lays out and runs the property page for the button control, moving values between the dialog's
 * fields and the control's properties. DoDataExchange serves both directions: on load it reads the
 * properties and fills the two combo boxes, and on save it writes the selections back. The
 * alignment list depends on the kind of the chosen type, so RefillAlignment rebuilds it on load
 * and after a user's choice. The type combo box is used by index, so its entries must stay in
 * table order.
 */
#include "controls/brel_bttn_prop_page.h"

#include <QComboBox>

#include "controls/button_type_table.h"

namespace quor::controls::rimbolt {

namespace {

using enum ItemKind;

// Dialog 200 in template order.
constexpr DialogItem kItems[] = {
    {201, kCombo, "", 12, 12, 85, 72, 0},
    {0, kLabel, "Button Type", 12, 1, 40, 8, 0},
    {0, kLabel, "Text Align", 110, 1, 32, 8, 0},
    {202, kCombo, "", 109, 12, 48, 52, kSorted},
    {0, kLabel, "Tool Tip", 169, 1, 27, 8, 0},
    {203, kEdit, "", 169, 11, 68, 14, 0},
    {204, kCheck, "Word Wrap", 167, 33, 53, 10, 0},
    {0, kGroupBox, "Text Color", 5, 48, 115, 29, 0},
    {205, kEdit, "", 21, 57, 17, 14, 0},
    {0, kLabel, "R", 11, 60, 8, 8, kRightAligned},
    {206, kEdit, "", 50, 57, 17, 14, 0},
    {207, kEdit, "", 79, 57, 17, 14, 0},
    {0, kLabel, "G", 40, 60, 8, 8, kRightAligned},
    {0, kLabel, "B", 69, 60, 8, 8, kRightAligned},
    {208, kPush, "...", 100, 57, 15, 14, 0},
    {0, kGroupBox, "Disabled Text Color", 5, 79, 115, 29, 0},
    {210, kEdit, "", 50, 87, 17, 14, 0},
    {209, kEdit, "", 21, 87, 17, 14, 0},
    {0, kLabel, "R", 11, 91, 8, 8, kRightAligned},
    {211, kEdit, "", 79, 87, 17, 14, 0},
    {0, kLabel, "G", 40, 91, 8, 8, kRightAligned},
    {0, kLabel, "B", 69, 91, 8, 8, kRightAligned},
    {212, kPush, "...", 100, 87, 15, 14, 0},
    {0, kGroupBox, "Shadow", 127, 48, 115, 60, 0},
    {213, kEdit, "", 143, 88, 17, 14, 0},
    {0, kLabel, "R", 133, 91, 8, 8, kRightAligned},
    {214, kEdit, "", 172, 88, 17, 14, 0},
    {215, kEdit, "", 201, 88, 17, 14, 0},
    {0, kLabel, "G", 162, 91, 8, 8, kRightAligned},
    {0, kLabel, "B", 191, 91, 8, 8, kRightAligned},
    {216, kPush, "...", 222, 88, 15, 14, 0},
    {218, kCheck, "Use Shadow", 130, 60, 57, 10, 0},
    {221, kRadio, "Bottom Right", 130, 73, 57, 10, kGroupStart},
    {220, kRadio, "Top Left", 195, 73, 43, 10, 0},
    {217, kEdit, "", 211, 58, 25, 14, kDigitsOnly | kCentred},
    {0, kLabel, "Depth:", 187, 61, 22, 8, kRightAligned},
};

// The alignment texts and their values.
constexpr struct {
    // Must match the texts added in RefillAlignment exactly, because loading and saving find the
    // alignment by its text.
    const char* text;
    int value;
} kAlignments[] = {{"Left", 0}, {"Right", 1}, {"Center", 2}};

// The range of one red, green or blue component.
const std::pair<unsigned, unsigned> kColourLimits{0, 255};

}  // namespace

// Built on the first call and shared by all pages; kItems has static storage, so it outlives the
// template.
const DialogTemplate& CBrelBttnPropPage::Dialog() {
    static const DialogTemplate dialog{250, 110, kItems};
    return dialog;
}

// The base class is constructed from the template before the members, so the combo boxes can be
// looked up here by their item numbers.
CBrelBttnPropPage::CBrelBttnPropPage()
    : PropertyPage(Dialog(), caption), m_cmbAlign(Combo(202)), m_cmbType(Combo(201)) {
    for (ColourFields* colour : {&m_text, &m_disabled, &m_shadow}) ConnectColourButton(*colour);
    // Only a user's choice refills the alignment: a load selects the type itself.
    QObject::connect(m_cmbType, &QComboBox::activated, this, [this] { OnSelchangeType(); });
}

void CBrelBttnPropPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    // Until this is set, DoDataExchange leaves both combo boxes alone, as the type list has no
    // entries to select.
    m_bInitialized = true;
    // Entry n has to stand for type n, since currentIndex is stored and written as the type
    // number.
    for (const ButtonTypeEntry& row : Module().Table()) m_cmbType->addItem(QString::fromStdString(row.name));
}

void CBrelBttnPropPage::OnSelchangeType() {
    m_nButtonType = m_cmbType->currentIndex();
    RefillAlignment();
}

// The list is kept sorted, so the three texts show as "Center", "Left", "Right".
void CBrelBttnPropPage::RefillAlignment() {
    const ButtonTypeEntry* row = ButtonType(m_nButtonType);
    // For an unknown type or a start/stop button, the list stays as it was.
    if (!row || row->kind == KindStartStop) return;
    m_cmbAlign->clear();
    if (row->kind == KindCheckBox || row->kind == KindRadio) {
        // Check box and radio types offer no "Center", and "Right" is preselected.
        m_cmbAlign->addItems({"Left", "Right"});
        m_cmbAlign->setCurrentIndex(1);
    } else {
        m_cmbAlign->addItems({"Center", "Left", "Right"});
        // Preselects "Center". On load this choice is only temporary, as DoDataExchange replaces
        // it with the stored one.
        m_cmbAlign->setCurrentIndex(0);
    }
}

void CBrelBttnPropPage::DoDataExchange(PageExchange& exchange) {
    if (!exchange.Saving()) {
        // Colours are loaded before the Number calls below, which work on their separate
        // components.
        for (ColourFields* colour : {&m_text, &m_disabled, &m_shadow}) LoadColour(*colour);
        CComVariant type = GetPropText(u"ButtonType");
        // If the property cannot be turned into a number, the member keeps its earlier value.
        if (SUCCEEDED(type.ChangeType(VT_I4))) m_nButtonType = type.lVal;
        CComVariant align = GetPropText(u"TextAlign");
        if (SUCCEEDED(align.ChangeType(VT_I4))) m_nTextAlign = align.lVal;
        if (m_bInitialized) {
            // A type without a table row shows as no selection.
            m_cmbType->setCurrentIndex(ButtonType(m_nButtonType) ? m_nButtonType : -1);
            RefillAlignment();
            // Drops the default that RefillAlignment picked, so that only a stored value with an
            // entry in the list ends up selected. A stored 2 on a toggle selects "Center" at index
            // 0; on a check box findText gives -1, nothing is selected, and a save leaves
            // TextAlign unwritten.
            m_cmbAlign->setCurrentIndex(-1);
            for (const auto& alignment : kAlignments) {
                if (alignment.value == m_nTextAlign) m_cmbAlign->setCurrentIndex(m_cmbAlign->findText(alignment.text));
            }
        }
    }
    exchange.Text(203, m_sToolTip, u"ToolTip");
    exchange.Check(204, m_bWordWrap, u"WordWrap");
    exchange.Check(218, m_bUseShadow, u"UseShadow");
    exchange.Radio(221, m_nShadowPosition, u"ShadowPosition");
    exchange.Number(211, m_disabled.blue, kColourLimits);
    exchange.Number(210, m_disabled.green, kColourLimits);
    exchange.Number(209, m_disabled.red, kColourLimits);
    exchange.Number(207, m_text.blue, kColourLimits);
    exchange.Number(206, m_text.green, kColourLimits);
    exchange.Number(205, m_text.red, kColourLimits);
    exchange.Number(215, m_shadow.blue, kColourLimits);
    exchange.Number(214, m_shadow.green, kColourLimits);
    exchange.Number(213, m_shadow.red, kColourLimits);
    // The depth is limited to 1 through 9.
    exchange.Integer(217, m_nShadowDepth, u"ShadowDepth", 1, 9);
    if (!exchange.Saving()) return;
    // Has to come after the Number calls, which take the edited components from the fields.
    for (const ColourFields* colour : {&m_text, &m_disabled, &m_shadow}) SaveColour(exchange, *colour);
    // With no entry selected nothing is written for the type or the alignment.
    if (m_cmbType->currentIndex() >= 0) {
        exchange.Write(u"ButtonType", CComVariant(static_cast<SHORT>(m_cmbType->currentIndex())));
    }
    for (const auto& alignment : kAlignments) {
        // Compared by text because an index means different things in the two lists: "Left" is at
        // 0 for a check box and at 1 for a push button, yet is written as 0 for both.
        if (m_cmbAlign->currentIndex() >= 0 && m_cmbAlign->currentText() == alignment.text) {
            exchange.Write(u"TextAlign", CComVariant(static_cast<SHORT>(alignment.value)));
        }
    }
}

}  // namespace quor::controls::rimbolt
