#pragma once
// CKvResponseFormatter: results into IEEE 488.2 response bytes, handed piece
// by piece to the open channel's output queue (CKv4882CommExch::SendResponse).
//
// Every writer sends its bytes at once, with the end flag clear, and marks
// that the current program message has a response; EndResponse closes the
// program message's response with a zero-length send with the end flag set.
// Scalars are printed as the C runtime of the original system printed them:
// "%.*f" and "%.*E" take the current digits of data format 0 (6 when 0), and
// exponents have at least three digits ("5.000000E-001").
//
// The formatter also keeps the output settings of the executive: the radix
// of register values (0 decimal, 1 binary, 2 hexadecimal, 3 octal), the data
// format (0 to 7; 5 is raw binary array elements) and the digits of each
// data format.
//
// FormatResult writes a query's result by the type of the command's response
// format: 0 boolean, 3 character data (the name of a value token of the
// command's parameters, else the result's text), 4 integer, 5 fixed, 6
// exponential, 10 an array in a definite-length block, 12 quoted string, 13
// expression, 15 an array without a block. Numbers of types 5, 6 and of
// arrays are converted from the unit the server delivers them in to the unit
// the response format names (directly, or through a local property of the
// command's map). Failures are raised as COM errors (_com_error):
// coercions with their own HRESULT, unsupported array or element types with
// E_UNEXPECTED, an array whose element type is not the one its VARIANT
// states with E_INVALIDARG, a missing local property with 0xC0041008.
//
// Used on the parser thread only.
#include <string>
#include <string_view>

#include "outside/unit_converter/unit_converter.h"
#include "platform/com/automation_types.h"
#include "platform/com/com_ptr.h"

namespace quor::remote {

class CKv4882CommExch;
class CKvParsedCommand;
class CTokensTable;

// Radixes of register values.
inline constexpr LONG KV_RADIX_DECIMAL = 0;
inline constexpr LONG KV_RADIX_BINARY = 1;
inline constexpr LONG KV_RADIX_HEXADECIMAL = 2;
inline constexpr LONG KV_RADIX_OCTAL = 3;
// The data format whose array elements are written as raw bytes.
inline constexpr LONG KV_DATA_FORMAT_RAW = 5;
inline constexpr LONG kDataFormatCount = 8;
// Each data format's digits until a command sets them.
inline constexpr SHORT kDefaultDigits[kDataFormatCount] = {0, 0, 0, 0, 16, 0, 64, 16};

class CKvResponseFormatter {
public:
    // Creates its own unit converter; without one, conversions raise E_POINTER.
    CKvResponseFormatter();
    // With the caller's converter (may be null).
    explicit CKvResponseFormatter(IUnitConverter* converter);
    virtual ~CKvResponseFormatter();
    CKvResponseFormatter(const CKvResponseFormatter&) = delete;
    CKvResponseFormatter& operator=(const CKvResponseFormatter&) = delete;

    // The channel, the settings object and the monitor of the resource
    // provider, and the token lists. S_OK.
    HRESULT Initialize(CKv4882CommExch* comm, IUnknown* config, IUnknown* monitor, CTokensTable* tokens);
    // Forgets the channel; writers then raise E_POINTER.
    void Uninitialize();
    // Radix 0, data format 0, every format's digits to its default.
    void Reset();

    void AddLong(LONG value);
    void AddShort(SHORT value);
    void AddChar(CHAR value);
    void AddBoolean(BYTE value);
    // A register value in the current radix, without prefix.
    void AddRadixInteger(BYTE value);
    void AddFixed(double value);
    void AddExponential(double value);
    void AddText(std::string_view text);
    // Quotes inside are not doubled. A BSTR is sent in the ANSI code page.
    void AddQuotedString(std::string_view text);
    void AddQuotedString(BSTR text);
    void AddExpression(std::string_view text);
    void AddExpression(BSTR text);
    // Also marks the response as holding an indefinite-length part.
    void AddIndefiniteText(std::string_view text);
    void AddIndefiniteText(BSTR text);
    // The bit pattern of a float or double that is not finite, with the
    // name of the measurement state it marks where it names one.
    void AddSpecialFloat(DWORD bits);
    void AddSpecialDouble(ULONGLONG bits);

    // The value's bytes, little-endian; a text followed by one zero byte.
    void AddRawLong(LONG value);
    void AddRawShort(SHORT value);
    void AddRawChar(BYTE value);
    void AddRawFloat(FLOAT value);
    void AddRawDouble(DOUBLE value);
    void AddRawText(std::string_view text);

    void AddUnitSeparator();
    void AddDataSeparator();
    void EndResponse();

    bool IsIndefiniteResponse() const { return indefinite_; }
    void SetIndefiniteResponse(bool indefinite) { indefinite_ = indefinite; }
    bool HasResponse() const { return response_present_; }
    void SetHasResponse(bool present) { response_present_ = present; }

    // 0xC00400E0 for a value outside 0 to 3; nothing changes then.
    HRESULT SetRadix(LONG radix);
    // 0xC00400E0 for a format outside 0 to 7. Digits outside 0 to 64 leave
    // the format's digits as they are.
    HRESULT SetDataFormat(LONG format, LONG digits);
    LONG GetRadix() const { return radix_; }
    LONG GetDataFormat() const { return data_format_; }
    SHORT GetDigits(LONG format) const;

    // The name of the current radix (data format) among the value tokens of
    // the command's parameters; nothing when none names it. The data format
    // is followed by "," and its digits.
    void AddRadixName(CKvParsedCommand& command);
    void AddDataFormatName(CKvParsedCommand& command);

    // Writes the result of a successful invoke by the command's response
    // format; without one nothing. E_FAIL for an unknown response type.
    HRESULT FormatResult(CKvParsedCommand& command);

private:
    struct OutputUnit;
    struct Digits {
        SHORT current;
        SHORT preset;
    };

    void Send(const void* bytes, std::size_t count);
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Precision() const;
    bool AddTokenName(CKvParsedCommand& command, SHORT value);
    void AddCharacterData(CKvParsedCommand& command, const VARIANT& result);
    void AddNumber(const VARIANT& result, const OutputUnit& unit, bool exponential);
    void AddArray(const VARIANT& result, const OutputUnit& unit, bool& first, int depth);
    template <class T>
    void AddTypedArray(SAFEARRAY* array, VARTYPE vt, const OutputUnit& unit, bool& first, int depth);
    template <class T>
    void AddArrayElement(const T& element, const OutputUnit& unit, bool& first, int depth);
    void AddVariantElement(const VARIANT& element, const OutputUnit& unit, bool& first, int depth);
    void BeginElement(bool& first);
    bool Raw() const { return data_format_ == KV_DATA_FORMAT_RAW; }

    LONG radix_ = KV_RADIX_DECIMAL;
    LONG data_format_ = 0;
    Digits digits_[kDataFormatCount];
    bool indefinite_ = false;
    bool response_present_ = false;
    CComPtr<IUnknown> m_pConfig;
    CComPtr<IUnknown> m_pMonitor;
    CKv4882CommExch* m_pComm = nullptr;
    CTokensTable* m_pCTokensTable = nullptr;
    CComPtr<IUnitConverter> m_pUnitConverter;
};

}  // namespace quor::remote
