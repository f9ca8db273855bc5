// The parser thread: the executive's main loop over the channel's message
// units, and the resolution of each unit's header to its recipient and
// command.
#include <cstdint>
#include <limits>
#include <thread>

#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/exceptions.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "platform/com/activation.h"
#include "platform/com/com_error.h"
#include "platform/win/handle.h"
#include "platform/win/sync.h"
#include "platform/win/system_info.h"
#include "platform/win/thread.h"
#include "remote/exchange/kv4882_comm_exch.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_exec_ctrl.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/executive/parser.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {

namespace {

// The pause after every pass: it bounds the rate of units and is the poll
// period while the front unit is still incomplete.
constexpr DWORD kPassPause = 10;

void DeleteExecCtrl(CKvExecCtrl* control) { delete control; }

// A flag of the pass state, set by its owner under the pass lock, cleared
// (and told) when the owner's scope ends, however it ends.
class PassFlag {
public:
    PassFlag(std::mutex& lock, std::condition_variable& changed, bool& flag)
        : lock_(lock), changed_(changed), flag_(flag) {}
    ~PassFlag() {
        const std::lock_guard hold(lock_);
        flag_ = false;
        changed_.notify_all();
    }
    PassFlag(const PassFlag&) = delete;
    PassFlag& operator=(const PassFlag&) = delete;

private:
    std::mutex& lock_;
    std::condition_variable& changed_;
    bool& flag_;
};

// The command definition of `number`, in the form the unit asks for. A
// number the map does not hold is a fault of the tree files, raised with it.
HRESULT FindForm(CKvCommandMap& map, ULONG number, bool query, CKvCommandDef*& definition) {
    definition = map.FindCommand(static_cast<WORD>(number));
    if (!definition) RaiseComError(KV_E_COMMAND_NOT_IN_TREE, static_cast<LONG>(number));
    if (query && definition->form_query == KV_FORM_COMMAND_ONLY) return KV_E_NO_QUERY_FORM;
    if (!query && definition->form_query == KV_FORM_QUERY_ONLY) return KV_E_NO_COMMAND_FORM;
    return S_OK;
}

// The value of a suffix's leading digits; a value beyond 32 bits names no
// recipient (read with wrapping, it would name another one).
HRESULT SuffixRecipient(const std::string& suffix, LONG& recipient) {
    std::int64_t value = 0;
    for (char c : suffix) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<LONG>::max()) return KV_E_HEADER_SUFFIX_OUT_OF_RANGE;
    }
    recipient = static_cast<LONG>(value);
    return S_OK;
}

// The recipient named by the first numeric suffix of the header, which is
// then taken off its mnemonic; -1 (the platform) for a header without one.
HRESULT TakeRecipient(CKvQueuedMessage& unit, LONG& recipient) {
    unit.ResetHeaderPosition();
    LONG found = -1;
    while (CKvHeaderElement* element = unit.NextHeaderElement()) {
        if (element->suffix.empty()) continue;
        if (const HRESULT hr = SuffixRecipient(element->suffix, found); FAILED(hr)) return hr;
        element->suffix.clear();
        break;
    }
    unit.ResetHeaderPosition();
    recipient = found;
    return S_OK;
}

// The unit's header as it was written ("NOSUCH2:THING?"), for messages.
std::string HeaderText(const CKvQueuedMessage& unit) {
    const std::vector<BYTE>& raw = unit.GetRawBytes();
    auto at = raw.begin();
    while (at != raw.end() && IsWhiteSpaceChar(*at)) ++at;
    auto end = at;
    while (end != raw.end() && !IsWhiteSpaceChar(*end) && *end != ';' && *end != '\n') ++end;
    return std::string(at, end);
}

// A header that no command tree can know, for want of one: said so.
[[noreturn]] void RaiseNoTree(const CKvQueuedMessage& unit) {
    RaiseComError(KV_E_NO_COMMAND_TREE, HeaderText(unit).c_str());
}

// The exception being handled as a COM error: a COM error as it is, an
// error-library failure by its HRESULT, anything else as E_UNEXPECTED.
_com_error CurrentError() {
    try {
        throw;
    } catch (const _com_error& error) {
        return error;
    } catch (const QuorError::ECOMError& error) {
        return _com_error(error.GetHResult());
    } catch (...) {
    }
    try {
        return BuildComError(E_UNEXPECTED);
    } catch (...) {
        return _com_error(E_UNEXPECTED);  // not even an error object could be made
    }
}

}  // namespace

