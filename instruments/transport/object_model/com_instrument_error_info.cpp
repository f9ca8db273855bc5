/*
 * Computes the HRESULT of a COM method, remembers it and leaves matching error information on the
 * thread. The ReportError overloads differ only in how they obtain code and description: module
 * results and statuses go through the mapping tables, and then all meet in report(), which applies
 * MakeHResult, stores the value and publishes. ThrowWith takes the other path, raising a
 * _com_error for the method frame to report.
 */
#include "instruments/transport/object_model/com_instrument_error_info.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "instruments/transport/runtime/ansi_text.h"
#include "platform/com/module.h"

namespace quor::transport {
namespace {

// The rows do not follow a fixed offset: 8 gives 0x405 and 9 gives 0x404. Result 4 in the next
// table shares 0x402 with status 6.
constexpr std::pair<BYTE, HRESULT> kStatusCodes[] = {
    {2, 0x400},  {5, 0x401},  {6, 0x402},  {7, 0x403},  {8, 0x405},  {9, 0x404},  {10, 0x406},
    {11, 0x407}, {12, 0x408}, {13, 0x409}, {14, 0x40A}, {15, 0x40B},
};
constexpr std::pair<DWORD, HRESULT> kResultCodes[] = {
    {1, 0x500}, {2, 0x501}, {3, 0x502}, {4, 0x402}, {5, 0x503}, {6, 0x504}, {7, 0x505},
};

template <class Key, std::size_t N>
HRESULT mapped(const std::pair<Key, HRESULT> (&table)[N], Key key) {
    const auto* found = std::find_if(std::begin(table), std::end(table), [key](const auto& row) { return row.first == key; });
    // E_FAIL has low bits 0x005, below the range MakeHResult rewrites, so an unmapped key comes
    // out as E_FAIL even when isError is false.
    return found == std::end(table) ? E_FAIL : found->second;
}

std::u16string resource_text(UINT resource) { return quor::com::load_string(quor::com::this_module(), resource); }

}  // namespace

HRESULT StatusToErrorCode(BYTE status) { return mapped(kStatusCodes, status); }
HRESULT ResultToErrorCode(DWORD result) { return mapped(kResultCodes, result); }

HRESULT ComInstrumentErrorInfo::report(const char* source, REFIID iid, bool isError, HRESULT code,
                                       const std::u16string& description) {
    const HRESULT result = MakeHResult(isError, code);
    lastResult_.store(result, std::memory_order_relaxed);
    // Error information is left for successes with information as well as for errors.
    PublishErrorInfo(iid, AnsiToWide(source), description);
    return result;
}

HRESULT ComInstrumentErrorInfo::ReportError(const char* source, REFIID iid, bool isError, HRESULT code,
                                            UINT resource) {
    return report(source, iid, isError, code, resource_text(resource));
}
HRESULT ComInstrumentErrorInfo::ReportError(const char* source, REFIID iid, bool isError, HRESULT code,
                                            const char* description) {
    return report(source, iid, isError, code, AnsiToWide(description));
}
// The empty description is never set on the error object, which then holds just GUID and source.
HRESULT ComInstrumentErrorInfo::ReportError(const char* source, REFIID iid, bool isError, HRESULT code) {
    return report(source, iid, isError, code, {});
}
// Example: result 3 maps to 0x502 and, with isError, returns 0x80040502.
HRESULT ComInstrumentErrorInfo::ReportError(const char* source, REFIID iid, bool isError, ModuleResult result,
                                            UINT resource) {
    return report(source, iid, isError, ResultToErrorCode(static_cast<DWORD>(result)), resource_text(resource));
}
HRESULT ComInstrumentErrorInfo::ReportError(const char* source, REFIID iid, bool isError, ModuleResult result,
                                            const char* description) {
    return report(source, iid, isError, ResultToErrorCode(static_cast<DWORD>(result)), AnsiToWide(description));
}
HRESULT ComInstrumentErrorInfo::ReportError(const char* source, REFIID iid, bool isError, ModuleResult result) {
    return report(source, iid, isError, ResultToErrorCode(static_cast<DWORD>(result)), {});
}
// Example: status 5 maps to 0x401 and, without isError, returns the success code 0x00040401.
HRESULT ComInstrumentErrorInfo::ReportError(const char* source, REFIID iid, bool isError, ModuleStatus status,
                                            UINT resource) {
    return report(source, iid, isError, StatusToErrorCode(static_cast<BYTE>(status)), resource_text(resource));
}
HRESULT ComInstrumentErrorInfo::ReportError(const char* source, REFIID iid, bool isError, ModuleStatus status,
                                            const char* description) {
    return report(source, iid, isError, StatusToErrorCode(static_cast<BYTE>(status)), AnsiToWide(description));
}
HRESULT ComInstrumentErrorInfo::ReportError(const char* source, REFIID iid, bool isError, ModuleStatus status) {
    return report(source, iid, isError, StatusToErrorCode(static_cast<BYTE>(status)), {});
}

// Reads and resets in one atomic step; a second call with no report between gives S_OK.
HRESULT ComInstrumentErrorInfo::GetLastHResult() { return lastResult_.exchange(S_OK, std::memory_order_relaxed); }

HRESULT ComInstrumentErrorInfo::MakeHResult(bool isError, HRESULT code) {
    const auto low = static_cast<std::uint32_t>(code) & 0xFFFu;
    // Only the low 12 bits survive here, so a full HRESULT loses its facility: 0x80070490 with
    // isError becomes 0x80040490. E_ACCESSDENIED, 0x80070005, has low bits 0x005 and passes
    // unchanged.
    if (low >= 0x300) return hr((isError ? 0x80040000u : 0x00040000u) | low);
    // A failure is never reported as a success.
    return isError && SUCCEEDED(code) ? E_FAIL : code;
}

void ComInstrumentErrorInfo::ThrowWith(HRESULT code, const MessageInserts& inserts) {
    // The null source and GUID_NULL are gaps for the frame: HandleComError sees no source and
    // fills in the method's own object and interface.
    throw MakeComErrorWith(nullptr, GUID_NULL, code, inserts);
}

}  // namespace quor::transport
