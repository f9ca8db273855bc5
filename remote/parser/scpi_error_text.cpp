#include "remote/parser/scpi_error_text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/message_text.h"
#include "platform/com/bstr.h"
#include "platform/com/format_message.h"
#include "platform/com/module.h"
#include "platform/win/clock.h"
#include "remote/parser/com_error_raise.h"

namespace quor::remote {

namespace {

constexpr char kDeviceSpecificError[] = "Device-specific error";
constexpr char kStandardMessageFailed[] =
    "KvErrMsgBroker::PickStandardErrorMessage(), an unexpected internal exception occured.";

// The longest entry text once cutting starts; the separators the text adds
// ("(", ")", ";" and the blank) are counted apart from its four parts.
constexpr std::size_t kLongestText = 251;
constexpr std::size_t kSeparators = 4;
constexpr char kEllipsis[] = "...";
constexpr std::size_t kEllipsisLength = sizeof kEllipsis - 1;

// Takes `excess` characters out of `part`, which then ends in "..."; a part
// too short for that is emptied and the rest of the excess is left over.
void Shorten(std::string& part, std::size_t& excess) {
    if (excess == 0) return;
    if (part.size() >= excess + kEllipsisLength) {
        part.resize(part.size() - excess - kEllipsisLength);
        part += kEllipsis;
        excess = 0;
        return;
    }
    excess = excess > part.size() ? excess - part.size() : 0;
    part.clear();
}

// "<SCPI text>;<description> (<component>);", what precedes the stamp, with
// room for `stamp` more characters.
std::string Head(std::string_view scpi_text, std::string_view description, std::string_view component,
                 std::size_t stamp) {
    std::string text;
    text.reserve(scpi_text.size() + description.size() + component.size() + stamp + kSeparators + 1);
    text.append(scpi_text).append(";").append(description).append(" (").append(component).append(")");
    return text.append(";");
}

// The entry's text from its parts. The description is a view, since it is
// mostly a kept text: it is copied only to be cut.
std::string Compose(std::string scpi_text, std::string_view description, std::string component,
                    std::string_view time_stamp) {
    const std::size_t length =
        scpi_text.size() + 1 + description.size() + component.size() + time_stamp.size() + kSeparators;
    std::string cut;
    if (length > kLongestText) {
        std::size_t excess = length - kLongestText;
        cut.assign(description);
        Shorten(cut, excess);
        description = cut;
        Shorten(component, excess);
        Shorten(scpi_text, excess);
    }
    return Head(scpi_text, description, component, time_stamp.size()).append(time_stamp);
}

// The text of `text` in the ANSI code page; null reads as empty. ASCII,
// what nearly every text is, is the same in both.
std::string Narrow(const OLECHAR* text) {
    if (text == nullptr) return {};
    std::size_t length = 0;
    for (; text[length] != 0; ++length)
        if (text[length] >= 0x80) return QuorError::ToAnsi(text);
    std::string ascii(length, '\0');
    std::transform(text, text + length, ascii.begin(), [](OLECHAR c) { return static_cast<char>(c); });
    return ascii;
}

// A message made as UTF-8, in the ANSI code page: one conversion, and none
// for ASCII.
std::string NarrowUtf8(const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    return QuorError::ToAnsi(quor::com::to_utf16(text).c_str());
}

// What a description made from the message tables is made of.
using DescriptionKey = std::tuple<HRESULT, bool, std::size_t, std::array<DWORD_PTR, ScpiErrorText::kMaxInserts>>;

// Texts made from what `Key` holds: the same failure gives the same text,
// so each is made once. Bounded: inserts such as positions could make many.
template <typename Key>
class TextCache {
public:
    using Text = std::shared_ptr<const std::string>;