HRESULT CKvParser::Initialize(CKvResProvider* pResProv) {
    try {
        DBC_CHECK(pResProv != nullptr, E_POINTER);
        m_pResProv = pResProv;
        m_pComm = pResProv->GetComm();
        DBC_CHECK(m_pComm != nullptr, E_NOINTERFACE);
        m_pConfig = pResProv->GetConfig();
        DBC_CHECK(m_pConfig != nullptr, E_NOINTERFACE);
        m_pCTokensTable = std::make_unique<CTokensTable>();
        DBC_CHECK_HRESULT(m_pCTokensTable->Initialize());
        m_pExecCtrl = {new CKvExecCtrl, &DeleteExecCtrl};
        DBC_CHECK_HRESULT_TEXT(m_pExecCtrl->Initialize(pResProv, m_pCTokensTable.get()),
                               "m_pExecCtrl->Initialize( pResProv, m_pCTokensTable )");
        m_pMonitor.Attach(pResProv->GetMonitor());
        StartThread();
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "Error in parser initialization.", __FILE__, __LINE__,
                                static_cast<DWORD>(error.GetHResult()));
        return error.GetHResult();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void CKvParser::Uninitialize() {
    StopThread();
    if (m_pExecCtrl) m_pExecCtrl->Uninitialize();
}

void CKvParser::StartThread() {
    m_hStopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_hThread = CreateThread(nullptr, 0, &CKvParser::MessageParserThreadProc, this, 0, nullptr);
}

DWORD CKvParser::MessageParserThreadProc(void* parameter) {
    auto* parser = static_cast<CKvParser*>(parameter);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HANDLE handles[2] = {parser->m_hStopEvent, parser->m_pComm->GetInputEvent()};
    for (bool running = true; running;) {
        const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            running = false;
        } else if (woken == WAIT_OBJECT_0 + 1) {
            parser->HandleNextUnit();
        } else {
            running = false;  // a handle went away: nothing more can arrive
        }
        Sleep(kPassPause);
    }
    CoUninitialize();
    return 0;
}

bool CKvParser::BetweenUnits(std::chrono::milliseconds bound, const std::function<void()>& clear) {
    bool between = false;
    {
        std::unique_lock hold(pass_lock_);
        between = pass_changed_.wait_for(hold, bound, [this] { return !in_pass_; });
        held_between_ = true;
    }
    // The thread goes on however the clear ends.
    const PassFlag holding(pass_lock_, pass_changed_, held_between_);
    // Without the pass lock: the clear takes the message-exchange lock, which
    // a unit takes too.
    clear();
    return between;
}

void CKvParser::HandleNextUnit() {
    {
        std::unique_lock hold(pass_lock_);
        pass_changed_.wait(hold, [this] { return !held_between_; });
        in_pass_ = true;
    }
    const PassFlag passing(pass_lock_, pass_changed_, in_pass_);
    try {
        if (!m_pComm->GetNextMessage(m_pUnit)) return;
    } catch (const _com_error&) {
        // The unit left the queue; only its copy to the monitor failed.
        if (!m_pUnit) return;
    }
    // Looked at after the unit is taken: a unit taken after a clear never
    // continues the program message the clear ended. Only a clear is worth
    // the exchange.
    if (clear_requested_.load() && clear_requested_.exchange(false)) ResetProgramMessage();
    HandleUnit(*m_pUnit);
}

void CKvParser::QueueError(const _com_error& error) {
    if (CKv4882MsgExch* exchange = m_pResProv->GetMsgExch()) exchange->QueueError(error);
}

void CKvParser::QueueError(HRESULT hr) {
    if (CKv4882MsgExch* exchange = m_pResProv->GetMsgExch()) exchange->QueueError(hr);
}

void CKvParser::HandleUnit(CKvQueuedMessage& unit) {
    auto queue = [&](const auto& error) {
        m_bSkip = true;
        QueueError(error);
    };
    try {
        if (!m_bSkip) {
            CKvParsedCommand command;
            // A refusal of the parser is queued by its code, neither raised
            // nor built into an error object.
            if (const HRESULT parsed = ParseMessageUnit(unit, command); FAILED(parsed)) {
                queue(parsed);
            } else {
                if (!m_bNewMessage && command.IsQuery()) {
                    if (m_pExecCtrl->IsIndefiniteResponse()) RaiseComError(KV_E_QUERY_AFTER_INDEFINITE);
                    m_pExecCtrl->SeparateUnits();
                }
                ExecuteCommand(command);
                if (m_pExecCtrl->HasResponse()) m_bNewMessage = false;
            }
        }
    } catch (...) {
        queue(CurrentError());
    }
    if (!unit.IsEndOfMessage()) return;
    EndProgramMessage();
    // The program messages dropped under an overrun unit, each with its error.
    for (ULONG dropped = 1; dropped < unit.GetMessageCount(); ++dropped) QueueError(unit.GetErrorCode());
}

