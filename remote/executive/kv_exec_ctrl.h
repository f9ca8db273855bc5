#pragma once
// CKvExecCtrl: the executive control. It carries out one parsed command once
// the parser thread resolved its header, recipient and parameters, by the
// command's type:
//
//   0 instrument command        IDispatch::Invoke on the recipient's server
//   1 standard instrument cmd   the server's IKvRemoteServer / IKvScpiModel
//   2 invoke local property     E_NOTIMPL
//   3 local property            the unit commands
//   4 platform command          the executive's own commands
//   5 common command            *CLS, *ESE, *ESR?, *IDN?, *OPC, *RST, ...
//
// Every answer goes through the response formatter that this object owns.
// Failures leave as exceptions: _com_error (the executive's texts, or a
// server's error information), or QuorError::ECOMError from a contract check;
// the parser thread queues each as an error.
//
// Runs on the parser thread only. The server walks (*IDN?, *RST, *TST?) hold
// the executive lock for their whole run.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/com/ccomvariant.h"
#include "platform/com/com_ptr.h"
#include "platform/win/registry.h"
#include "platform/win/recursive_section.h"
#include "remote/parser/kv_response_formatter.h"
#include "remote/parser/parsed_command.h"

namespace quor::remote {

class CKvResProvider;
class CKv4882MsgExch;
class CTokensTable;

// The source given to a server failure that names none, so that the error
// definitions can tell instrument errors apart.
inline constexpr char16_t kInstrumentErrorSource[] = u"Quor.InstrumentXXXX";

// Where the identification's version comes from.
inline constexpr char kPlatformVersionKey[] = "SOFTWARE\\QUOR\\Platform\\1.0\\Installed Products\\YVS Manager";
inline constexpr char kPlatformVersionValue[] = "Version";

class CKvExecCtrl {
public:
    CKvExecCtrl();
    virtual ~CKvExecCtrl();
    CKvExecCtrl(const CKvExecCtrl&) = delete;
    CKvExecCtrl& operator=(const CKvExecCtrl&) = delete;

    // Takes the settings from the provider and creates the formatter over
    // the provider's channel. The formatter's result.
    HRESULT Initialize(CKvResProvider* provider, CTokensTable* tokens);
    void Uninitialize();

    // The formatter's operations that the parser thread and *RST use.
    void ResetResponse();
    void EndResponse();
    void SeparateUnits();
    bool IsIndefiniteResponse() const;
    void SetIndefiniteResponse(bool indefinite);
    bool HasResponse() const;
    void SetHasResponse(bool present);
    CKvResponseFormatter* GetFormatter() const { return m_pFormatter.get(); }

    void InvokeInstrumentCommand(CKvParsedCommand& command);
    void ExecuteLocalProperty(CKvParsedCommand& command, bool invoke);
    void ExecuteStandardCommand(CKvParsedCommand& command);
    void ExecuteCommonCommand(CKvParsedCommand& command);
    void ExecutePlatformCommand(CKvParsedCommand& command);
    // `kind` is the local property's root identifier, 1 to 8.
    void ExecuteUnitCommand(CKvParsedCommand& command, WORD kind);

    void Identify();
    void ResetServers();
    void TestServers();
    void ListServers(bool with_index);

private:
    CKvResponseFormatter& Formatter() const;
    CKv4882MsgExch& MsgExch() const;
    void Date(CKvParsedCommand& command);
    void Time(CKvParsedCommand& command);
    void PlatformOption(CKvParsedCommand& command, IUnknown* option);
    void ReadError();
    void DataFormat(CKvParsedCommand& command);
    void Rs232Lockout(CKvParsedCommand& command);

    const std::string& PlatformVersion();

    CComPtr<IUnknown> m_pConfig;
    std::unique_ptr<CKvResponseFormatter> m_pFormatter;
    // The platform's version as last read, in the ANSI code page of the
    // answer, and the registry's version it was read at: *IDN? reads the
    // registry again only after it has changed.
    std::string m_platformVersion;
    std::optional<quor::win::ChangeVersion> m_versionStamp;
    // *IDN?'s answer, kept so that its storage serves the next one.
    std::string m_identification;
    CKvResProvider* m_pResProv = nullptr;
    quor::win::RecursiveSection m_csExec;
};

// Parameter `index` of the unit (0 is the first), coerced to `vt`; raises the
// coercion's failure, and 0xC004006D when the command has no such parameter.
CComVariant CommandParameter(CKvParsedCommand& command, UINT index, VARTYPE vt);

}  // namespace quor::remote
