#pragma once
// The record the parser builds for one message unit and the executive
// control executes. It is laid out for IDispatch::Invoke as it stands:
// invoke flags, DISPID, DISPPARAMS over up to ten arguments in reverse
// order, and the places for the result, the exception information and the
// argument-error index.
#include <array>
#include <cstddef>
#include <span>

#include "platform/com/automation_types.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace quor::remote {

class CKvCommandMap;
class CKvCommandDef;
class CKvResponseFormatDef;

// Command types of a command definition.
inline constexpr ULONG KV_CMD_INSTRUMENT = 0;
inline constexpr ULONG KV_CMD_STANDARD_INSTRUMENT = 1;
inline constexpr ULONG KV_CMD_INVOKE_LOCAL_PROPERTY = 2;
inline constexpr ULONG KV_CMD_LOCAL_PROPERTY = 3;
inline constexpr ULONG KV_CMD_PLATFORM = 4;
inline constexpr ULONG KV_CMD_COMMON = 5;
inline constexpr ULONG KV_CMD_BYPASS = 6;

// `type_disp` of a dispatch identifier that names a property.
inline constexpr ULONG KV_DISP_PROPERTY = 2;

inline constexpr int kMaxArguments = 10;
// The most header suffixes a command carries: one for each level of the
// command tree.
inline constexpr std::size_t kMaxSuffixes = 10;

class CKvParsedCommand {
public:
    CKvParsedCommand();
    virtual ~CKvParsedCommand();
    CKvParsedCommand(const CKvParsedCommand&) = delete;
    CKvParsedCommand& operator=(const CKvParsedCommand&) = delete;

    // Stores the six values; for command types 0 to 2 also the invoke flags
    // (and, for a property put, the named DISPID_PROPERTYPUT argument).
    void SetCommand(ULONG type, ULONG type_disp, DISPID dispid, bool query, CKvCommandMap* map,
                    CKvCommandDef* definition);
    // Adds `value` in the next slot downwards, as `vartype` wants it: VT_I2,
    // VT_I4, VT_R4, VT_R8, VT_UI1 and VT_BOOL coerced, VT_BSTR and VT_ARRAY
    // copied as they are. Raises 0xC00400E0 for another vartype, the
    // coercion's HRESULT when it fails, and 0xC004006C for an eleventh
    // argument; nothing is stored then.
    void AddArgument(const VARIANT& value, VARTYPE vartype);
    // The same, taking `value` over where it needs no coercion (it is then
    // left empty), so that texts and blocks are not copied.
    void AddArgument(VARIANT&& value, VARTYPE vartype);

    void SetRecipient(LONG recipient) { recipient_ = recipient; }
    // Keeps at most kMaxSuffixes.
    void SetSuffixes(const LONG* values, size_t count);
    void SetDispatch(IDispatch* server) { server_ = server; }
    void SetResponseFormat(CKvResponseFormatDef* format) { response_format_ = format; }
    void SetEndOfMessage(bool end) { end_of_message_ = end; }
    void SetDispId(DISPID dispid) { dispid_ = dispid; }

    WORD GetInvokeFlags() const { return invoke_flags_; }
    DISPID GetDispId() const { return dispid_; }
    DISPPARAMS* GetDispParams() { return &dispparams_; }
    VARIANT* GetResult() { return &result_; }
    EXCEPINFO* GetExcepInfo() { return &excepinfo_; }
    UINT* GetArgErr() { return &arg_err_; }
    std::span<const LONG> GetSuffixes() const { return {suffixes_.data(), suffix_count_}; }
    LONG GetRecipient() const { return recipient_; }
    ULONG GetCommandType() const { return command_type_; }
    ULONG GetTypeDisp() const { return type_disp_; }
    bool IsQuery() const { return query_; }
    bool IsEndOfMessage() const { return end_of_message_; }
    IDispatch* GetDispatch() const { return server_; }
    CKvResponseFormatDef* GetResponseFormat() const { return response_format_; }
    CKvCommandMap* GetCommandMap() const { return command_map_; }
    CKvCommandDef* GetCommandDef() const { return command_def_; }
    UINT GetArgumentCount() const { return dispparams_.cArgs; }

private:
    void Add(const VARIANT& value, VARTYPE vartype, VARIANT* owner);

    UINT arg_err_ = 0;
    EXCEPINFO excepinfo_{};
    VARIANT result_;
    DISPPARAMS dispparams_{};
    DISPID named_arg_ = DISPID_PROPERTYPUT;
    WORD invoke_flags_ = 0;
    DISPID dispid_ = 0;
    // In place, since every unit of a command's header sets them.
    std::array<LONG, kMaxSuffixes> suffixes_{};
    std::size_t suffix_count_ = 0;
    LONG recipient_ = 0;
    ULONG command_type_ = 0;
    ULONG type_disp_ = 0;
    bool query_ = false;
    bool end_of_message_ = false;
    CComPtr<IDispatch> server_;
    CKvResponseFormatDef* response_format_ = nullptr;
    CKvCommandMap* command_map_ = nullptr;
    CKvCommandDef* command_def_ = nullptr;
    VARIANT arguments_[kMaxArguments];
    int next_slot_ = kMaxArguments;
};

}  // namespace quor::remote
