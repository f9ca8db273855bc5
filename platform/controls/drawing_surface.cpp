/*
 * Registers an image in the shared handle table while its surface lives, so that Find can turn a
 * handle back into the image.
 */
#include "platform/controls/drawing_surface.h"

#include "platform/controls/handle_table.h"

namespace quor::controls {

namespace {
// Only its address matters, as the mark that tells surfaces from other entries.
constexpr char kSurfaceKind = 0;
}

DrawingSurface::DrawingSurface(QImage& image) : image_(image), handle_(Handles().Add(this, &kSurfaceKind)) {}

DrawingSurface::~DrawingSurface() { Handles().Remove(handle_); }

QImage* DrawingSurface::Find(LONG handle) {
    auto* surface = static_cast<DrawingSurface*>(Handles().Find(static_cast<DWORD>(handle), &kSurfaceKind));
    return surface ? &surface->image_ : nullptr;
}

}  // namespace quor::controls
