#pragma once
// ScpiErrorText: the text of one error-queue entry, kept as what it is made
// of until it is first read. Making the text (looking a message up,
// converting it to the ANSI code page, writing the time stamp) costs more
// than the rest of a failure together, and most queued errors are read
// seldom or never, so it is made once, when SYST:ERR? or the monitor wants
// it. Read, it is
//
//     <SCPI text>;<description> (<component>);<yyyy/mm/dd hh:mm:ss.mmm>
//
// in the ANSI code page, cut to 251 characters: the description first,
// ending in "...", then the component, then the SCPI text.
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/com/ccombstr.h"
#include "platform/win/wintypes.h"

namespace quor::remote {

class ScpiErrorText {
public:
    // The most integer inserts an executive message keeps.
    static constexpr std::size_t kMaxInserts = 4;

    // The moment of a failure: the machine's local time in FILETIME units
    // as the clock read it, split into its fields only when the text is
    // made, or the fields themselves.
    using Moment = std::variant<ULONGLONG, SYSTEMTIME>;

    // What the error definitions said of a failure. Absent texts read as
    // empty.
    struct Definition {
        CComBSTR scpi_text;
        CComBSTR component;
        // The broker keeps one definition for each of the executive's own
        // failures: the head of that failure without inserts (all but the
        // stamp) is made at its first read and kept with it, for the
        // failure it was made for.
        mutable std::once_flag head_made;
        mutable HRESULT head_hr = S_OK;
        mutable std::string head;
    };

    // What the text is made of.
    struct Parts {
        // None when no error definitions were asked: the SCPI text is then
        // "Device-specific error" and the component empty. Shared, since the
        // definitions give the same answer to the same question.
        std::shared_ptr<const Definition> definition;
        // The error information's own description; when it has none, the
        // description is the message of `hr`: the executive's message with
        // its inserts when `executive` is set (as RaiseComError writes it),
        // else the standard message (the system's, then the executive's,
        // without inserts).
        std::optional<CComBSTR> description;
        bool executive = false;
        HRESULT hr = S_OK;
        std::array<DWORD_PTR, kMaxInserts> inserts{};
        std::size_t insert_count = 0;
        // The moment of the failure; none gives an empty time stamp.
        std::optional<Moment> time;
    };

    ScpiErrorText() = default;
    explicit ScpiErrorText(Parts parts) : parts_(std::move(parts)) {}

    // Takes new parts; the room of the text made before is kept for the
    // next one, since a queue's entries are reused.
    void Reset(Parts parts);
    // Takes the parts of the executive's own failure `hr` (a definition,
    // up to kMaxInserts inserts, the moment) into the parts already held:
    // the definition they hold already, as a queue's reused entry mostly
    // does, is kept without touching its count.
    void ResetExecutive(HRESULT hr, const std::shared_ptr<const Definition>& definition, const DWORD_PTR* inserts,
                        std::size_t insert_count, std::optional<Moment> time);
    // No parts: the text reads as empty; the room is kept.
    void Clear();

    // The text, made on the first call.
    const std::string& str() const;
    bool empty() const { return str().empty(); }
    // The text in a new array, NUL-terminated, for a reader that takes it
    // over: written straight into it when the text was not made before.
    std::unique_ptr<char[]> Copy() const;

    // The standard message of `hr`: the system's message, else the one in
    // the executive's own table, without inserts (a message that needs them
    // gives none) and without its line end; empty when neither has one.
    static std::string StandardMessage(HRESULT hr);
    // "yyyy/mm/dd hh:mm:ss.mmm".
    static std::string TimeStamp(const SYSTEMTIME& time);

private:
    // The description: the error information's own, made into `own`, else
    // the one made from the message tables once per failure and insert set,
    // held by `kept`.
    std::string_view Description(std::string& own, std::shared_ptr<const std::string>& kept) const;
    std::string TableDescription() const;
    // The SCPI text and the component in the ANSI code page.
    std::string ScpiText() const;
    std::string Component() const;
    // All but the stamp, uncut.
    std::string MakeHead() const;
    // The kept head of an executive failure whose text needs no cut with
    // `stamp` more characters, or null; `hold` keeps it.
    const std::string* KeptHead(std::size_t stamp, std::shared_ptr<const std::string>& hold) const;
    // The stamp of the parts at `out`; the end of what was written.
    char* Stamp(char* out) const;

    std::optional<Parts> parts_;
    mutable std::string text_;
    mutable bool made_ = false;
};

}  // namespace quor::remote
