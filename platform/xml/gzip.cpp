/*
 * Packs a byte string into one gzip member and inflates one or more members back into a string.
 * Both directions run the same loop: top up the input through feed, offer zlib an empty chunk on
 * the stack, and append what it produced until the stream ends or fails. The zlib state is
 * released once after the loop, whichever way it ended, and a failure leaves the result string
 * empty.
 */
#include "platform/xml/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace quor::xml {
namespace {

// Adds 16 to the window bits: zlib then reads and writes the gzip wrapper.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;
constexpr std::size_t kChunk = 64 * 1024;
// With a 32-bit uInt this is 4294967295, so a 5 GiB buffer goes in as two slices.
constexpr std::size_t kMaxFeed = std::numeric_limits<uInt>::max();

// zlib counts its input in uInt; larger buffers are fed in slices.
void feed(z_stream& stream, std::string_view& rest) {
    // A new slice is set only when zlib has used up the last one; replacing next_in earlier would
    // lose the bytes it had not read.
    if (stream.avail_in != 0 || rest.empty()) return;
    const std::size_t slice = std::min(rest.size(), kMaxFeed);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
    stream.avail_in = static_cast<uInt>(slice);
    rest.remove_prefix(slice);
}

// What zlib was handed but has not read, plus what was never handed over.
std::size_t unread(const z_stream& stream, std::string_view rest) { return stream.avail_in + rest.size(); }

Status zlib_failure(const char* what, const z_stream& stream) {
    return Status::failure(std::string(what) + (stream.msg ? std::string(": ") + stream.msg : std::string()));
}

}  // namespace

// The size test comes first, so an empty or one-byte text is simply not gzip. The casts matter
// where char is signed: 0x8B would otherwise compare as -117.
bool is_gzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

Status gzip_compress(std::string_view data, std::string& out) {
    out.clear();
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return Status::failure("gzip: cannot start compression");
    std::string_view rest = data;
    char chunk[kChunk];
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        feed(stream, rest);
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        // Z_FINISH starts as soon as the last slice is handed over, even if zlib has yet to read
        // it. As rest stays empty from then on, each later call repeats Z_FINISH, as zlib
        // requires. Empty data finishes on the first turn and still gives a valid member.
        result = deflate(&stream, rest.empty() ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) break;
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        out.clear();
        return Status::failure("gzip: compression failed");
    }
    return {};
}

Status gzip_decompress(std::string_view data, std::string& out, std::size_t max_bytes) {
    out.clear();
    if (!is_gzip(data)) return Status::failure("gzip: not a gzip stream");
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return Status::failure("gzip: cannot start decompression");
    std::string_view rest = data;
    char chunk[kChunk];
    Status status;
    for (;;) {
        feed(stream, rest);
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof chunk - stream.avail_out;
        // Tested before the append, so out never grows past max_bytes and the subtraction cannot
        // wrap. With a limit of 100000 and 65536 bytes held, a chunk of 34464 passes and one of
        // 34465 fails.
        if (produced > max_bytes - out.size()) {
            status = Status::failure("gzip: content exceeds the limit of " + std::to_string(max_bytes) + " bytes");
            break;
        }
        out.append(chunk, produced);
        if (result == Z_STREAM_END) {
            if (unread(stream, rest) == 0) break;
            // Another member may follow, as in concatenated .gz files;
            // anything else after the end is damage.
            feed(stream, rest);
            if (!is_gzip({reinterpret_cast<const char*>(stream.next_in), stream.avail_in})) {
                status = Status::failure("gzip: unexpected data after the end of the stream");
                break;
            }
            // The reset keeps next_in and avail_in, so the next turn begins at the following
            // member and appends to the same out; the limit thus covers all members together.
            inflateReset(&stream);
            continue;
        }
        // No progress and no input left, yet the end of the stream was not seen.
        if (result == Z_BUF_ERROR && unread(stream, rest) == 0) {
            status = Status::failure("gzip: stream is truncated");
            break;
        }
        if (result == Z_MEM_ERROR) {
            status = Status::failure("gzip: out of memory");
            break;
        }
        if (result != Z_OK) {
            status = zlib_failure("gzip: corrupt data", stream);
            break;
        }
    }
    inflateEnd(&stream);
    // Drops what was inflated before the fault, so a caller never sees partial content.
    if (!status) out.clear();
    return status;
}

}  // namespace quor::xml
