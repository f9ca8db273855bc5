#include "controls/button_drawing.h"

#include <QPainter>
#include <QPen>

namespace quor::controls::rimbolt {

namespace {

struct PictureSize {
    LONG first, last;
    int width, height;
};

// The pictures' sizes by their bitmap ids.
constexpr PictureSize kPictureSizes[] = {
    {204, 206, 101, 67}, {218, 218, 101, 67}, {256, 256, 101, 67}, {207, 208, 22, 16}, {209, 212, 80, 28},
    {213, 214, 16, 16},  {228, 229, 16, 16},  {249, 250, 16, 16},  {215, 217, 50, 70}, {219, 220, 40, 40},
    {221, 224, 40, 30},  {225, 226, 170, 40}, {236, 237, 100, 36}, {239, 239, 100, 36}, {253, 255, 81, 50},
};

}  // namespace

QColor ColorOf(DWORD color) {
    if ((color & 0xFF000000) == 0x80000000) color &= 0xFF;
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QImage FacePicture(LONG id) {
    for (const PictureSize& size : kPictureSizes) {
        if (id < size.first || id > size.last) continue;
        QImage picture(size.width, size.height, QImage::Format_RGB32);
        picture.fill(kPictureBackground);
        if (id == 256) return picture;  // a plain rectangle
        QPainter painter(&picture);
        // A frame and a mark whose shade tells the pictures apart.
        const int shade = 60 + static_cast<int>(id % 16) * 10;
        painter.setPen(QPen(QColor(40, 40, 60), 1));
        painter.setBrush(QColor(shade, shade + 20, 200));
        painter.drawRoundedRect(QRect(1, 1, size.width - 3, size.height - 3), 3, 3);
        return picture;
    }
    return {};
}

void DrawCaption(QImage& target, QRect rect, const CaptionLook& caption, LONG state, int flags) {
    QPainter painter(&target);
    painter.setFont(caption.font);
    const QString text = QString::fromStdU16String(caption.text);
    if (caption.use_shadow) {
        const QPoint step = caption.shadow_position == 0 ? QPoint(1, 1) : QPoint(-1, -1);
        QRect shadow = rect;
        painter.setPen(ColorOf(caption.shadow_color));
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
        const QImage stretched = picture.scaled(composite.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                     .convertToFormat(QImage::Format_RGB32);
        // Sizes and rows are read once: the pixel loop calls nothing.
        const int width = composite.width();
        const int height = composite.height();
        for (int y = 0; y < height; ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(stretched.constScanLine(y));
            QRgb* to = reinterpret_cast<QRgb*>(composite.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if ((from[x] & 0xFFFFFF) != (kTransparencyKey & 0xFFFFFF)) to[x] = from[x];
            }
        }
    }
    const int flags = Qt::AlignCenter | (caption.word_wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    DrawCaption(composite, composite.rect().translated(offset), caption, state, flags);
    return composite;
}

void DrawConnectorLines(QImage& target, QPoint start, const std::vector<QPoint>& ends, LONG elbow_percent) {
    if (ends.empty()) return;
    const int elbow = start.x() + static_cast<int>(elbow_percent * 0.01 * (ends.front().x() - start.x()));
    QPainter painter(&target);
    const struct {
        QColor color;
        QPoint shift;
    } kStrokes[] = {{QColor(0, 0, 0), {1, 1}}, {QColor(255, 255, 255), {-1, -1}}, {ColorOf(kConnectorColor), {0, 0}}};
    for (const QPoint& end : ends) {
        const QPoint points[] = {start, {elbow, start.y()}, {elbow, end.y()}, end};
        for (const auto& stroke : kStrokes) {
            painter.setPen(QPen(stroke.color, 2));
            QPoint moved[4];
            for (int i = 0; i < 4; ++i) moved[i] = points[i] + stroke.shift;
            painter.drawPolyline(moved, 4);
        }
    }
}

}  // namespace quor::controls::rimbolt
