#pragma once
// A drawing surface that a container hands to a control's drawing method:
// an image named by a 32-bit handle while the surface lives.
#include <QImage>

#include "platform/win/wintypes.h"

namespace quor::controls {

class DrawingSurface {
public:
    explicit DrawingSurface(QImage& image);
    ~DrawingSurface();
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    LONG Handle() const { return static_cast<LONG>(handle_); }
    // The image of a live surface, or null.
    static QImage* Find(LONG handle);

private:
    QImage& image_;
    DWORD handle_;
};

}  // namespace quor::controls
