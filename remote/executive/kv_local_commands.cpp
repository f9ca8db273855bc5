// The executive's own commands: the platform commands (date, time, server
// lists, error read-out, the platform's option, radix and data format,
// RS-232 lockout) and the unit selections of the local properties.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ErrorHandling/Common/contract.h"
#include "outside/unit_converter/unit_converter.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "remote/parser/command_tree_setup.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/com_error.h"
#include "platform/com/enumerator.h"
#include "platform/win/clock.h"
#include "remote/exchange/kv4882_comm_exch.h"
#include "remote/executive/executive_interfaces.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_exec_ctrl.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/executive/server_call.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/command_map.h"
#include "remote/parser/executive_messages.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote {

namespace {

using MorvaneLib::IKvServerEx;
using MorvaneLib::IKvServers;

// AnsweredUnitName replaces this character before the name is narrowed. In UTF-8 it would take two
// bytes, and toupper, which works byte by byte, could not turn it into "U".
constexpr char16_t kMicroSign = u'\u00B5';

// Three fields of the date or the time, each checked against its range in
// order; the first outside raises 0xC0041010 before anything is changed.
struct FieldRange {
    // Both bounds are inclusive, so {1, 12} admits the months 1 and 12.
    SHORT low;
    SHORT high;
};

// Reads parameters 0 to 2. A missing one raises 0xC004006D from CommandParameter, and parameters
// beyond the third are not looked at. The fields come back in the order sent, so for the date
// 2024,2,30 the result is {2024, 2, 30}: the ranges are checked field by field and do not know the
// length of a month.
std::vector<WORD> CheckedFields(CKvParsedCommand& command, const FieldRange (&ranges)[3]) {
    std::vector<WORD> fields;
    for (UINT i = 0; i < 3; ++i) {
        const SHORT value = CommandParameter(command, i, VT_I2).iVal;
        if (value < ranges[i].low || value > ranges[i].high) RaiseComError(KV_E_PARAMETER_OUT_OF_RANGE);
        // The cast to WORD keeps the value because the low bounds passed by Date and Time are 0 or
        // 1, so a negative value has already been refused. A range with a negative low bound would
        // wrap here.
        fields.push_back(static_cast<WORD>(value));
    }
    return fields;
}

// The date's or the time's fields as integers separated by ",".
void AnswerFields(CKvResponseFormatter& out, std::initializer_list<WORD> fields) {
    // The separator goes before a field rather than after it, so the answer does not end in one:
    // 14, 5 and 9 come out as three integers with two separators between them.
    bool first = true;
    for (WORD field : fields) {
        if (!first) out.AddDataSeparator();
        out.AddLong(field);
        first = false;
    }
}

// Catches what the range checks let through. 30 February passes {1, 31} but is no calendar date,
// so SetLocalTime refuses it and the controller gets KV_E_CANNOT_CHANGE_TIME, as it does when the
// process lacks the right to set the clock.
void ApplyLocalTime(const SYSTEMTIME& time) {
    if (!SetLocalTime(&time)) RaiseComError(KV_E_CANNOT_CHANGE_TIME);
}

// The unit identifiers a unit kind accepts (kinds 1 to 8).
std::vector<LONG> AcceptedUnits(WORD kind) {
    // ExecuteUnitCommand compares the converter's identifier with this list, so a unit that the
    // converter knows but that belongs to another kind is refused. An unknown kind gets an empty
    // list, which refuses every unit.
    switch (kind) {
        case 1: return {120000, 140000, 220000, 220003};
        case 2: return {30000};
        case 3: return {40000, 100000, 110000};
        case 4: return {20000, 160000, 170000};
        case 5: return {0, 150000};
        case 6: return {130001, 210000, 210002};
        case 7: {
            // The list is built from two offset series. The first gives 240000 to 240024 and
            // includes offset 0; the second starts at offset 1, so 241001 is accepted and 241000
            // is not. With 230000 that makes 22 identifiers.
            std::vector<LONG> units = {230000};
            for (LONG n : {0, 1, 2, 3, 6, 9, 12, 15, 18, 21, 24}) units.push_back(240000 + n);
            for (LONG n : {1, 2, 3, 6, 9, 12, 15, 18, 21, 24}) units.push_back(241000 + n);
            return units;
        }
        case 8: return {250000, 260000};
        default: return {};
    }
}

// Kind 1 is the one kind whose change also rewrites another property: ExecuteUnitCommand then
// stores the matching ratio unit under property 6. Both values that RatioUnitFor can give, 210000
// and 130001, are in the list that AcceptedUnits holds for kind 6.
constexpr WORD kPowerKind = 1;
constexpr WORD kRatioProperty = 6;

// The ratio unit that goes with a power unit.
LONG RatioUnitFor(LONG power_unit) { return power_unit == 120000 ? 210000 : 130001; }

// The converter of one unit command. Without the interface the first call
// fails as a call through a null pointer.
CComPtr<IUnitConverter> CreateUnitConverter() {
    CComPtr<IUnitConverter> converter;
    const HRESULT hr = converter.CoCreateInstance(UnitConverter::clsid, nullptr, CLSCTX_ALL);
    // E_NOINTERFACE is let through with a null converter, which the caller has to pass through
    // Require before use. Other failures are raised here with their own code.
    if (FAILED(hr) && hr != E_NOINTERFACE) RaiseComError(hr);
    return converter;
}

// The converter's name as the controller reads it: upper case, micro as "U".
std::string AnsweredUnitName(std::u16string name) {
    // Lower case "u" is enough, as the loop below raises it: "µV" becomes "uV" and then "UV".
    std::replace(name.begin(), name.end(), kMicroSign, u'u');
    std::string narrow = quor::com::to_utf8(name);
    // The cast to unsigned char is needed because toupper is undefined for a negative value, which
    // a byte above 127 has where char is signed.
    for (char& c : narrow) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return narrow;
}

// Stores the value as a VT_I4 variant, the type to which the query branch of ExecuteUnitCommand
// coerces what it reads back.
void SetLongProperty(CKvLocalPropertyMap& properties, WORD id, LONG value) {
    CComVariant held(value);
    properties.SetValue(id, &held);
}

}  // namespace

