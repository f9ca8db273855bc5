#pragma once
// The XML text form of database objects, in which the test configuration is
// saved, restored and reported. Every name, the states and the identifiers'
// attributes are kept.
//
// Writing puts compact text straight into the caller's buffer: no
// declaration, no whitespace, so one object is one line of a log. Narrow
// texts (Windows-1252) are written as UTF-8 and escaped; control characters
// XML cannot carry become '?'. A piece of text that does not fit fails with
// "No enough room in buffer!" and nothing is written at or past the buffer's
// last byte; while room is left the text is followed by a NUL.
//
// Reading parses the buffer up to its first NUL (at most the capacity) at the
// first read, as a sequence of top elements. A cut or ill-formed text keeps
// the top elements complete before the fault and traces the reason. A value
// whose element is missing, or whose text does not convert or overflows its
// type, leaves the target unchanged.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <pugixml.hpp>

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/database/xml_text.h"
#include "platform/text/ascii.h"
#include "platform/xml/element_index.h"

class DbTextStream : public DbStreamForm<DbTextStream> {
public:
    DbTextStream(void* buffer, std::uint32_t capacity);
    ~DbTextStream() override;

    std::uint32_t GetSize() const override { return GetPosition(); }
    void WriteAttribute(std::string_view name, std::string_view value) override;
    void BeginTag(std::string_view name) override;
    void EndTag(std::string_view name) override;
    void BeginTag(const DbDataIdentifier& identifier) override { BeginTag(identifier.GetName()); }
    void BeginObject(const DbIdentifier& identifier) override { identifier.Serialize(*this); }
    void EndTag(const DbDataIdentifier& identifier) override { EndTag(identifier.GetName()); }
    void EndObject(const DbIdentifier& identifier) override { EndTag(identifier.GetName()); }

    // Reads the name and attributes of the element after the one found last
    // (or of the first one) without moving there.
    bool ReadObjectIdentifier(DbIdentifier& identifier) override;
    // Entering answers false whether or not the element was there; inside a
    // missing element nothing is found, and its end leads back to where it
    // was looked for.
    bool ReadBeginTag(std::string_view name) override { return Enter(name); }
    bool ReadEndTag(std::string_view) override { return Leave(); }
    bool ReadBeginTag(const DbDataIdentifier& identifier) override { return Enter(identifier.GetName()); }
    bool ReadBeginObject(const DbIdentifier& identifier) override { return Enter(identifier.GetName()); }
    bool ReadEndTag(const DbDataIdentifier&) override { return Leave(); }
    bool ReadEndObject(const DbIdentifier&) override { return Leave(); }

    // False, and `count` unchanged, when the count is missing, is not a
    // number, or is above the `item` elements of the current element (traced):
    // a list holds at most what the text gives.
    bool ReadRecordCount(std::string_view tag, std::string_view item, std::uint32_t bytes_each,
                         std::uint32_t& count) override;

    // The element is looked for as a read does, its text left unread.
    void SkipInfo(std::string_view tag) override { Find(tag); }

    // True when nothing follows the element found last at this level.
    bool IsAtEnd();

    // Reads from `document`, a parse of the buffer's text that its caller
    // made already, in place of the first read's own (ignored once reading
    // began); `index`, when given, is that document's, built already.
    void UseParsed(std::unique_ptr<pugi::xml_document> document);
    void UseParsed(std::unique_ptr<pugi::xml_document> document, quor::xml::ElementIndex index);

private:
    friend class DbStreamForm<DbTextStream>;

    template <class T>
    void Write(std::string_view tag, DbStreamIn<T> value) {
        if constexpr (std::is_same_v<T, DataContainer>) {
            value.Serialize(*this);
        } else if constexpr (std::is_same_v<T, std::string>) {
            BeginTag(tag);
            if (!value.empty()) CloseStartTag(), Put(value, quor::transport::xml_text::kText);
            EndTag(tag);
        } else {
            PutNumberElement(tag, value);
        }
    }
    template <class T>
    void WriteInfo(std::string_view tag, DbStreamIn<T> value) {
        Write<T>(tag, value);
    }

    template <class T>
    bool Read(std::string_view tag, T& value) {
        if constexpr (std::is_same_v<T, DataContainer>) {
            value.Deserialize(*this);
            return true;
        } else {
            const At element = Find(tag);
            if (element == kNone) return false;
            Convert(index_[element].Text(), value);
            return true;
        }
    }
    template <class T>
    bool ReadInfo(std::string_view tag, T& value) {
        return Read<T>(tag, value);
    }

    // Writing.
    void CloseStartTag();
    void Put(std::string_view text, quor::transport::xml_text::Place place);
    void PutMarkup(std::string_view markup);
    void Terminate();
    template <class T>
    void PutNumber(T value);
    // The whole element of a number, "<tag>number</tag>".
    template <class T>
    void PutNumberElement(std::string_view tag, T value);

    // Reading.
    using At = quor::xml::ElementIndex::At;
    static constexpr At kNone = quor::xml::ElementIndex::kNone;
    void Parse();
    void Begin();
    // The element after `after` at the current level; with kNone, the first.
    At Next(At after) const { return after == kNone ? index_[current_].first : index_[after].next; }
    // Reads mostly come in the order the text was written, so the element
    // after the one found last (or the first) is looked at first, here, and
    // a plain name is compared as it stands; the rest is searched.
    At Find(std::string_view name) {
        if (document_ && !missing_depth_ && current_ != kNone)
            if (const At next = Next(cursor_); next != kNone && IsNamedPlainly(index_[next], name))
                return cursor_ = next;
        return Search(name);
    }
    At Search(std::string_view name);
    // Whether an element's name is `name` spelled as itself, which only a
    // name of printable ASCII is: told eight bytes at a time, the last block
    // overlapping the one before, as the bytes compare.
    static bool IsNamedPlainly(const quor::xml::ElementIndex::Element& element, std::string_view name) {
        const std::uint32_t length = element.length;
        if (length != name.size()) return false;
        if (length < 8) {
            for (std::uint32_t at = 0; at < length; ++at)
                if (name[at] < 0x20 || element.name[at] != name[at]) return false;  // signed: ASCII only
            return true;
        }
        std::uint64_t differ = 0, unprintable = 0;
        for (std::uint32_t at = 0;; at = std::min(at + 8, length - 8)) {
            const std::uint64_t ours = quor::text::block_at(name.data() + at);
            differ |= ours ^ quor::text::block_at(element.name + at);
            unprintable |= quor::text::unprintable_bits(ours);
            if (at == length - 8) break;
        }
        return (differ | unprintable) == 0;
    }
    bool Enter(std::string_view name);
    bool Leave();
    static void Convert(const char* text, std::string& value);
    static void Convert(const char* text, bool& value);
    static void Convert(const char* text, double& value);
    static void Convert(const char* text, float& value);
    template <class T>
        requires std::is_integral_v<T>
    static void Convert(const char* text, T& value);

    bool start_tag_open_ = false;
    std::unique_ptr<pugi::xml_document> document_;  // parsed at the first read
    quor::xml::ElementIndex index_;                 // its elements; entry 0 the document
    At current_ = kNone;                            // whose children reads look at
    At cursor_ = kNone;                             // the child found last
    std::uint32_t missing_depth_ = 0;               // levels entered below a missing element
};
