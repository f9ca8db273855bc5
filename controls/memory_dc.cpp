/*
 * Gives the label a surface to draw on upright, then copies the result to the target, turned if
 * asked. The caller draws between construction and Transfer, using the rectangle as the
 * constructor left it.
 */
#include "controls/memory_dc.h"

#include "controls/button_drawing.h"

namespace quor::controls::rimbolt {

MemoryDC::MemoryDC(QImage& target, QRect& rect, int kind, DWORD fill)
    : target_(target), kind_(kind == 1 || kind == 2 ? kind : 0) {
    // A tall area 20 by 100 becomes a surface 100 by 20, so the caption is laid out along the long
    // side.
    if (kind_ != 0) rect = QRect(rect.left(), rect.top(), rect.height(), rect.width());
    surface_ = QImage(rect.size(), QImage::Format_RGB32);
    if (surface_.isNull()) return;
    surface_.fill((fill >> 24) == 0xFF ? QColor(kTransparencyKey) : ColorOf(fill));
}

// Upright: one block copy; turned: each pixel but the last row and column.
void MemoryDC::Transfer() {
    if (!Valid()) return;
    if (kind_ == 0) {
        for (int y = 0; y < std::min(surface_.height(), target_.height()); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(surface_.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(target_.scanLine(y));
            std::copy(from, from + std::min(surface_.width(), target_.width()), to);
        }
        return;
    }
    const int w = surface_.width();
    const int h = surface_.height();
    const QRect bounds = target_.rect();
    for (int y = 0; y + 1 < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(surface_.constScanLine(y));
        for (int x = 0; x + 1 < w; ++x) {
            if ((row[x] & 0xFFFFFF) == (kTransparencyKey & 0xFFFFFF)) continue;
            // With a surface 100 by 20, its top left pixel lands at (0, 99) for kind 1, so text
            // climbs, and at (19, 0) for kind 2, so it descends.
            const QPoint to = kind_ == 1 ? QPoint(y, w - 1 - x) : QPoint(h - 1 - y, x);
            if (bounds.contains(to)) reinterpret_cast<QRgb*>(target_.scanLine(to.y()))[to.x()] = row[x];
        }
    }
}

}  // namespace quor::controls::rimbolt