void CKvExecCtrl::ExecutePlatformCommand(CKvParsedCommand& command) {
    // The option is fetched and checked before the number is looked at, so without it even a
    // command that does not use it, such as the date, fails with E_POINTER.
    CComQIPtr<IPlatformOption> option(m_pResProv ? m_pResProv->GetPlatform() : nullptr);
    DBC_CHECK_TEXT(option != nullptr, E_POINTER, "pPlate != NULL");
    const DISPID number = command.GetDispId();
    // Numbers 100 to 103 and 116 to 124 are accepted here. Of these, 101 lists the server names
    // and 102 the names with their indexes; the others return with no answer and no error, unlike
    // an unknown number, which raises KV_E_DISPATCH_ID_NOT_FOUND below.
    if ((number >= 100 && number <= 103) || (number >= 116 && number <= 124)) {
        if (number == 101 || number == 102) ListServers(number == 102);
        return;
    }
    switch (number) {
        case 111: return Date(command);
        case 112: return Time(command);
        case 113: return PlatformOption(command, option);
        case 114: return ReadError();
        case 115: return Formatter().AddLong(0);
        case 125:
            if (command.IsQuery()) return Formatter().AddRadixName(command);
            if (FAILED(Formatter().SetRadix(CommandParameter(command, 0, VT_I2).iVal)))
                RaiseComError(KV_E_ILLEGAL_PARAMETER_VALUE);
            return;
        case 126: return DataFormat(command);
        case quor::remote::kRs232LockoutDispatch: return Rs232Lockout(command);
        default: RaiseComError(KV_E_DISPATCH_ID_NOT_FOUND);
    }
}

void CKvExecCtrl::Date(CKvParsedCommand& command) {
    SYSTEMTIME now{};
    // Read for the setting as well as for the query: SetLocalTime takes a whole SYSTEMTIME, so the
    // time of day has to be carried over from the present one. The stale day of the week does no
    // harm, as SetLocalTime ignores that field.
    GetLocalTime(&now);
    if (command.IsQuery()) return AnswerFields(Formatter(), {now.wYear, now.wMonth, now.wDay});
    const std::vector<WORD> date = CheckedFields(command, {{0, 9999}, {1, 12}, {1, 31}});
    now.wYear = date[0];
    now.wMonth = date[1];
    now.wDay = date[2];
    ApplyLocalTime(now);
}

