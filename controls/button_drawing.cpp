/*
 * Paints the push-button's looks into 32-bit images. DrawFace and DrawBox each start from a copy
 * of the background, lay the picture over it except where it has the key colour, and then hand the
 * caption to DrawCaption, so text ends up on top. They differ in how the picture is placed and
 * where the caption goes. DrawConnectorLines stands apart and paints straight into the image it is
 * given.
 */
#include "controls/button_drawing.h"

#include <QPainter>
#include <QPen>

namespace quor::controls::rimbolt {

namespace {

// `picture` over `composite` at `at`, but for its key pixels. Sizes and rows
// are read once: the pixel loop calls nothing.
void CopyOverKey(QImage& composite, const QImage& picture, QPoint at) {
    // Clipping keeps both row lookups in range. A picture 30 high centred on a target 20 high has
    // at.y() = -5, so target row 0 reads picture row 5.
    const QRect area = QRect(at, picture.size()).intersected(composite.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Moved back by at.x() so that one x serves both rows: with the picture at 80, from[80] is
        // its first pixel.
        const QRgb* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y - at.y())) - at.x();
        QRgb* to = reinterpret_cast<QRgb*>(composite.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((from[x] & 0xFFFFFF) != (kTransparencyKey & 0xFFFFFF)) to[x] = from[x];
        }
    }
}

}  // namespace

QColor ColorOf(DWORD color) {
    // For example, 0x8000000F becomes 0x0F and gives red 15, green 0, blue 0.
    if ((color & 0xFF000000) == 0x80000000) color &= 0xFF;
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

void DrawCaption(QImage& target, QRect rect, const CaptionLook& caption, LONG state, int flags) {
    QPainter painter(&target);
    painter.setFont(caption.font);
    const QString text = QString::fromStdU16String(caption.text);
    if (caption.use_shadow) {
        const QPoint step = caption.shadow_position == 0 ? QPoint(1, 1) : QPoint(-1, -1);
        QRect shadow = rect;
        painter.setPen(ColorOf(caption.shadow_color));
        // The copies go down before the caption so that it covers them. Depth 3 at position 0
        // draws them 1, 2 and 3 pixels down and right; depth 0 draws none.
        for (int copy = 0; copy < caption.shadow_depth; ++copy) {
            shadow.translate(step);
            painter.drawText(shadow, flags, text);
        }
    }
    painter.setPen(ColorOf((state & kStateDisabled) ? caption.disabled_text_color : caption.text_color));
    painter.drawText(rect, flags, text);
}

QImage DrawFace(const QImage& background, const QImage& picture, const CaptionLook& caption, LONG state,
                QPoint offset) {
    QImage composite = background.convertToFormat(QImage::Format_RGB32);
    if (!picture.isNull()) {
        // Fast scaling only repeats or drops pixels. Smooth scaling would blend the key colour
        // into its neighbours, and those pixels would no longer match the key.
        CopyOverKey(composite,
                    picture.scaled(composite.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .convertToFormat(QImage::Format_RGB32),
                    QPoint());
    }
    const int flags = Qt::AlignCenter | (caption.word_wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    DrawCaption(composite, composite.rect().translated(offset), caption, state, flags);
    return composite;
}

QImage DrawBox(const QImage& background, const QImage& picture, const CaptionLook& caption, LONG state,
               SHORT text_align, QPoint offset) {
    QImage composite = background.convertToFormat(QImage::Format_RGB32);
    const int box_width = picture.width();
    // Alignment 0 puts the box at the right; any other at the left.
    const bool box_right = text_align == 0;
    if (!picture.isNull()) {
        const int top = (composite.height() - picture.height()) / 2;
        CopyOverKey(composite, picture.convertToFormat(QImage::Format_RGB32),
                    QPoint(box_right ? composite.width() - box_width : 0, top));
    }
    // With a target 100 wide and a picture 13 wide, the text gets 83 pixels: 0 to 82 when the box
    // is at the right, 17 to 99 when it is at the left.
    QRect text = composite.rect();
    if (box_right) {
        text.setWidth(text.width() - (box_width + 4));
    } else {
        text.setLeft(box_width + 4);
    }
    const int flags = (box_right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
    DrawCaption(composite, text.translated(offset), caption, state, flags);
    return composite;
}

void DrawConnectorLines(QImage& target, QPoint start, const std::vector<QPoint>& ends, LONG elbow_percent) {
    if (ends.empty()) return;
    // The first end fixes the elbow for all the lines: start 10, first end 110 and 50 percent put
    // it at 60.
    const int elbow = start.x() + static_cast<int>(elbow_percent * 0.01 * (ends.front().x() - start.x()));
    QPainter painter(&target);
    const struct {
        QColor color;
        QPoint shift;
    } kStrokes[] = {{QColor(0, 0, 0), {1, 1}}, {QColor(255, 255, 255), {-1, -1}}, {ColorOf(kConnectorColor), {0, 0}}};
    for (const QPoint& end : ends) {
        const QPoint points[] = {start, {elbow, start.y()}, {elbow, end.y()}, end};
        // The connector colour comes last, over the black and white strokes that give it its
        // edges.
        for (const auto& stroke : kStrokes) {
            painter.setPen(QPen(stroke.color, 2));
            QPoint moved[4];
            for (int i = 0; i < 4; ++i) moved[i] = points[i] + stroke.shift;
            painter.drawPolyline(moved, 4);
        }
    }
}

}  // namespace quor::controls::rimbolt
