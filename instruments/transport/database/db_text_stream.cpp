#include "instruments/transport/database/db_text_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "platform/xml/parse.h"

namespace xml_text = quor::transport::xml_text;

namespace {

// Names looked for are short and nearly always ASCII, told here without a call.
std::string_view utf8_of(std::string_view narrow, std::string& scratch) {
    for (const char c : narrow)
        if (c < 0x20) return xml_text::utf8_name(narrow, scratch);  // signed: ASCII only
    return narrow;
}

std::string narrow_of(const char* utf8) {
    std::string narrow;
    xml_text::append_narrow(narrow, utf8);
    return narrow;
}

// The start of a number as the C library's scanf takes it: blanks skipped, a
// '+' allowed.
const char* number_start(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    if (*text == '+' && text[1] != '-') ++text;
    return text;
}

template <class T>
bool parse_number(const char* text, T& value) {
    if constexpr (std::is_integral_v<T>) {
        // Most texts are a few digits and nothing else: read here, without
        // a length or a call. Anything else takes the general way.
        std::uint64_t number = 0;
        const char* at = text;
        while (*at >= '0' && *at <= '9' && at - text < 18) number = number * 10 + static_cast<unsigned>(*at++ - '0');
        if (at != text && *at == '\0' && number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            value = static_cast<T>(number);
            return true;
        }
    }
    const char* first = number_start(text);
    if constexpr (std::is_unsigned_v<T>)
        if (*first == '-') return false;  // scanf would wrap it around
    const char* last = first + std::strlen(first);
    T parsed{};
    if (std::from_chars(first, last, parsed).ec != std::errc{}) return false;
    value = parsed;
    return true;
}

// Infinity and not-a-number travel as words, and only as the whole text.
template <class T>
bool special_value(const char* text, T& value) {
    if (std::strcmp(text, "NaN") == 0) return value = std::numeric_limits<T>::quiet_NaN(), true;
    if (std::strcmp(text, "INF") == 0) return value = std::numeric_limits<T>::infinity(), true;
    if (std::strcmp(text, "-INF") == 0) return value = -std::numeric_limits<T>::infinity(), true;
    return false;
}

// Whether an element's name, of `length` bytes, is `name`.
bool is_named(const char* element, std::uint32_t length, std::string_view name) {
    return length == name.size() && std::memcmp(element, name.data(), length) == 0;
}

// Room kept past a piece written at once: its NUL and the rest of a block
// of eight bytes copied whole.
constexpr std::uint64_t kSlack = 16;

// Copies a name while it is printable ASCII, which a name spells as itself,
// eight bytes at a time where it can, into `out`, which has room for the
// name and kSlack bytes more; the bytes known plain, fewer than the name's
// when one is not (or may not be: the other way spells it the same).
std::size_t copy_plain_name(char* out, std::string_view name) {
    std::size_t at = 0;
    for (; name.size() - at >= 8; at += 8) {
        const std::uint64_t block = quor::text::block_at(name.data() + at);
        if (quor::text::unprintable_bits(block) != 0) return at;
        std::memcpy(out + at, &block, 8);
    }
    for (; at < name.size(); ++at) {
        if (name[at] < 0x20) return at;  // signed: ASCII only
        out[at] = name[at];
    }
    return at;
}

// The longest text of a number.
constexpr std::size_t kLongestNumber = 40;

// A number's text at `out`, which has room for kLongestNumber bytes; its end.
template <class T>
char* format_number(char* out, T value) {
    const auto word = [out](std::string_view text) { return std::copy(text.begin(), text.end(), out); };
    if constexpr (std::is_floating_point_v<T>) {
        // Infinity and not-a-number as words; else "%.16E": one digit, the
        // point, sixteen digits, at least two of exponent.
        if (std::isnan(value)) return word("NaN");
        if (std::isinf(value)) return word(value > 0 ? "INF" : "-INF");
        char* const end =
            std::to_chars(out, out + kLongestNumber, static_cast<double>(value), std::chars_format::scientific, 16).ptr;
        if (char* e = std::find(out, end, 'e'); e != end) *e = 'E';
        return end;
    } else if constexpr (std::is_same_v<T, bool>) {
        *out = value ? '1' : '0';
        return out + 1;
    } else {
        return std::to_chars(out, out + kLongestNumber, +value).ptr;  // 8-bit values as numbers
    }
}

}  // namespace