void CKvExecCtrl::Time(CKvParsedCommand& command) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (command.IsQuery()) return AnswerFields(Formatter(), {now.wHour, now.wMinute, now.wSecond});
    const std::vector<WORD> time = CheckedFields(command, {{0, 23}, {0, 59}, {0, 59}});
    now.wHour = time[0];
    now.wMinute = time[1];
    now.wSecond = time[2];
    // The new second starts at its beginning; otherwise the milliseconds of the old clock reading
    // would be carried into it.
    now.wMilliseconds = 0;
    ApplyLocalTime(now);
}

void CKvExecCtrl::PlatformOption(CKvParsedCommand& command, IUnknown* unknown) {
    // The static_cast back is valid because ExecutePlatformCommand passes its IPlatformOption
    // pointer. A caller with another interface must query for this one first.
    auto* option = static_cast<IPlatformOption*>(unknown);
    if (command.IsQuery()) {
        LONG enabled = 0;
        Check(option->get_Enabled(&enabled), option);
        return Formatter().AddBoolean(enabled != 0 ? 1 : 0);
    }
    const bool enabled = CommandParameter(command, 0, VT_BOOL).boolVal != VARIANT_FALSE;
    Check(option->put_Enabled(enabled ? 1 : 0), option);
}

void CKvExecCtrl::ReadError() {
    char* text = nullptr;
    SHORT code = 0;
    MsgExch().GetNextError(&text, &code);
    // GetNextError hands over an array that this method must free. It is owned before the
    // formatter is called, so an exception there does not leak it.
    const std::unique_ptr<char[]> owned(text);
    Formatter().AddLong(code);
    Formatter().AddDataSeparator();
    Formatter().AddQuotedString(std::string_view(text ? text : ""));
}

void CKvExecCtrl::DataFormat(CKvParsedCommand& command) {
    if (command.IsQuery()) return Formatter().AddDataFormatName(command);
    const SHORT format = CommandParameter(command, 0, VT_I2).iVal;
    // This check must stay ahead of the line below, where format indexes kDefaultDigits when the
    // command gives no digits.
    if (format < 0 || format >= kDataFormatCount) RaiseComError(KV_E_ILLEGAL_PARAMETER_VALUE);
    const SHORT digits = command.GetArgumentCount() > 1 ? CommandParameter(command, 1, VT_I2).iVal
                                                         : kDefaultDigits[format];
    if (FAILED(Formatter().SetDataFormat(format, digits))) RaiseComError(KV_E_ILLEGAL_PARAMETER_VALUE);
}

void CKvExecCtrl::Rs232Lockout(CKvParsedCommand& command) {
    CComQIPtr<LINDRELLib::IKvCommConfig> comm_config(m_pConfig);
    DBC_CHECK_TEXT(comm_config != nullptr, E_NOINTERFACE, "pCommCfg != NULL");
    LINDRELLib::ECommType type{};
    Check(comm_config->get_ActiveType(&type), comm_config.p);
    // On another interface the command is answered as an undefined header, for the query too,
    // because this check comes before IsQuery.
    if (type != LINDRELLib::COMM_RS232) RaiseComError(KV_E_UNDEFINED_HEADER);
    CKv4882CommExch* channel = m_pResProv ? m_pResProv->GetComm() : nullptr;
    DBC_CHECK(channel != nullptr, E_POINTER);
    if (command.IsQuery()) return Formatter().AddBoolean(channel->IsLockout() ? 1 : 0);
    channel->SetLockoutState(CommandParameter(command, 0, VT_BOOL).boolVal != VARIANT_FALSE);
}