    // Shared, so that reading a kept text copies none of it.
    template <typename Make>
    Text Get(const Key& key, Make make) {
        {
            std::lock_guard hold(lock_);
            if (const auto found = texts_.find(key); found != texts_.end()) return found->second;
        }
        Text text = std::make_shared<const std::string>(make());
        std::lock_guard hold(lock_);
        if (texts_.size() >= kMostTexts) texts_.clear();
        texts_.emplace(key, text);
        return text;
    }

private:
    static constexpr std::size_t kMostTexts = 256;
    std::mutex lock_;
    std::map<Key, Text> texts_;
};

// The descriptions from the message tables.
TextCache<DescriptionKey>& Descriptions() {
    static TextCache<DescriptionKey> cache;
    return cache;
}

// The executive's own failures, whose definitions the broker keeps, read
// with the same head (all but the stamp) every time. The key holds the
// definition, so that no other can come to its address while it is kept.
using HeadKey = std::tuple<std::shared_ptr<const ScpiErrorText::Definition>, DescriptionKey>;
TextCache<HeadKey>& Heads() {
    static TextCache<HeadKey> cache;
    return cache;
}

// "00" to "99", so that a field of the stamp is written two digits at a time.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline char* Pair(char* out, unsigned value) {
    std::memcpy(out, &kDigitPairs[2 * value], 2);
    return out + 2;
}

// `value` in decimal at `out`, with leading zeros to `width` digits (at
// most 4), as "%0<width>d" writes it; the end of what was written.
char* Padded(char* out, unsigned value, int width) {
    int count = 1;
    for (unsigned rest = value; rest >= 10; rest /= 10) ++count;
    count = std::max(count, width);
    for (int i = count - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
    return out + count;
}

// The longest stamp: every field of five digits.
constexpr std::size_t kLongestStamp = 6 * 6 + 5;

// "yyyy/mm/dd hh:mm:ss.mmm" at `out`; the end of what was written.
char* WriteStamp(char* out, const SYSTEMTIME& time) {
    if (time.wYear < 10000 && time.wMonth < 100 && time.wDay < 100 && time.wHour < 100 && time.wMinute < 100 &&
        time.wSecond < 100 && time.wMilliseconds < 1000) {
        // What every real time gives: each field of its own width, written
        // two digits at a time.
        Pair(out, time.wYear / 100u);
        Pair(out + 2, time.wYear % 100u);
        out[4] = '/';
        Pair(out + 5, time.wMonth);
        out[7] = '/';
        Pair(out + 8, time.wDay);
        out[10] = ' ';
        Pair(out + 11, time.wHour);
        out[13] = ':';
        Pair(out + 14, time.wMinute);
        out[16] = ':';
        Pair(out + 17, time.wSecond);
        out[19] = '.';
        out[20] = static_cast<char>('0' + time.wMilliseconds / 100u);
        return Pair(out + 21, time.wMilliseconds % 100u);
    }
    char* at = Padded(out, time.wYear, 4);
    const std::pair<char, WORD> rest[] = {{'/', time.wMonth}, {'/', time.wDay},    {' ', time.wHour},
                                          {':', time.wMinute}, {':', time.wSecond}};
    for (const auto& [separator, value] : rest) {
        *at++ = separator;
        at = Padded(at, value, 2);
    }
    *at++ = '.';
    return Padded(at, time.wMilliseconds, 3);
}

DescriptionKey DescriptionOf(const ScpiErrorText::Parts& parts) {
    DescriptionKey key{parts.hr, parts.executive, parts.insert_count, {}};
    std::copy_n(parts.inserts.begin(), std::min(parts.insert_count, ScpiErrorText::kMaxInserts),
                std::get<3>(key).begin());
    return key;
}

void DropLineEnds(std::string& text) {
    // The system's texts end in a line end, which inside a response would
    // end the response early.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

}  // namespace

void ScpiErrorText::Reset(Parts parts) {
    parts_ = std::move(parts);
    text_.clear();
    made_ = false;
}

void ScpiErrorText::ResetExecutive(HRESULT hr, const std::shared_ptr<const Definition>& definition,
                                   const DWORD_PTR* inserts, std::size_t insert_count, std::optional<Moment> time) {
    Parts& parts = parts_ ? *parts_ : parts_.emplace();
    parts.definition = definition;
    parts.description.reset();
    parts.executive = true;
    parts.hr = hr;
    parts.inserts.fill(0);
    std::copy_n(inserts, insert_count, parts.inserts.begin());
    parts.insert_count = insert_count;
    parts.time = time;
    text_.clear();
    made_ = false;
}

void ScpiErrorText::Clear() {
    parts_.reset();
    text_.clear();
    made_ = false;
}

char* ScpiErrorText::Stamp(char* out) const {
    const Parts& parts = *parts_;
    if (!parts.time) return out;
    if (const SYSTEMTIME* fields = std::get_if<SYSTEMTIME>(&*parts.time)) return WriteStamp(out, *fields);
    const FILETIME ticks = win::make_filetime(std::get<ULONGLONG>(*parts.time));
    SYSTEMTIME fields{};
    return FileTimeToSystemTime(&ticks, &fields) ? WriteStamp(out, fields) : out;
}

const std::string* ScpiErrorText::KeptHead(std::size_t stamp, std::shared_ptr<const std::string>& hold) const {
    const Parts& parts = *parts_;
    if (!parts.executive || !parts.definition || parts.description) return nullptr;
    const std::string* head = nullptr;
    if (parts.insert_count == 0) {
        const Definition& definition = *parts.definition;
        std::call_once(definition.head_made, [&] {
            definition.head = MakeHead();
            definition.head_hr = parts.hr;
        });
        if (definition.head_hr == parts.hr) head = &definition.head;
    }
    if (head == nullptr) {
        hold = Heads().Get(HeadKey{parts.definition, DescriptionOf(parts)}, [this] { return MakeHead(); });
        head = hold.get();
    }
    // A kept head serves only a text that needs no cut.
    return head->size() + stamp <= kLongestText ? head : nullptr;
}

const std::string& ScpiErrorText::str() const {
    if (made_ || !parts_) return text_;
    char stamp[kLongestStamp];
    const std::string_view time_stamp(stamp, Stamp(stamp) - stamp);
    std::shared_ptr<const std::string> hold;
    if (const std::string* head = KeptHead(time_stamp.size(), hold)) {
        text_.reserve(head->size() + time_stamp.size());
        text_.append(*head).append(time_stamp);
    } else {
        std::string own;
        std::shared_ptr<const std::string> kept;
        text_ = Compose(ScpiText(), Description(own, kept), Component(), time_stamp);
    }
    made_ = true;
    return text_;
}

std::unique_ptr<char[]> ScpiErrorText::Copy() const {
    if (!made_ && parts_) {
        char stamp[kLongestStamp];
        const std::size_t stamp_size = static_cast<std::size_t>(Stamp(stamp) - stamp);
        std::shared_ptr<const std::string> hold;
        if (const std::string* head = KeptHead(stamp_size, hold)) {
            auto copy = std::make_unique_for_overwrite<char[]>(head->size() + stamp_size + 1);
            char* end = std::copy(head->begin(), head->end(), copy.get());
            *std::copy_n(stamp, stamp_size, end) = '\0';
            return copy;
        }
    }
    const std::string& text = str();
    auto copy = std::make_unique_for_overwrite<char[]>(text.size() + 1);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy.get());
    return copy;
}

std::string ScpiErrorText::MakeHead() const {
    std::string own;
    std::shared_ptr<const std::string> kept;
    return Head(ScpiText(), Description(own, kept), Component(), 0);
}

std::string ScpiErrorText::ScpiText() const {
    const Definition* definition = parts_->definition.get();
    return definition ? Narrow(definition->scpi_text) : std::string(kDeviceSpecificError);
}

std::string ScpiErrorText::Component() const {
    const Definition* definition = parts_->definition.get();
    return definition ? Narrow(definition->component) : std::string();
}

std::string_view ScpiErrorText::Description(std::string& own, std::shared_ptr<const std::string>& kept) const {
    const Parts& parts = *parts_;
    if (parts.description) return own = Narrow(*parts.description);
    kept = Descriptions().Get(DescriptionOf(parts), [this] { return TableDescription(); });
    return *kept;
}

std::string ScpiErrorText::TableDescription() const {
    const Parts& parts = *parts_;
    if (parts.executive) {
        std::string text;
        const DWORD_PTR* inserts = parts.insert_count > 0 ? parts.inserts.data() : nullptr;
        // The description that RaiseComError's error object would carry,
        // made wide there and read back narrow.
        if (detail::MessageText(text, parts.hr, inserts)) return NarrowUtf8(text);
    }
    try {
        return StandardMessage(parts.hr);
    } catch (...) {
        QuorError::CentralLogWrite(1, kStandardMessageFailed);
        return {};
    }
}

std::string ScpiErrorText::StandardMessage(HRESULT hr) {
    // Both tables are read in UTF-16 and narrowed to the ANSI code page, the
    // code page of the rest of the entry.
    const DWORD id = static_cast<DWORD>(hr);
    auto message = quor::com::format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id);
    if (!message || message->empty())
        message = quor::com::format_message(FORMAT_MESSAGE_FROM_HMODULE, quor::com::this_module(), id);
    std::string narrow = message ? QuorError::ToAnsi(message->c_str()) : std::string();
    DropLineEnds(narrow);
    return narrow;
}

std::string ScpiErrorText::TimeStamp(const SYSTEMTIME& time) {
    char stamp[kLongestStamp];
    return std::string(stamp, WriteStamp(stamp, time));
}

}  // namespace quor::remote
