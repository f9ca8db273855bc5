/*
 * Shares one set of button pictures among all push-buttons by counting the living ones. The count
 * going from 0 to 1 loads the whole set and going from 1 to 0 drops it, so AddInstance and
 * RemoveInstance must be called in pairs. Picture only looks up and never loads.
 */
#include "controls/face_picture_cache.h"

#include <array>

#include <QString>

#include "controls/button_type_table.h"

namespace quor::controls::rimbolt {

namespace {

struct Cache {
    std::array<std::array<QImage, kButtonTypeCount>, kPictureCount> pictures;  // by column, then row
    int instances = 0;
    int builds = 0;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

}  // namespace

QImage LoadBitmap(LONG id) {
    const QImage picture(QString(":/rimbolt/%1.png").arg(id));
    return picture.isNull() ? picture : picture.convertToFormat(QImage::Format_RGB32);
}

void FacePictureCache::AddInstance() {
    Cache& cache = TheCache();
    if (++cache.instances != 1) return;
    ++cache.builds;
    for (int row = 0; row < kButtonTypeCount; ++row) {
        const ButtonTypeEntry& entry = Module().Table()[static_cast<std::size_t>(row)];
        for (int column = 0; column < kPictureCount; ++column) {
            const LONG id = entry.pictures[static_cast<std::size_t>(column)];
            // The indexes swap here: the type table is by row then column, the cache by column
            // then row.
            cache.pictures[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)] =
                id ? LoadBitmap(id) : QImage();
        }
    }
}

void FacePictureCache::RemoveInstance() {
    Cache& cache = TheCache();
    if (cache.instances == 1) {
        for (auto& column : cache.pictures) column.fill(QImage());
    }
    // Stopping at 0 keeps a surplus call from upsetting the next first instance, which must reach
    // exactly 1 to load.
    if (cache.instances > 0) --cache.instances;
}

// The reference points into the cache, and the last RemoveInstance empties that slot; copy the
// image to keep it longer.
const QImage& FacePictureCache::Picture(int row, int column) {
    static const QImage none;
    if (row < 0 || row >= kButtonTypeCount || column < 0 || column >= kPictureCount) return none;
    return TheCache().pictures[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
}

int FacePictureCache::Builds() { return TheCache().builds; }

}  // namespace quor::controls::rimbolt
