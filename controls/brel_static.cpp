/*
 * Draws a text label through an off-screen surface and loads its properties from stored state of
 * several versions. OnDraw prepares an image filled with the window colour, DrawInto gathers the
 * current properties into a LabelLook, and DrawLabel does the drawing from that alone. A turned
 * label is drawn on a key-coloured surface, so what lies behind it stays visible; an upright one
 * is drawn on the given background colour.
 */
#include "controls/brel_static.h"

#include <QPainter>
#include <QWidget>

#include "controls/memory_dc.h"

namespace quor::controls::rimbolt {

namespace {

// Maps 1 to right and 2 to centre; any other value falls back to left. For 2 without wrapping the
// result is AlignHCenter, AlignVCenter and TextSingleLine together.
int AlignmentFlags(SHORT text_align, bool word_wrap) {
    const int horizontal = text_align == 1 ? Qt::AlignRight : text_align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    // Only single-line text is centred vertically; wrapped text starts at the
    // top.
    return horizontal | (word_wrap ? Qt::AlignTop | Qt::TextWordWrap : Qt::AlignVCenter | Qt::TextSingleLine);
}

}  // namespace

void DrawLabel(QImage& target, const LabelLook& look, DWORD background) {
    QRect rect = target.rect();
    // Rotation values other than 1 and 2 count as upright here and use the plain background.
    const bool turned = look.text_rotation == 1 || look.text_rotation == 2;
    MemoryDC surface(target, rect, look.text_rotation, turned ? kFillWithKey : background);
    if (!surface.Valid()) return;  // the target keeps its background
    // A copy, because the look is const and both the font strategy and the shadow are changed
    // below.
    CaptionLook caption = look.caption;
    // Glyph edges blended with the key would show as fringes once the key
    // is skipped: the label draws plain pixels.
    caption.font.setStyleStrategy(QFont::NoAntialias);
    // A disabled label is drawn without a shadow, whatever the property says.
    caption.use_shadow = caption.use_shadow && look.enabled;
    DrawCaption(surface.Surface(), QRect(QPoint(), rect.size()), caption, look.enabled ? 0 : kStateDisabled,
                AlignmentFlags(look.text_align, caption.word_wrap));
    // The caption was drawn on the surface, so this step must come last to bring it to the target.
    surface.Transfer();
}

CBrelStatic::CBrelStatic() {
    SetInitialSize(kLabelSize);
    ResetState();
}

// In design mode the label always draws enabled.
bool CBrelStatic::DrawsEnabled() const { return !AmbientUserMode() || !Window() || Window()->isEnabled(); }

void CBrelStatic::DrawInto(QImage& target, DWORD background) const {
    // Filled by position: the order has to match the members of CaptionLook and then of LabelLook.
    const LabelLook look{{Caption(), Font(), TextColor, DisabledTextColor, ShadowTextColor, WordWrap, UseShadow,
                          ShadowPosition, ShadowDepth},
                         TextAlign,
                         TextRotation,
                         DrawsEnabled()};
    DrawLabel(target, look, background);
}

void CBrelStatic::OnDraw(QPainter& painter, const QRect& bounds) {
    const QColor window = Window()->palette().window().color();
    QImage target(bounds.size(), QImage::Format_RGB32);
    // Needed even though DrawLabel gets the colour as well: this fill is what shows around turned
    // text, or if the surface is not valid.
    target.fill(window);
    // Packs red into the lowest byte: red 0x10, green 0x20 and blue 0x30 give 0x302010.
    const DWORD background = static_cast<DWORD>(window.red() | window.green() << 8 | window.blue() << 16);
    DrawInto(target, background);
    painter.drawImage(bounds.topLeft(), target);
}

void CBrelStatic::OnResetState() {
    SetCaption(u"Static");
    // Comes after SetCaption, so that setting the default text does not count as a change.
    SetModifiedFlag(false);
    SetControlSize(kLabelSize);
}

bool CBrelStatic::DoPropExchange(PropExchange& exchange) {
    DWORD version = 0;
    if (!exchange.Version(version, kBrelStaticVersion)) return false;
    if (version >> 16 != 1) return exchange.Refuse(kUnknownVersion);
    if (!ExchangeStock(exchange) || !exchange.Short(u"TextAlign", TextAlign, 0) ||
        !exchange.Bool(u"WordWrap", WordWrap, false) || !exchange.Color(u"TextColor", TextColor, 0x000000)) {
        return false;
    }
    // Each minor version has its own set of stored properties. Those a version lacks are assigned
    // here, so values from before the load do not linger.
    switch (version & 0xFFFF) {
        case 0:
            DisabledTextColor = 0x808080;
            ShadowTextColor = 0xFFFFFF;
            UseShadow = false;
            ShadowPosition = 0;
            ShadowDepth = 1;
            TextRotation = 0;
            return true;
        case 1:
            // Version 1.1 knows colours and shadow but neither depth nor rotation, so it gets
            // depth 1 and upright text.
            ShadowDepth = 1;
            TextRotation = 0;
            return exchange.Color(u"DisabledTextColor", DisabledTextColor, 0x808080) &&
                   exchange.Color(u"ShadowTextColor", ShadowTextColor, 0xFFFFFF) &&
                   exchange.Short(u"ShadowPosition", ShadowPosition, 0) &&
                   exchange.Bool(u"UseShadow", UseShadow, false);
        case 2:
            // The chain stops at the first property that fails and answers false; those read
            // before it keep their new values.
            return exchange.Color(u"DisabledTextColor", DisabledTextColor, 0x808080) &&
                   exchange.Color(u"ShadowTextColor", ShadowTextColor, 0xFFFFFF) &&
                   exchange.Short(u"ShadowPosition", ShadowPosition, 0) &&
                   exchange.Short(u"ShadowDepth", ShadowDepth, 2) && exchange.Short(u"TextRotation", TextRotation, 0) &&
                   exchange.Bool(u"UseShadow", UseShadow, false);
        default: return true;  // another 1.x: the newer properties keep their values
    }
}

}  // namespace quor::controls::rimbolt