DbTextStream::DbTextStream(void* buffer, std::uint32_t capacity) : DbStreamForm(buffer, capacity) {}

DbTextStream::~DbTextStream() = default;

// ---- Writing

// Each operation ends its text with a NUL while there is room before the
// last byte, so that a reader of a reused buffer stops there; a failing one
// ends it where it stood.
void DbTextStream::Terminate() {
    if (GetPosition() + 1u < GetCapacity()) GetBuffer()[GetPosition()] = 0;
}

void DbTextStream::PutMarkup(std::string_view markup) {
    if (!HasRoom(markup.size())) {
        Terminate();
        ThrowNoRoom();
    }
    // Markup is a few bytes: copied here rather than by a call.
    std::uint8_t* const out = GetBuffer() + GetPosition();
    if (markup.size() > 8)
        std::memcpy(out, markup.data(), markup.size());
    else
        std::copy(markup.begin(), markup.end(), out);
    SetPosition(GetPosition() + static_cast<std::uint32_t>(markup.size()));
}

void DbTextStream::Put(std::string_view text, xml_text::Place place) {
    // Most names are plain: copied whole, as the table would spell them.
    if (place == xml_text::kName && !text.empty() && xml_text::is_plain_name(text)) return PutMarkup(text);
    const auto& spelled = xml_text::spellings()[place];
    std::uint8_t* const start = GetBuffer() + GetPosition();
    const std::uint64_t room = GetCapacity() > GetPosition() ? GetCapacity() - GetPosition() - 1u : 0u;
    std::uint64_t written = 0;
    for (unsigned char byte : text) {
        const xml_text::Spelling& spelling = spelled[byte];
        if (room - written >= sizeof spelling.bytes) {
            // A fixed-size copy is a few moves; what lies past the spelling
            // is room that the next one overwrites.
            std::memcpy(start + written, spelling.bytes, sizeof spelling.bytes);
        } else {
            if (written + spelling.size > room) {
                Terminate();
                ThrowNoRoom();
            }
            std::memcpy(start + written, spelling.bytes, spelling.size);
        }
        written += spelling.size;
    }
    SetPosition(GetPosition() + static_cast<std::uint32_t>(written));
}

void DbTextStream::CloseStartTag() {
    if (!start_tag_open_) return;
    PutMarkup(">");
    start_tag_open_ = false;
}

void DbTextStream::BeginTag(std::string_view name) {
    // Most names are plain and most buffers roomy: the parent's ">", "<" and
    // the name in one go.
    if (HasRoom(name.size() + kSlack)) {
        char* const start = reinterpret_cast<char*>(GetBuffer()) + GetPosition();
        char* at = start;
        if (start_tag_open_) *at++ = '>';
        *at++ = '<';
        if (copy_plain_name(at, name) == name.size()) {
            at += name.size();
            *at = '\0';
            SetPosition(GetPosition() + static_cast<std::uint32_t>(at - start));
            start_tag_open_ = true;
            return;
        }
    }
    CloseStartTag();
    PutMarkup("<");
    Put(name, xml_text::kName);
    start_tag_open_ = true;
    Terminate();
}

void DbTextStream::WriteAttribute(std::string_view name, std::string_view value) {
    if (!start_tag_open_)
        throw ExceptionUnexpectedFailure("No element begun to take the attribute", "DbTextStream", __LINE__);
    PutMarkup(" ");
    Put(name, xml_text::kName);
    PutMarkup("=\"");
    Put(value, xml_text::kAttribute);
    PutMarkup("\"");
    Terminate();
}

