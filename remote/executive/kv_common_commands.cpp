// The IEEE 488.2 common commands and the standard instrument commands of the
// executive control, and the walks over the server entries they make.
#include <functional>
#include <string>
#include <string_view>

#include "ErrorHandling/Common/contract.h"
#include "outside/drummel/drummel_lib.h"
#include "outside/vesk/vesk.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/codepage.h"
#include "platform/com/com_error.h"
#include "platform/com/enumerator.h"
#include "platform/win/registry.h"
#include "remote/executive/executive_interfaces.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_exec_ctrl.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/executive/kv_servers.h"
#include "remote/executive/server_call.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {

namespace {

using DrummelLib::IKvRemoteServer;
using DrummelLib::IKvScpiModel;
using MorvaneLib::IKvServers;
using MorvaneLib::IKvServerSetup;

// The enumerator of a collection's _NewEnum, reset.
CComQIPtr<IEnumVARIANT> ResetEnumerator(IUnknown* items) {
    CComQIPtr<IEnumVARIANT> enumerator(items);
    DBC_CHECK_TEXT(enumerator != nullptr, E_POINTER, "pIEnum != NULL");
    DBC_CHECK_HRESULT_TEXT(enumerator->Reset(), "pIEnum->Reset()");
    return enumerator;
}

// Calls `visit` with the remote-server interface of each started entry that
// offers one, in collection order, until it answers false.
void ForEachRemoteServer(CKvResProvider& provider, const std::function<bool(IKvRemoteServer&)>& visit) {
    CComPtr<IKvServers> servers;
    servers.Attach(provider.GetServers());
    if (!servers) _com_issue_error(E_POINTER);
    LONG count = 0;
    Check(servers->get_Count(&count), servers.p);
    if (count <= 0) return;
    CComPtr<IUnknown> items;
    Check(servers->get__NewEnum(&items), servers.p);
    CComQIPtr<IEnumVARIANT> enumerator = ResetEnumerator(items);
    CComVariant item;
    while (enumerator->Next(1, &item, nullptr) == S_OK) {
        DBC_CHECK_TEXT(item.punkVal != nullptr, E_POINTER, "varItem.punkVal");
        CComQIPtr<IKvServerSetup> setup(item.punkVal);
        item.Clear();
        DBC_CHECK_TEXT(setup != nullptr, E_NOINTERFACE, "pIServerSetup != NULL");
        // An entry whose server is not started has no dispatch object: skipped.
        CComQIPtr<IKvRemoteServer> remote(StartedDispatch(setup));
        if (remote && !visit(*remote)) return;
    }
}

// The identification's maker and model by unit type; other units are skipped
// (empty). Their lengths are known here, so a message measures no text.
std::string_view IdentificationPrefix(LONG unit_type) {
    switch (unit_type) {
        case 0: return "Quor Engineering,YVS-81P,";
        case 3: return "Quor Engineering,YVS-85P,";
        case 4: return "Quor Engineering,0,";
        case 6:
        case 7: return "Quor Engineering,VKT-70,";
        default: return {};
    }
}

// Appends `text` in the ANSI code page, as a response carries it: one
// byte a unit there, ASCII as it stands (a serial number mostly is).
void AppendAnsi(std::string& out, std::u16string_view text) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    char* to = out.data() + at;
    std::size_t ascii = 0;
    for (; ascii < text.size() && text[ascii] < 0x80; ++ascii) to[ascii] = static_cast<char>(text[ascii]);
    const auto rest = static_cast<int>(text.size() - ascii);
    if (rest > 0) WideCharToMultiByte(CP_ACP, 0, text.data() + ascii, rest, to + ascii, rest, nullptr, nullptr);
}

std::string Ansi(std::u16string_view text) {
    std::string out;
    AppendAnsi(out, text);
    return out;
}

// The platform's installed version, "0" when it cannot be read. Read once
// and again only after the registry changed: kept out of the message path.
[[gnu::cold]] std::string ReadPlatformVersion() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPlatformVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "0";
    char text[256] = {};
    DWORD size = 255;
    DWORD type = 0;
    const LONG result =
        RegQueryValueExA(key, kPlatformVersionValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return "0";
    return Ansi(quor::com::to_utf16(std::string_view(text, strnlen(text, size))));
}

