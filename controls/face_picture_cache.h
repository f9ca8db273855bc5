#pragma once
// The push-button's pictures: the module's bitmaps (our own artwork, built
// into the module as resources), and the cache of them that every
// push-button of the process shares. The first push-button of the process
// makes a picture for every non-zero bitmap id of every row and column;
// the last one to go releases them all, so a later first one makes them
// anew. Only the user-interface thread touches the cache.
#include <QImage>

#include "platform/win/wintypes.h"

namespace quor::controls::rimbolt {

// The module's bitmap `id` (32 bits a pixel), null for an id it has none of.
QImage LoadBitmap(LONG id);

class FacePictureCache {
public:
    static void AddInstance();
    static void RemoveInstance();
    // The picture of the table's `row` and picture `column`; null for an id
    // of 0 or while no push-button lives.
    static const QImage& Picture(int row, int column);
    // How many times the cache was made.
    static int Builds();
};

}  // namespace quor::controls::rimbolt