void DbTextStream::EndTag(std::string_view name) {
    if (!start_tag_open_ && HasRoom(name.size() + kSlack)) {
        char* const start = reinterpret_cast<char*>(GetBuffer()) + GetPosition();
        start[0] = '<', start[1] = '/';
        if (copy_plain_name(start + 2, name) == name.size()) {
            char* const end = start + 2 + name.size();
            end[0] = '>', end[1] = '\0';
            SetPosition(GetPosition() + static_cast<std::uint32_t>(end + 1 - start));
            return;
        }
    }
    if (start_tag_open_) {
        start_tag_open_ = false;
        PutMarkup("/>");
    } else {
        PutMarkup("</");
        Put(name, xml_text::kName);
        PutMarkup(">");
    }
    Terminate();
}

template <class T>
void DbTextStream::PutNumber(T value) {
    char text[kLongestNumber];
    PutMarkup({text, static_cast<std::size_t>(format_number(text, value) - text)});
}

// Most elements are a plain name and a number in a roomy buffer: written in
// one go, with the parent's ">" when its start tag is still open.
template <class T>
void DbTextStream::PutNumberElement(std::string_view tag, T value) {
    if (HasRoom(2 * tag.size() + kLongestNumber + kSlack)) {
        char* const start = reinterpret_cast<char*>(GetBuffer()) + GetPosition();
        char* at = start;
        if (start_tag_open_) *at++ = '>';
        *at++ = '<';
        if (copy_plain_name(at, tag) == tag.size()) {
            at += tag.size();
            *at++ = '>';
            at = format_number(at, value);
            *at++ = '<', *at++ = '/';
            at += copy_plain_name(at, tag);
            *at++ = '>';
            *at = '\0';
            SetPosition(GetPosition() + static_cast<std::uint32_t>(at - start));
            start_tag_open_ = false;
            return;
        }
    }
    BeginTag(tag);
    CloseStartTag();
    PutNumber(value);
    EndTag(tag);
}

// ---- Reading

void DbTextStream::Parse() {
    if (document_) return;
    document_ = std::make_unique<pugi::xml_document>();
    // Only what was written: the text ends at its first NUL.
    const char* text = reinterpret_cast<const char*>(GetBuffer());
    const void* nul = std::memchr(text, 0, GetCapacity());
    const std::size_t length = nul ? static_cast<const char*>(nul) - text : GetCapacity();
    const quor::xml::ParseOutcome outcome = quor::xml::parse_document(
        *document_, {text, length}, pugi::parse_default, pugi::encoding_utf8, quor::xml::Shape::fragment);
    if (!outcome.ok)
        TraceError("DbTextStream: %s at offset %lld; the text from the element it is in is not read",
                   outcome.reason.c_str(), static_cast<long long>(outcome.offset));
    index_.Build(*document_, std::numeric_limits<std::size_t>::max(), quor::xml::ElementIndex::ExpectedFor(length));
    Begin();
}

void DbTextStream::Begin() {
    current_ = 0;
    cursor_ = kNone;
}

void DbTextStream::UseParsed(std::unique_ptr<pugi::xml_document> document) {
    if (document_ || !document) return;
    index_.Build(*document, std::numeric_limits<std::size_t>::max(), quor::xml::ElementIndex::ExpectedFor(GetCapacity()));
    document_ = std::move(document);
    Begin();
}

void DbTextStream::UseParsed(std::unique_ptr<pugi::xml_document> document, quor::xml::ElementIndex index) {
    if (document_ || !document) return;
    index_ = std::move(index);
    document_ = std::move(document);
    Begin();
}

DbTextStream::At DbTextStream::Search(std::string_view narrow_name) {
    if (!document_) Parse();
    if (missing_depth_ || current_ == kNone) return kNone;
    if (const At next = Next(cursor_); next != kNone && IsNamedPlainly(index_[next], narrow_name))
        return cursor_ = next;
    std::string scratch;
    const std::string_view name = utf8_of(narrow_name, scratch);
    const auto search = [&](At from) {
        while (from != kNone && !is_named(index_[from].name, index_[from].length, name)) from = index_[from].next;
        return from;
    };
    At found = cursor_ != kNone ? search(index_[cursor_].next) : kNone;
    if (found == kNone) found = search(index_[current_].first);
    if (found != kNone) cursor_ = found;
    return found;
}

