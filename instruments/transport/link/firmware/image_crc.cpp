/*
 * Folds the regions named by the table into one running CRC, in table order and in a single pass.
 * Offsets are held in 64 bits, so adding two 32-bit values from the image cannot wrap past the
 * bounds checks.
 */
#include "instruments/transport/link/firmware/image_crc.h"

#include "instruments/transport/runtime/crc32.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/firmware/big_endian.h"

bool ComputeImageCrc(std::span<const std::uint8_t> image, std::uint32_t table_offset, std::uint32_t total_size,
                     std::uint32_t& crc) {
    DWORD running = Crc32Init();
    std::uint64_t budget = total_size;
    bool sound = true;
    for (std::uint64_t at = std::uint64_t{table_offset} + 4;; at += 8) {
        // The length word alone must be readable here: the end mark may be the image's last four
        // bytes, with no offset behind it.
        if (at + 4 > image.size()) {
            sound = false;
            break;
        }
        const std::uint32_t length = firmware::Get32(image.data() + at);
        if (length == 0xFFFFFFFF || budget == 0) break;
        if (at + 8 > image.size()) {
            sound = false;
            break;
        }
        const std::uint64_t offset = firmware::Get32(image.data() + at + 4);
        if (length > budget) {
            TraceError("CRC: Bad sector size %d", static_cast<int>(length));
            sound = false;
            break;
        }
        if (offset + length > image.size()) {
            sound = false;
            break;
        }
        running = Crc32Update(running, image.data() + offset, length);
        budget -= length;
    }
    crc = Crc32Final(running);
    return sound;
}
