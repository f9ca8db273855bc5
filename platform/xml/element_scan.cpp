#include "platform/xml/element_scan.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quor::xml {
namespace {

// Where the markup that begins at `at` with `open` ends: past `close`, or
// the end of the text.
std::size_t past(std::string_view text, std::size_t at, std::string_view open, std::string_view close) {
    const std::size_t end = text.find(close, at + open.size());
    return end == std::string_view::npos ? text.size() : end + close.size();
}

// The bytes the look acts on: a tag's start and end, the quotes of its
// values and a declaration's brackets. Everything else is passed over.
constexpr std::string_view kStops = "<>\"'[]";
constexpr std::array<bool, 256> kIsStop = [] {
    std::array<bool, 256> stops{};
    for (const char c : kStops) stops[static_cast<unsigned char>(c)] = true;
    return stops;
}();

constexpr std::size_t kBlock = 64;

#if defined(__SSE2__)
// Bit k set when byte k of the sixteen at `p` is one the look acts on.
std::uint64_t stops_in_16(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto is = [&bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const __m128i tags = _mm_or_si128(is('<'), is('>'));
    const __m128i quotes = _mm_or_si128(is('"'), is('\''));
    const __m128i brackets = _mm_or_si128(is('['), is(']'));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(tags, quotes), brackets)));
}
#endif

// Bit k set when byte at + k, within the text and the block of kBlock bytes
// from `at`, is one the look acts on. A saved text is mostly names and
// values, so its bytes are judged sixteen at a time where the processor can.
std::uint64_t stops_from(const char* p, std::size_t at, std::size_t n) {
    std::uint64_t stops = 0;
    std::size_t k = 0;
#if defined(__SSE2__)
    for (; k < kBlock && at + k + 16 <= n; k += 16) stops |= stops_in_16(p + at + k) << k;
#endif
    for (; k < kBlock && at + k < n; ++k)
        if (kIsStop[static_cast<unsigned char>(p[at + k])]) stops |= std::uint64_t{1} << k;
    return stops;
}

// The look as it goes: outside markup it waits for a '<'; inside a tag or
// declaration, for its '>' outside quotes (and, in a declaration, outside
// its internal subset's brackets).
class Look {
public:
    static constexpr std::size_t kStop = static_cast<std::size_t>(-1);

    Look(std::string_view text, std::size_t max_depth, std::size_t max_elements)
        : text_(text), max_depth_(max_depth), max_elements_(max_elements) {}

    ElementScan Run() {
        const char* const p = text_.data();
        const std::size_t n = text_.size();
        for (std::size_t block = 0; block < n;) {
            std::size_t resume = block + kBlock;
            for (std::uint64_t stops = stops_from(p, block, n); stops; stops &= stops - 1) {
                const std::size_t at = block + static_cast<std::size_t>(__builtin_ctzll(stops));
                const std::size_t next = Step(at);
                if (next == kStop) return scan_;
                if (next != at + 1) {  // past markup that the block's bits do not describe
                    resume = next;
                    break;
                }
            }
            block = resume;
        }
        return scan_;
    }

private:
    // Where the look goes on after the byte at `at`, or kStop.
    std::size_t Step(std::size_t at) {
        const char c = text_[at];
        if (!in_tag_) return c == '<' ? Open(at) : at + 1;
        switch (c) {
            case '"':
            case '\'': {  // a quoted value runs to the same quote
                const void* closing = std::memchr(text_.data() + at + 1, c, text_.size() - at - 1);
                return closing ? static_cast<std::size_t>(static_cast<const char*>(closing) - text_.data()) + 1
                               : kStop;
            }
            case '[':
                ++brackets_;
                break;
            case ']':
                --brackets_;
                break;
            case '>':
                if (brackets_ > 0) break;
                in_tag_ = false;
                if (element_ && text_[at - 1] == '/') --depth_;  // an empty element
                break;
        }
        return at + 1;
    }

    // The markup that begins with the '<' at `at`. The byte after a '<' of
    // an end tag or a declaration is one the look passes over, so each goes
    // on from the next byte as an element's start tag does.
    std::size_t Open(std::size_t at) {
        const char next = at + 1 < text_.size() ? text_[at + 1] : '\0';
        if (next == '!' || next == '?') {
            const std::string_view rest = text_.substr(at);
            if (rest.starts_with("<!--")) return past(text_, at, "<!--", "-->");
            if (rest.starts_with("<![CDATA[")) return past(text_, at, "<![CDATA[", "]]>");
            if (next == '?') return past(text_, at, "<?", "?>");
            return EnterTag(at, false);
        }
        if (next == '/') {
            if (depth_ > 0) --depth_;
            return EnterTag(at, false);
        }
        ++scan_.elements;
        ++depth_;
        if (depth_ > scan_.deepest) scan_.deepest = depth_;
        if (depth_ > max_depth_) scan_.outcome = ElementScan::too_deep;
        else if (scan_.elements > max_elements_) scan_.outcome = ElementScan::too_many;
        return scan_.outcome == ElementScan::within ? EnterTag(at, true) : kStop;
    }

    std::size_t EnterTag(std::size_t at, bool element) {
        in_tag_ = true;
        element_ = element;
        brackets_ = 0;
        return at + 1;
    }

    std::string_view text_;
    std::size_t max_depth_;
    std::size_t max_elements_;
    ElementScan scan_;
    std::size_t depth_ = 0;
    bool in_tag_ = false;
    bool element_ = false;  // the tag open is an element's start tag
    int brackets_ = 0;
};

}  // namespace

ElementScan scan_elements(std::string_view text, std::size_t max_depth, std::size_t max_elements) {
    return Look(text, max_depth, max_elements).Run();
}

}  // namespace quor::xml
