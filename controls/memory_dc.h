#pragma once
// MemoryDC: the label's off-screen surface, an image the caption is drawn
// into before it reaches the target in one step. Kinds 1 and 2 ("90 up",
// "90 down") turn the surface and copy it to the target pixel by pixel,
// skipping the transparency key, so that the target shows through.
#include <QImage>
#include <QRect>

#include "platform/win/wintypes.h"

namespace quor::controls::rimbolt {

// A fill whose top byte is this asks for the transparency key.
inline constexpr DWORD kFillWithKey = 0xFF000000;

class MemoryDC {
public:
    // A surface for `rect` of `target`; kinds 1 and 2 turn `rect` (width and
    // height swapped, left and top kept). Kinds other than 0 to 2 draw upright.
    MemoryDC(QImage& target, QRect& rect, int kind, DWORD fill);
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    // Null when the surface could not be made: nothing is drawn then.
    QImage& Surface() { return surface_; }
    bool Valid() const { return !surface_.isNull(); }
    int Kind() const { return kind_; }
    // The picture into the target, by kind.
    void Transfer();

private:
    QImage& target_;
    QImage surface_;
    int kind_;
};

}  // namespace quor::controls::rimbolt