// Parameter 0 of *ESE / *SRE: a byte, or 0xC0041010. Read at its full
// width, so that a value beyond 16 bits is out of range too rather than an
// overflow of the conversion.
BYTE RegisterValue(CKvParsedCommand& command) {
    const LONG value = CommandParameter(command, 0, VT_I4).lVal;
    if (value < 0 || value > 255) RaiseComError(KV_E_PARAMETER_OUT_OF_RANGE);
    return static_cast<BYTE>(value);
}

// One register of a status model: its read and, for the settable ones, its write.
struct ScpiRegister {
    DISPID number;
    HRESULT (IKvScpiModel::*get)(SHORT*);
    HRESULT (IKvScpiModel::*put)(SHORT);
};

constexpr ScpiRegister kScpiRegisters[] = {
    {203, &IKvScpiModel::get_Condition1, nullptr},
    {204, &IKvScpiModel::ReadEvent1, nullptr},
    {205, &IKvScpiModel::get_Enable1, &IKvScpiModel::put_Enable1},
    {206, &IKvScpiModel::get_PositiveTransition1, &IKvScpiModel::put_PositiveTransition1},
    {207, &IKvScpiModel::get_NegativeTransition1, &IKvScpiModel::put_NegativeTransition1},
    {208, &IKvScpiModel::get_Condition2, nullptr},
    {209, &IKvScpiModel::ReadEvent2, nullptr},
    {210, &IKvScpiModel::get_Enable2, &IKvScpiModel::put_Enable2},
    {211, &IKvScpiModel::get_PositiveTransition2, &IKvScpiModel::put_PositiveTransition2},
    {212, &IKvScpiModel::get_NegativeTransition2, &IKvScpiModel::put_NegativeTransition2},
};

const ScpiRegister* FindScpiRegister(DISPID number) {
    for (const ScpiRegister& r : kScpiRegisters)
        if (r.number == number) return &r;
    return nullptr;
}

}  // namespace

void CKvExecCtrl::ExecuteCommonCommand(CKvParsedCommand& command) {
    CKvResponseFormatter& out = Formatter();
    const bool query = command.IsQuery();
    switch (command.GetDispId()) {
        case 100: return MsgExch().ClearStatus();
        case 101:
            if (query) return out.AddRadixInteger(MsgExch().GetEventStatusEnable());
            return MsgExch().SetEventStatusEnable(RegisterValue(command));
        case 102: return out.AddRadixInteger(MsgExch().ReadEventStatus());
        case 103: return Identify();
        case 104:
            if (query) return out.AddLong(1);
            return MsgExch().OperationComplete();
        case 105:
            ResetResponse();
            return ResetServers();
        case 106:
            if (query) return out.AddRadixInteger(MsgExch().GetServiceRequestEnable());
            return MsgExch().SetServiceRequestEnable(RegisterValue(command));
        case 107: return out.AddRadixInteger(MsgExch().GetStatusByte());
        case 108:
        case 110:
        case 111: return;
        case 109: return TestServers();
        default: RaiseComError(KV_E_DISPATCH_ID_NOT_FOUND);
    }
}

const std::string& CKvExecCtrl::PlatformVersion() {
    // The version is taken before the read: a change during the read is
    // read again next time; no file is looked at while it stays the same.
    std::optional<quor::win::ChangeVersion> version = quor::win::registry_version();
    if (!version || !m_versionStamp || *version != *m_versionStamp) {
        m_platformVersion = ReadPlatformVersion();
        m_versionStamp = version;
    }
    return m_platformVersion;
}