bool DbTextStream::Enter(std::string_view name) {
    const At found = Find(name);
    if (found == kNone) {
        ++missing_depth_;
        return false;
    }
    current_ = found;
    cursor_ = kNone;
    return false;
}

bool DbTextStream::Leave() {
    Parse();
    if (missing_depth_) {
        --missing_depth_;
        return true;
    }
    if (current_ != kNone) {
        cursor_ = current_;
        current_ = index_[current_].parent;
    }
    return true;
}

bool DbTextStream::ReadObjectIdentifier(DbIdentifier& identifier) {
    Parse();
    identifier.ClearAttributes();
    if (missing_depth_ || current_ == kNone) return false;
    At element = cursor_ != kNone ? index_[cursor_].next : kNone;
    if (element == kNone) element = index_[current_].first;
    if (element == kNone) return false;
    identifier.SetName(narrow_of(index_[element].name));
    for (pugi::xml_attribute attribute : index_[element].Node().attributes())
        identifier.AddAttribute(narrow_of(attribute.name()), narrow_of(attribute.value()));
    return false;
}

bool DbTextStream::ReadRecordCount(std::string_view tag, std::string_view item, std::uint32_t,
                                   std::uint32_t& count) {
    const At element = Find(tag);
    std::uint32_t read = 0;
    if (element == kNone || !parse_number(index_[element].Text(), read)) return false;
    std::string scratch;
    const std::string_view name = utf8_of(item, scratch);
    std::uint64_t present = 0;
    for (At node = index_[current_].first; node != kNone; node = index_[node].next)
        present += is_named(index_[node].name, index_[node].length, name);
    if (read > present) {
        TraceError("DbTextStream: a count of %u above the %llu %s elements given; the records are not read", read,
                   static_cast<unsigned long long>(present), std::string(item).c_str());
        return false;
    }
    count = read;
    return true;
}

bool DbTextStream::IsAtEnd() {
    Parse();
    if (missing_depth_ || current_ == kNone) return true;
    return Next(cursor_) == kNone;
}

void DbTextStream::Convert(const char* text, std::string& value) {
    value.clear();
    xml_text::append_narrow(value, text);
}

void DbTextStream::Convert(const char* text, bool& value) {
    std::int32_t number;
    if (parse_number(text, number)) value = number != 0;
}

void DbTextStream::Convert(const char* text, double& value) {
    if (!special_value(text, value)) parse_number(text, value);
}

void DbTextStream::Convert(const char* text, float& value) {
    if (!special_value(text, value)) parse_number(text, value);
}

template <class T>
    requires std::is_integral_v<T>
void DbTextStream::Convert(const char* text, T& value) {
    if constexpr (sizeof(T) == 1) {
        // Read as a 16-bit number and kept to its low byte.
        using Wide = std::conditional_t<std::is_signed_v<T>, std::int16_t, std::uint16_t>;
        Wide wide;
        if (parse_number(text, wide)) value = static_cast<T>(wide);
    } else {
        parse_number(text, value);
    }
}

#define QUOR_DB_TEXT_NUMBER(T)                                                \
    template void DbTextStream::PutNumber<T>(T);                              \
    template void DbTextStream::PutNumberElement<T>(std::string_view, T);     \
    template void DbTextStream::Convert<T>(const char*, T&);
QUOR_DB_STREAM_INTEGER_TYPES(QUOR_DB_TEXT_NUMBER)
#undef QUOR_DB_TEXT_NUMBER
template void DbTextStream::PutNumber<bool>(bool);
template void DbTextStream::PutNumber<double>(double);
template void DbTextStream::PutNumber<float>(float);
template void DbTextStream::PutNumberElement<bool>(std::string_view, bool);
template void DbTextStream::PutNumberElement<double>(std::string_view, double);
template void DbTextStream::PutNumberElement<float>(std::string_view, float);
