/*
 * Runs a bitmap button whose type number picks a row in the shared type table; ApplyButtonType
 * copies that row's kind and caption points into the object. Mouse input and SetCheck change the
 * state, the flash timer asks for repaints, and painting goes from OnDraw to DrawFaceNow, which
 * asks GetButtonState and PictureFor what to show. Buttons can also be joined through numeric
 * connector IDs, with raw pointers held at both ends that have to change together. A change of
 * ButtonType has to be followed by ApplyButtonType, or the copied kind and points go stale.
 */
#include "controls/brel_bttn.h"

#include <QPainter>
#include <QWidget>

#include "controls/button_drawing.h"
#include "controls/face_picture_cache.h"
#include "platform/com/bstr.h"
#include "platform/controls/drawing_surface.h"
#include "platform/controls/handle_table.h"

namespace quor::controls::rimbolt {

namespace {

// The address of this constant, not its value, tags this class's entries in the handle table.
constexpr char kConnectorKind = 0;

}  // namespace

CBrelBttn::CBrelBttn() : connector_(Handles().Add(this, &kConnectorKind)) {
    FacePictureCache::AddInstance();
    ApplyButtonType();
}

// A destroyed push-button leaves no link behind in its source or targets.
CBrelBttn::~CBrelBttn() {
    // The ID goes first, so FromConnector cannot hand out a button that is being taken apart.
    Handles().Remove(connector_);
    Unlink();
    FacePictureCache::RemoveInstance();
}

// Clears both directions, since the links are raw pointers and one left behind would dangle once
// this button is gone.
void CBrelBttn::Unlink() {
    if (m_pInputSource) std::erase(m_pInputSource->m_outputs, this);
    for (CBrelBttn* output : m_outputs) output->m_pInputSource = nullptr;
    m_outputs.clear();
    m_pInputSource = nullptr;
}

// Falls back to the table's first row when ButtonType has none, which can happen after
// DoPropExchange has read a number and then refused it. The lookup function needs its namespace
// because the member ButtonType hides it.
const ButtonTypeEntry& CBrelBttn::Row() const {
    const ButtonTypeEntry* row = rimbolt::ButtonType(ButtonType);
    return row ? *row : Module().Table()[0];
}

// A type the table has no row for is refused.
HRESULT CBrelBttn::put_ButtonType(SHORT value) {
    // Tested before anything is stored, so a refused value leaves the old type, kind and caption
    // points in place.
    if (!rimbolt::ButtonType(value)) return E_INVALIDARG;
    ButtonType = value;
    ApplyButtonType();
    SetModifiedFlag(true);
    return S_OK;
}

// The caller gets a new string and has to free it with SysFreeString.
HRESULT CBrelBttn::get_ToolTip(BSTR* value) {
    if (!value) return E_POINTER;
    *value = SysAllocStringLen(ToolTip.data(), static_cast<UINT>(ToolTip.size()));
    return S_OK;
}

HRESULT CBrelBttn::put_ToolTip(BSTR value) {
    ToolTip = com::bstr_view(value);
    // Without a window only the text is kept, and OnCreate applies it later.
    if (Window()) Window()->setToolTip(QString::fromStdU16String(ToolTip));
    SetModifiedFlag(true);
    return S_OK;
}

void CBrelBttn::ApplyButtonType() {
    const ButtonTypeEntry& row = Row();
    m_nKind = row.kind;
    m_ptCaptionPressed = {row.pressed_x, row.pressed_y};
    m_ptCaptionChecked = {row.checked_x, row.checked_y};
    m_ptCaptionBox = {row.box_x, row.box_y};
    InvalidateControl();
}

bool CBrelBttn::Enabled() const { return !Window() || Window()->isEnabled(); }

// Pressed hides the other bits: a held button reports kStatePressed alone even if it is checked,
// while a released one can report checked and disabled together.
HRESULT CBrelBttn::GetButtonState(LONG* result) {
    if (!result) return E_POINTER;
    *result = pressed_ ? kStatePressed : (m_bChecked ? kStateChecked : 0) | (Enabled() ? 0 : kStateDisabled);
    return S_OK;
}

HRESULT CBrelBttn::SetCheck(LONG fCheck, VARIANT_BOOL* result) {
    if (m_nKind == KindPush) return Answer(false, result);
    m_bChecked = fCheck != 0;
    // The siblings are cleared through SetCheck(0), which never passes this test, so the call does
    // not recurse.
    if (m_bChecked && (m_nKind == KindRadio || m_nKind == KindRadioFace)) UncheckGroupSiblings();
    InvalidateControl();
    SetModifiedFlag(true);
    return Answer(true, result);
}

// m_bChecked survives a switch to a push type, so the kind is tested as well.
HRESULT CBrelBttn::GetCheck(VARIANT_BOOL* result) { return Answer(m_nKind != KindPush && m_bChecked, result); }

HRESULT CBrelBttn::EnableWindow(LONG fEnable, VARIANT_BOOL* result) {
    return Answer(EnableControlWindow(fEnable != 0), result);
}

// A group runs from a child marked as group start up to the next such child, in the parent's child
// order. With children A (start), B, C, D (start) and C checked, the first loop clears B, then A,
// and stops there; the second stops at D without touching it. Children that are not CBrelBttn
// controls are passed over.
void CBrelBttn::UncheckGroupSiblings() {
    QWidget* window = Window();
    QWidget* parent = window ? window->parentWidget() : nullptr;
    if (!parent) return;
    const QList<QWidget*> siblings = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const auto index = siblings.indexOf(window);
    auto uncheck = [](QWidget* sibling) {
        if (auto* button = dynamic_cast<CBrelBttn*>(Control::FromWindow(sibling))) button->SetCheck(0, nullptr);
    };
    if (!GroupStart(window)) {
        for (auto i = index - 1; i >= 0; --i) {
            uncheck(siblings[i]);
            if (GroupStart(siblings[i])) break;
        }
    }
    for (auto i = index + 1; i < siblings.size() && !GroupStart(siblings[i]); ++i) uncheck(siblings[i]);
}

HRESULT CBrelBttn::GetConnectorID(LONG* result) {
    if (!result) return E_POINTER;
    *result = static_cast<LONG>(connector_);
    return S_OK;
}

// The cast is valid because the constructor registered a CBrelBttn pointer under this same tag.
CBrelBttn* CBrelBttn::FromConnector(LONG id) {
    return static_cast<CBrelBttn*>(Handles().Find(static_cast<DWORD>(id), &kConnectorKind));
}

HRESULT CBrelBttn::ConnectTo(LONG idConnector, VARIANT_BOOL* result) {
    CBrelBttn* target = FromConnector(idConnector);
    // A button feeds at most two targets and a target has one source, so a third ConnectTo, or one
    // to a target already taken, answers false.
    if (!target || m_outputs.size() >= 2 || target->m_pInputSource) return Answer(false, result);
    m_outputs.push_back(target);
    target->m_pInputSource = this;
    target->InvalidateControl();
    return Answer(true, result);
}

HRESULT CBrelBttn::Disconnect(VARIANT_BOOL* result) {
    // Only the outgoing links are cut; a link from this button's own source stays.
    if (m_outputs.empty()) return Answer(false, result);
    for (CBrelBttn* output : m_outputs) {
        output->m_pInputSource = nullptr;
        output->InvalidateControl();
    }
    m_outputs.clear();
    return Answer(true, result);
}

HRESULT CBrelBttn::SetConnectionElbow(SHORT iPercentage, VARIANT_BOOL* result) {
    m_nElbowPercent = iPercentage;
    return Answer(true, result);
}

// An unknown or null surface answers false, while a button without outputs answers true and draws
// nothing.
HRESULT CBrelBttn::DrawConnection(LONG* pDC, VARIANT_BOOL* result) {
    QImage* target = pDC ? DrawingSurface::Find(*pDC) : nullptr;
    if (!target) return Answer(false, result);
    if (m_outputs.empty()) return Answer(true, result);
    // Points in the coordinates of the window holding the controls.
    auto in_parent = [](const CBrelBttn& button, QPoint point) {
        QWidget* window = button.Window();
        return window ? window->mapToParent(point) : point;
    };
    std::vector<QPoint> ends;
    for (const CBrelBttn* output : m_outputs) ends.push_back(in_parent(*output, output->m_ptInput));
    DrawConnectorLines(*target, in_parent(*this, m_ptOutput), ends, m_nElbowPercent);
    return Answer(true, result);
}

HRESULT CBrelBttn::SetFlash(LONG fStartFlashing, VARIANT_BOOL* result) {
    const bool start = fStartFlashing != 0;
    // Asking for the state already in force also answers false, so a running timer is not started
    // twice.
    if (!Row().can_flash || start == m_bFlashing) return Answer(false, result);
    m_bFlashing = start;
    if (start) {
        SetTimer(kFlashTimer, m_nFlashPeriod);
    } else {
        KillTimer(kFlashTimer);
    }
    return Answer(true, result);
}

HRESULT CBrelBttn::SetFlashRate(LONG lFlashPeriodms, VARIANT_BOOL* result) {
    if (!Row().can_flash) return Answer(false, result);
    // Only stored here; SetFlash hands the period to the timer when flashing starts.
    m_nFlashPeriod = lFlashPeriodms;
    return Answer(true, result);
}

// The timer does not flip the phase itself: the repaint it asks for does, in PictureFor.
void CBrelBttn::OnTimer(int id) {
    if (id != kFlashTimer) return;
    InvalidateControl();
    SetModifiedFlag(true);
}

// The connector points sit 2 pixels inside the left and right edges at half height: a 100 by 40
// window gives (2, 20) and (98, 20).
void CBrelBttn::OnCreate() {
    const QSize size = Window()->size();
    m_ptInput = {2, size.height() / 2};
    m_ptOutput = {size.width() - 2, size.height() / 2};
    Window()->setToolTip(QString::fromStdU16String(ToolTip));
    ApplyButtonType();
}

void CBrelBttn::OnLButtonDown(const QPoint&) {
    if (!Row().accepts_press) return;
    pressed_ = true;
    InvalidateControl();
}

void CBrelBttn::OnLButtonUp(const QPoint& point) {
    if (!pressed_) return;
    pressed_ = false;
    // Releasing outside the window ends the press with no change of check and no click event.
    const bool over = !Window() || Window()->rect().contains(point);
    if (over) {
        switch (m_nKind) {
            case KindToggle:
            case KindCheckBox:
            case KindStartStop: m_bChecked = !m_bChecked; break;
            case KindRadio:
            case KindRadioFace:
                m_bChecked = true;
                UncheckGroupSiblings();
                break;
            default: break;
        }
    }
    InvalidateControl();
    // Fired last, so a handler that calls GetCheck or GetButtonState sees the state after the
    // click.
    if (over) connection_point<RIMBOLTLib::_DBrelBttnEvents>().fire(RIMBOLTLib::DISPID_CLICK);
}

// The order of the tests sets the priority. For kinds other than check box and radio, a connection
// beats flashing, flashing beats disabled, and disabled beats pressed and checked.
int CBrelBttn::PictureFor(LONG state) {
    const bool disabled = state & kStateDisabled;
    if (m_nKind == KindCheckBox || m_nKind == KindRadio) {
        if (pressed_) return kPressed;
        if (disabled) return m_bChecked ? kDisabledChecked : kDisabled;
        return m_bChecked ? kChecked : kNormal;
    }
    if (m_pInputSource || !m_outputs.empty()) return kConnected;
    if (m_bFlashing) {
        const int picture = m_bFlashPhase ? kFlashA : kFlashB;
        // Each call while flashing moves to the other picture, so call this once per drawing; a
        // repaint from another cause moves the phase too.
        m_bFlashPhase = !m_bFlashPhase;
        return picture;
    }
    if (disabled) return m_bChecked ? kDisabledChecked : kDisabled;
    // A start/stop button has no pressed look: it keeps showing its checked or normal picture
    // while held.
    if (m_nKind == KindStartStop) return m_bChecked ? kChecked : kNormal;
    if (pressed_) return kPressed;
    return m_bChecked ? kChecked : kNormal;
}

QImage CBrelBttn::DrawFaceNow(const QImage& background) {
    LONG state = 0;
    GetButtonState(&state);
    const QImage& picture = FacePictureCache::Picture(ButtonType, PictureFor(state));
    const CaptionLook caption{Caption(), Font(),    TextColor,      DisabledTextColor, TextShadowColor,
                              WordWrap,  UseShadow, ShadowPosition, ShadowDepth};
    if (m_nKind == KindCheckBox || m_nKind == KindRadio) {
        return DrawBox(background, picture, caption, state, TextAlign, m_ptCaptionBox);
    }
    // Pressed is tested first, and a face that is neither pressed nor checked keeps its caption
    // unshifted.
    const QPoint offset = (state & kStatePressed)   ? m_ptCaptionPressed
                          : (state & kStateChecked) ? m_ptCaptionChecked
                                                    : QPoint();
    return DrawFace(background, picture, caption, state, offset);
}

void CBrelBttn::OnDraw(QPainter& painter, const QRect& bounds) {
    QImage background(bounds.size(), QImage::Format_RGB32);
    background.fill(Window()->palette().window().color());
    painter.drawImage(bounds.topLeft(), DrawFaceNow(background));
}

bool CBrelBttn::DoPropExchange(PropExchange& exchange) {
    DWORD version = 0;
    if (!exchange.Version(version, kBrelBttnVersion)) return false;
    // The high 16 bits are the major version and the low 16 the minor, so 0x00010002 is 1.2; any
    // major other than 1 is refused.
    if (version >> 16 != 1) return exchange.Refuse(kUnknownVersion);
    if (!ExchangeStock(exchange) || !exchange.Short(u"ButtonType", ButtonType, 0) ||
        !exchange.Short(u"TextAlign", TextAlign, 2) || !exchange.String(u"ToolTip", ToolTip, u"") ||
        !exchange.Color(u"TextColor", TextColor, 0x000000) ||
        !exchange.Color(u"DisabledTextColor", DisabledTextColor, 0x808080) ||
        !exchange.Color(u"TextShadowColor", TextShadowColor, 0xFFFFFF) ||
        !exchange.Bool(u"WordWrap", WordWrap, false) || !exchange.Bool(u"UseShadow", UseShadow, true) ||
        !exchange.Short(u"ShadowPosition", ShadowPosition, 0)) {
        return false;
    }
    // Same rule as put_ButtonType, applied here because the exchange writes the member directly.
    if (!rimbolt::ButtonType(ButtonType)) return exchange.Refuse(E_INVALIDARG);
    const WORD minor = version & 0xFFFF;
    // Versions 1.0 and 1.1 carry no depth and get 1; version 1.2 carries one, with 2 as its
    // default.
    if (minor == 0 || minor == 1) {
        ShadowDepth = 1;
    } else if (minor == 2) {
        return exchange.Short(u"ShadowDepth", ShadowDepth, 2);
    }
    return true;
}

}  // namespace quor::controls::rimbolt