void CKvExecCtrl::ListServers(bool with_index) {
    CComPtr<IKvServers> servers;
    // GetServers returns a pointer that already carries a reference. Attach takes it over without
    // another AddRef, so the smart pointer's release balances it.
    servers.Attach(m_pResProv ? m_pResProv->GetServers() : nullptr);
    if (!servers) _com_issue_error(E_POINTER);
    CKvResponseFormatter& out = Formatter();
    LONG count = 0;
    Check(servers->get_Count(&count), servers.p);
    if (count == 0) {
        // An empty list still yields an answer of the usual shape: one empty quoted string,
        // followed by the index 0 when indexes were asked for.
        out.AddQuotedString(std::string_view());
        if (with_index) {
            out.AddDataSeparator();
            out.AddLong(0);
        }
        return;
    }
    CComPtr<IUnknown> items;
    Check(servers->get__NewEnum(&items), servers.p);
    CComQIPtr<IEnumVARIANT> enumerator(items);
    if (!enumerator) _com_issue_error(E_POINTER);
    CComVariant item;
    for (bool first = true; enumerator->Next(1, &item, nullptr) == S_OK; first = false) {
        if (!first) out.AddDataSeparator();
        CComQIPtr<IKvServerEx> entry(item.punkVal);
        // The enumerator's reference is dropped once entry holds its own, so item is empty before
        // Next writes into it again.
        item.Clear();
        if (!entry) _com_issue_error(E_NOINTERFACE);
        CComBSTR name;
        Check(entry->get_UserGivenName(&name), entry.p);
        out.AddQuotedString(name.m_str);
        // The index follows its own name, so two servers give name, index, name, index rather than
        // two lists.
        if (with_index) {
            LONG index = 0;
            Check(entry->get_LogicalIndex(&index), entry.p);
            out.AddDataSeparator();
            out.AddLong(index);
        }
    }
}

void CKvExecCtrl::ExecuteUnitCommand(CKvParsedCommand& command, WORD kind) {
    const CComPtr<IUnitConverter> converter = CreateUnitConverter();
    CKvCommandMap* map = command.GetCommandMap();
    CKvCommandDef* definition = command.GetCommandDef();
    DBC_CHECK(map != nullptr && definition != nullptr, E_POINTER);
    CKvLocalPropertyMap& properties = map->GetLocalProperties();
    const WORD id = definition->prop_local;
    if (command.IsQuery()) {
        CComVariant value;
        properties.GetValue(&value, id);
        CComVariant unit;
        // The stored value may have another type, so it is coerced to a LONG before the converter
        // sees it. One that cannot be coerced raises DISP_E_TYPEMISMATCH.
        if (FAILED(VariantChangeType(&unit, &value, 0, VT_I4))) RaiseComError(DISP_E_TYPEMISMATCH);
        CComBSTR name;
        Check(Require(converter).GetUnitName(unit.lVal, &name), converter.p);
        return Formatter().AddText(AnsweredUnitName(std::u16string(name.m_str ? name.m_str : u"", name.Length())));
    }
    std::u16string text;
    if (command.GetArgumentCount() > 0) {
        const CComVariant given = CommandParameter(command, 0, VT_BSTR);
        // The length is taken from the BSTR itself, which also makes a null BSTR, whose length is
        // 0, an empty string.
        text = ConverterUnitName(std::u16string(given.bstrVal, SysStringLen(given.bstrVal)));
    }
    LONG unit = 0;
    CComBSTR name(static_cast<int>(text.size()), text.data());
    Check(Require(converter).GetUnitId(name, &unit), converter.p);
    const std::vector<LONG> accepted = AcceptedUnits(kind);
    // The check comes before the first write, so a refused unit leaves the property, and for a
    // power unit the ratio unit too, as it was.
    if (std::find(accepted.begin(), accepted.end(), unit) == accepted.end()) RaiseComError(E_INVALIDARG);
    SetLongProperty(properties, id, unit);
    // Setting power unit 120000 also sets ratio unit 210000, and 140000, 220000 or 220003 sets
    // 130001. A ratio unit chosen earlier is therefore overwritten, and a controller that wants
    // another one has to send it after the power unit.
    if (kind == kPowerKind) SetLongProperty(properties, kRatioProperty, RatioUnitFor(unit));
}

}  // namespace quor::remote
