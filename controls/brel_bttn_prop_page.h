#pragma once
// CBrelBttnPropPage: the push-button's "General" page (dialog 200): the
// button type, the alignment its kind allows, the tool tip, word wrap, the
// three colours and the shadow.
#include <string>

#include "controls/rimbolt_interfaces.h"
#include "platform/controls/property_page.h"

class QComboBox;

namespace quor::controls::rimbolt {

class CBrelBttnPropPage : public PropertyPage {
public:
    static constexpr CLSID clsid = RIMBOLTLib::CLSID_BrelBttnPropPage;
    static const DialogTemplate& Dialog();
    static constexpr char16_t caption[] = u"General";

    CBrelBttnPropPage();
    void OnInitDialog() override;

protected:
    void DoDataExchange(PageExchange& exchange) override;

private:
    void RefillAlignment();
    void OnSelchangeType();

    QComboBox* m_cmbAlign;
    QComboBox* m_cmbType;
    std::u16string m_sToolTip;
    bool m_bWordWrap = false;
    bool m_bUseShadow = false;
    int m_nShadowPosition = -1;
    ColourFields m_disabled{u"DisabledTextColor", 209, 210, 211, 212};
    ColourFields m_text{u"TextColor", 205, 206, 207, 208};
    ColourFields m_shadow{u"TextShadowColor", 213, 214, 215, 216};
    int m_nShadowDepth = 1;
    bool m_bInitialized = false;
    int m_nButtonType = 0;
    int m_nTextAlign = 0;
};

}  // namespace quor::controls::rimbolt
