#pragma once
// The push-button's looks as plain functions: from its properties, state,
// picture and caption to an image, and its connector lines.
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPoint>

#include "platform/win/wintypes.h"

namespace quor::controls::rimbolt {

inline constexpr QRgb kTransparencyKey = qRgb(255, 0, 255);
inline constexpr QRgb kPictureBackground = qRgb(190, 201, 218);
inline constexpr DWORD kConnectorColor = 0xE8D0C0;

// Button state bits.
inline constexpr LONG kStateChecked = 1;
inline constexpr LONG kStatePressed = 2;
inline constexpr LONG kStateDisabled = 16;

struct CaptionLook {
    std::u16string text;
    QFont font;
    DWORD text_color;
    DWORD disabled_text_color;
    DWORD shadow_color;
    bool word_wrap;
    bool use_shadow;
    SHORT shadow_position;
    SHORT shadow_depth;
};

// A COLORREF (0x00BBGGRR) as a Qt colour; system colours (high byte 0x80)
// by their index's low byte, as the translation of this platform has none.
QColor ColorOf(DWORD color);

// The face kinds: `picture` stretched over `background`'s size with its key
// pixels showing `background`, then the caption moved by `offset`.
QImage DrawFace(const QImage& background, const QImage& picture, const CaptionLook& caption, LONG state,
                QPoint offset);

// The box kinds: `picture` at its own size, vertically centred, at the right
// edge for `text_align` 0 and at the left edge otherwise; the caption on one
// line beside it, 4 pixels off, moved by `offset`.
QImage DrawBox(const QImage& background, const QImage& picture, const CaptionLook& caption, LONG state,
               SHORT text_align, QPoint offset);

// The caption with its stepped shadow copies into `target`, within `rect`.
void DrawCaption(QImage& target, QRect rect, const CaptionLook& caption, LONG state, int flags);

// The lines from `start` to each of `ends` with the vertical segment at
// start.x + trunc(elbow_percent * 0.01 * (ends[0].x - start.x)).
void DrawConnectorLines(QImage& target, QPoint start, const std::vector<QPoint>& ends, LONG elbow_percent);

}  // namespace quor::controls::rimbolt
