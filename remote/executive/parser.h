#pragma once
// The executive's parser. This part of it converts the data elements of a
// message unit, whose header has been resolved to a command definition, into
// the arguments of the parsed command: each element by its parameter's
// IEEE 488.2 data type, numbers with unit suffixes into the parameter's unit,
// with the header's numeric suffixes in front.
//
// Every failure is raised as a COM error (RaiseComError), or given as its
// HRESULT on the path that raises nothing, and nothing of the unit is kept.
//
// The other part is the executive's main loop: a worker thread that takes
// the channel's message units one at a time, resolves each header to its
// recipient and command, and has the executive control execute it; every
// failure of a unit is queued as an error and the rest of its program
// message skipped (kv_parser_thread.cpp).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "outside/unit_converter/unit_converter.h"
#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"
#include "remote/exchange/message_queue.h"
#include "remote/parser/command_map.h"
#include "remote/parser/parsed_command.h"
#include "remote/parser/tokens_table.h"

namespace quor::remote {

class CKv4882CommExch;
class CKvExecCtrl;
class CKvResProvider;

// The byte classes of the data-element parsers.
constexpr bool IsDigitChar(BYTE b) { return b >= '0' && b <= '9'; }
constexpr bool IsLetterChar(BYTE b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
constexpr bool IsAlphaOrUnderscoreChar(BYTE b) { return IsLetterChar(b) || b == '_'; }
constexpr bool IsWhiteSpaceChar(BYTE b) { return b <= 32 && b != 10; }
constexpr bool IsNumberChar(BYTE b) { return IsDigitChar(b) || b == '+' || b == '-' || b == '.' || b == 'E' || b == 'e'; }
constexpr bool IsHexDigitChar(BYTE b) { return IsDigitChar(b) || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }
constexpr bool IsBinaryDigitChar(BYTE b) { return b == '0' || b == '1'; }
constexpr bool IsOctalDigitChar(BYTE b) { return b >= '0' && b <= '7'; }
constexpr bool IsExpressionChar(BYTE b) {
    return b > 31 && b != '#' && b != ';' && b != '"' && b != '\'' && b != '(' && b != ')';
}
constexpr bool IsIdentifierChar(BYTE b) { return IsLetterChar(b) || IsDigitChar(b) || b == '_'; }

// IEEE 488.2 data types of a parameter definition (`type4882`).
inline constexpr LONG kDataTypeCount = 15;

class CKvParser {
public:
    // Creates the outside unit converter; when that fails the numeric
    // parsers fail as soon as they need it.
    CKvParser();
    // With a converter of the caller's (none: no conversions).
    explicit CKvParser(IUnitConverter* converter);
    virtual ~CKvParser();
    CKvParser(const CKvParser&) = delete;
    CKvParser& operator=(const CKvParser&) = delete;

    // The token lists the parsers look words up in.
    void AdoptTokensTable(std::unique_ptr<CTokensTable> tokens) { m_pCTokensTable = std::move(tokens); }
    CTokensTable* GetTokensTable() const { return m_pCTokensTable.get(); }

    // Matches the unit's data elements to the definition's parameters and
    // adds them (after the suffix arguments) to `command`.
    void ParseParameters(CKvQueuedMessage& unit, CKvCommandMap* map, CKvCommandDef* definition,
                         CKvParsedCommand& command, LONG recipient);
    // The same, giving the parser's own refusals (a data element that does
    // not fit its parameter) as their HRESULT, whose text is made only when
    // the error is built; what fails beyond the parser (the unit converter, a
    // local property, an argument the command refuses) is still raised.
    HRESULT TryParseParameters(CKvQueuedMessage& unit, CKvCommandMap* map, CKvCommandDef* definition,
                               CKvParsedCommand& command, LONG recipient);
    // The non-zero suffix values of header levels 0 to the unit's header
    // level, as VT_I4 arguments, when the command carries suffixes.
    void AddSuffixParameters(CKvQueuedMessage& unit, CKvParsedCommand& command);

    // The parsers, one per data type: each fills `out` from the parse context
    // or gives the HRESULT of its refusal.
    HRESULT ParseBoolean(VARIANT* out);
    HRESULT ParseShort(VARIANT* out);
    HRESULT ParseCharacterData(VARIANT* out);
    HRESULT ParseInteger(VARIANT* out);
    HRESULT ParseDecimal(VARIANT* out);
    HRESULT ParseDecimalWithExponent(VARIANT* out);
    HRESULT ParseNonDecimal(VARIANT* out);
    HRESULT ParseBlock(VARIANT* out);
    HRESULT ParseText(VARIANT* out);
    HRESULT ParseExpression(VARIANT* out);
    HRESULT ParseString(VARIANT* out);

    // Takes the channel and the settings from the provider, creates the
    // token table and the executive control and starts the thread. An
    // error-library failure is logged and its HRESULT returned.
    HRESULT Initialize(CKvResProvider* pResProv);
    // Stops the thread, then uninitialises the executive control.
    void Uninitialize();
    void StartThread();
    // Waits for the pass in progress; nothing when no thread runs.
    void StopThread();
    static DWORD MessageParserThreadProc(void* parser);

    // A unit to its parsed command; the parser's refusals come back as their
    // HRESULT, other failures are raised.
    HRESULT ParseMessageUnit(CKvQueuedMessage& unit, CKvParsedCommand& command);
    HRESULT ParseCommonHeader(CKvQueuedMessage& unit, CKvParsedCommand& command);
    HRESULT ResolveProgramHeader(CKvQueuedMessage& unit, CKvParsedCommand& command);
    void ExecuteCommand(CKvParsedCommand& command);
    CKvExecCtrl* GetExecCtrl() const { return m_pExecCtrl.get(); }

    // What a pass of the thread does with one unit: parse, execute, queue
    // its failure, and at the end of its program message end the response.
    // Only the thread calls it while the thread runs.
    void HandleUnit(CKvQueuedMessage& unit);
    // A device clear: the thread forgets the program message it was in (its
    // recipient, header position, skip and response state) before the next
    // unit it takes. Any thread may call it.
    void RequestClear() { clear_requested_ = true; }
    // Runs `clear` between two units: waits at most `bound` for the unit
    // being executed, and the thread takes no unit until `clear` returns.
    // False when the unit went on past the bound (`clear` runs all the same).
    bool BetweenUnits(std::chrono::milliseconds bound, const std::function<void()>& clear);

private:
    // One pass of the thread: at most one unit.
    void HandleNextUnit();
    // Into the error queue, whatever happens on the way.
    void QueueError(const _com_error& error);
    // The parser's own refusal, by its code.
    void QueueError(HRESULT hr);
    void EndProgramMessage();
    // The state of a new program message.
    void ResetProgramMessage();
    using Parser = HRESULT (CKvParser::*)(VARIANT* out);

    // What the parsers read: the element (null: absent), its definition, the
    // command map, the parsed command and the recipient.
    struct Context {
        const CKvDataElement* element = nullptr;
        const CKvParamDef* param = nullptr;
        CKvCommandMap* map = nullptr;
        CKvParsedCommand* command = nullptr;
        LONG recipient = 0;
    };

    bool Absent() const { return m_context.element == nullptr || m_context.element->bytes.empty(); }
    const std::vector<BYTE>& Bytes() const { return m_context.element->bytes; }
    LONG ElementType() const { return m_context.element->type; }
    HRESULT ValueToken(std::size_t from, WORD& value) const;
    HRESULT ParseNumber(VARIANT* out, bool exponent);
    LONG DefaultUnit() const;
    LONG UnitIdOf(const std::string& suffix) const;

    Parser m_parsers[kDataTypeCount] = {};
    Context m_context;
    CComPtr<IUnknown> m_pConfig;
    CComPtr<IUnknown> m_pMonitor;
    CKvResProvider* m_pResProv = nullptr;
    CKv4882CommExch* m_pComm = nullptr;
    // Deleted by the function Initialize gives with it.
    std::unique_ptr<CKvExecCtrl, void (*)(CKvExecCtrl*)> m_pExecCtrl{nullptr, nullptr};
    // Per program message: 0 no recipient yet, -1 the platform map, else a
    // logical index; where the last header left the tree; whether no unit
    // answered yet; whether an error skips the rest.
    LONG m_lRecipient = 0;
    CKvMnemonicNode* m_pPosition = nullptr;
    bool m_bNewMessage = true;
    bool m_bSkip = false;
    std::atomic<bool> clear_requested_{false};
    // Whether the thread is in a pass (a unit taken and executed), and
    // whether a clear holds it between two, so that a clear falls between
    // units.
    std::mutex pass_lock_;
    std::condition_variable pass_changed_;
    bool in_pass_ = false;
    bool held_between_ = false;
    // The unit of the last pass, kept until the next unit is taken so that
    // the queue lexes into it again.
    std::unique_ptr<CKvQueuedMessage> m_pUnit;
    LONG m_suffixes[kSuffixSlots] = {};
    HANDLE m_hThread = nullptr;
    HANDLE m_hStopEvent = nullptr;
    CComPtr<IUnitConverter> m_pUnitConverter;
    std::unique_ptr<CTokensTable> m_pCTokensTable;
};

}  // namespace quor::remote
