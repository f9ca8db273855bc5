#pragma once
// CBrelStaticPropPage: the label's "General" page (dialog 201): alignment,
// word wrap, the three colours, the shadow and the rotation.
#include "controls/rimbolt_interfaces.h"
#include "platform/controls/property_page.h"

namespace quor::controls::rimbolt {

class CBrelStaticPropPage : public PropertyPage {
public:
    static constexpr CLSID clsid = RIMBOLTLib::CLSID_BrelStaticPropPage;
    static const DialogTemplate& Dialog();
    static constexpr char16_t caption[] = u"General";

    CBrelStaticPropPage();

protected:
    void DoDataExchange(PageExchange& exchange) override;

private:
    int m_nTextAlign = 0;
    bool m_bWordWrap = false;
    ColourFields m_text{u"TextColor", 205, 206, 207, 208};
    ColourFields m_disabled{u"DisabledTextColor", 209, 210, 211, 212};
    ColourFields m_shadow{u"ShadowTextColor", 213, 214, 215, 216};
    int m_nShadowPosition = -1;
    bool m_bUseShadow = false;
    int m_nShadowDepth = 1;
    int m_nTextRotation = 0;
};

}  // namespace quor::controls::rimbolt
