#pragma once
// gzip streams in memory through zlib. Inflating is bounded: output beyond
// the caller's limit, truncated or corrupt input each give a clear error.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/xml/status.h"

namespace quor::xml {

// True when `bytes` begins with the gzip magic number.
bool is_gzip(std::string_view bytes);

// Replaces `out` with one gzip member holding `data`.
Status gzip_compress(std::string_view data, std::string& out);

// Replaces `out` with the inflated content of every gzip member in `data`.
// Fails, with `out` cleared, when the result would exceed `max_bytes`.
Status gzip_decompress(std::string_view data, std::string& out, std::size_t max_bytes);

}  // namespace quor::xml