void CKvParser::EndProgramMessage() {
    try {
        m_pExecCtrl->EndResponse();
    } catch (...) {
        QueueError(CurrentError());
    }
    ResetProgramMessage();
}

void CKvParser::ResetProgramMessage() {
    m_pExecCtrl->SetIndefiniteResponse(false);
    m_pExecCtrl->SetHasResponse(false);
    m_lRecipient = 0;
    m_pPosition = nullptr;
    m_bNewMessage = true;
    m_bSkip = false;
}

HRESULT CKvParser::ParseMessageUnit(CKvQueuedMessage& unit, CKvParsedCommand& command) {
    command.SetEndOfMessage(unit.IsEndOfMessage());
    if (unit.GetFlags() & MU_ERROR) return unit.GetErrorCode();
    if (unit.GetFlags() & MU_COMMON) return ParseCommonHeader(unit, command);
    return ResolveProgramHeader(unit, command);
}

HRESULT CKvParser::ParseCommonHeader(CKvQueuedMessage& unit, CKvParsedCommand& command) {
    if (unit.GetHeaderCount() > 1) return KV_E_COMMON_HEADER_LEVELS;
    CKvCommandMap* map = m_pResProv->GetCommonCmdMap();
    if (!map) RaiseNoTree(unit);
    CKvMnemonicNode* position = nullptr;
    LONG suffixes[kSuffixSlots] = {};
    ULONG number = 0;
    if (const HRESULT hr = map->GetRoot()->ResolveHeader(unit, position, suffixes, number); FAILED(hr)) return hr;
    const bool query = (unit.GetFlags() & MU_QUERY) != 0;
    CKvCommandDef* definition = nullptr;
    if (const HRESULT hr = FindForm(*map, number, query, definition); FAILED(hr)) return hr;
    command.SetCommand(KV_CMD_COMMON, definition->type_disp, query ? definition->disp_query : definition->disp_cmd,
                       query, map, definition);
    return TryParseParameters(unit, map, definition, command, -1);
}

HRESULT CKvParser::ResolveProgramHeader(CKvQueuedMessage& unit, CKvParsedCommand& command) {
    const bool rooted = (unit.GetFlags() & MU_ROOTED) != 0;
    if (m_lRecipient == 0 || rooted) {
        if (const HRESULT hr = TakeRecipient(unit, m_lRecipient); FAILED(hr)) return hr;
    }
    CKvCommandMap* map =
        m_lRecipient == -1 ? m_pResProv->GetPlatformCmdMap() : m_pResProv->GetCommandMap(m_lRecipient);
    if (!map) RaiseNoTree(unit);
    if (!m_pPosition || rooted) {
        m_pPosition = map->GetRoot();
        m_pPosition->ResetMatched();
        std::fill(std::begin(m_suffixes), std::end(m_suffixes), 0);
    }
    command.SetRecipient(m_lRecipient);
    ULONG number = 0;
    if (const HRESULT hr = map->GetRoot()->ResolveHeader(unit, m_pPosition, m_suffixes, number); FAILED(hr))
        return hr;
    if (m_lRecipient != -1) {
        command.SetSuffixes(m_suffixes, kSuffixSlots);
        CComPtr<IDispatch> server;
        server.Attach(m_pResProv->GetServerDispatch(m_lRecipient));
        command.SetDispatch(server);
    }
    const bool query = (unit.GetFlags() & MU_QUERY) != 0;
    CKvCommandDef* definition = nullptr;
    if (const HRESULT hr = FindForm(*map, number, query, definition); FAILED(hr)) return hr;
    command.SetCommand(definition->type, definition->type_disp, query ? definition->disp_query : definition->disp_cmd,
                       query, map, definition);
    if (query) command.SetResponseFormat(definition->GetResponseFormat());
    return TryParseParameters(unit, map, definition, command, m_lRecipient);
}

void CKvParser::ExecuteCommand(CKvParsedCommand& command) {
    switch (command.GetCommandType()) {
        case KV_CMD_INSTRUMENT: return m_pExecCtrl->InvokeInstrumentCommand(command);
        case KV_CMD_STANDARD_INSTRUMENT: return m_pExecCtrl->ExecuteStandardCommand(command);
        case KV_CMD_INVOKE_LOCAL_PROPERTY: return m_pExecCtrl->ExecuteLocalProperty(command, true);
        case KV_CMD_LOCAL_PROPERTY: return m_pExecCtrl->ExecuteLocalProperty(command, false);
        case KV_CMD_PLATFORM: return m_pExecCtrl->ExecutePlatformCommand(command);
        case KV_CMD_COMMON: return m_pExecCtrl->ExecuteCommonCommand(command);
        default: RaiseComError(KV_E_UNKNOWN_COMMAND_TYPE);
    }
}

}  // namespace quor::remote