// Built in the response's code page: every character there is one byte, so
// the parts convert as the whole would.
void CKvExecCtrl::Identify() {
    std::lock_guard hold(m_csExec);
    IBasicPlatform* platform = m_pResProv ? m_pResProv->GetPlatform() : nullptr;
    CComPtr<IBasicPlatform> held(platform);
    if (!held) _com_issue_error(E_POINTER);
    CComPtr<IUnitCollection> units;
    Check(held->get_Units(&units), held.p);
    if (!units) _com_issue_error(E_POINTER);
    CComPtr<IUnknown> items;
    Check(units->get__NewEnum(&items), units.p);
    CComQIPtr<IEnumVARIANT> enumerator = ResetEnumerator(items);
    // Built in a buffer kept between calls, each serial number converted
    // into it: an identification allocates no text of its own.
    std::string& answer = m_identification;
    answer.clear();
    bool serial_is_zero = true;
    CComVariant item;
    while (serial_is_zero && enumerator->Next(1, &item, nullptr) == S_OK) {
        DBC_CHECK_TEXT(item.punkVal != nullptr, E_POINTER, "varItem.punkVal");
        CComQIPtr<IUnitEx> unit(item.punkVal);
        item.Clear();
        DBC_CHECK_TEXT(unit != nullptr, E_NOINTERFACE, "pIUnitEx != NULL");
        CindralLib::EUnitType type{};
        Check(unit->get_UnitType(&type), unit.p);
        const std::string_view prefix = IdentificationPrefix(static_cast<LONG>(type));
        if (prefix.empty()) continue;
        CComBSTR number;
        Check(unit->get_SerialNumber(&number), unit.p);
        answer.clear();
        const std::size_t serial_at = answer.append(prefix).size();
        AppendAnsi(answer, std::u16string_view(number.m_str ? number.m_str : u"", number.Length()));
        serial_is_zero = answer.size() == serial_at + 1 && answer.back() == '0';
    }
    answer.append(",").append(PlatformVersion());
    Formatter().AddIndefiniteText(std::string_view(answer));
}

void CKvExecCtrl::ResetServers() {
    std::lock_guard hold(m_csExec);
    DBC_CHECK(m_pResProv != nullptr, E_POINTER);
    m_pResProv->ResetLocalProperties();
    ForEachRemoteServer(*m_pResProv, [](IKvRemoteServer& server) {
        Check(server.Reset(), &server);
        return true;
    });
}

void CKvExecCtrl::TestServers() {
    std::lock_guard hold(m_csExec);
    DBC_CHECK(m_pResProv != nullptr, E_POINTER);
    LONG result = 0;
    ForEachRemoteServer(*m_pResProv, [&result](IKvRemoteServer& server) {
        CComBSTR text;
        // A server's own failure counts as a failed self-test, not as an error.
        if (FAILED(server.SelfTest(&text)) || text.m_str != nullptr) result = 1;
        return result == 0;
    });
    Formatter().AddLong(result);
}

void CKvExecCtrl::ExecuteStandardCommand(CKvParsedCommand& command) {
    CComQIPtr<IKvRemoteServer> remote(command.GetDispatch());
    CComQIPtr<IKvScpiModel> model(command.GetDispatch());
    CKvResponseFormatter& out = Formatter();
    const DISPID number = command.GetDispId();
    auto text_answer = [&](HRESULT (IKvRemoteServer::*get)(BSTR*)) {
        CComBSTR text;
        Check((Require(remote).*get)(&text), remote.p);
        out.AddIndefiniteText(text.m_str);
    };
    switch (number) {
        case 200: return text_answer(&IKvRemoteServer::get_Identification);
        case 201: return text_answer(&IKvRemoteServer::get_Options);
        case 202: {
            CComBSTR discarded;
            Check(Require(remote).SelfTest(&discarded), remote.p);
            return out.AddLong(0);
        }
        case 213: return Check(Require(model).ClearEnables(), model.p);
        default: break;
    }
    const ScpiRegister* r = FindScpiRegister(number);
    if (!r) RaiseComError(KV_E_DISPATCH_ID_NOT_FOUND);
    if (r->put && !command.IsQuery()) {
        const SHORT value = CommandParameter(command, 0, VT_I2).iVal;
        return Check((Require(model).*(r->put))(value), model.p);
    }
    SHORT value = 0;
    Check((Require(model).*(r->get))(&value), model.p);
    out.AddLong(value);
}

}  // namespace quor::remote
