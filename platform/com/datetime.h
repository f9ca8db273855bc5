#pragma once
// Calendar conversions between DATE, SYSTEMTIME and FILETIME.
//
// DATE counts days since 12/30/1899 00:00 with the time of day as the
// fraction; for negative dates the fraction still counts forward from the
// integral day (-1.25 is 12/29/1899 06:00). DATEs convert to the nearest
// second and must lie within 1/1/100 .. 12/31/9999. FILETIME counts 100 ns
// since 1/1/1601 UTC; no time zone is applied anywhere here.
//
// The text form of a DATE (VarBstrFromDate, VariantChangeType to VT_BSTR) is
// "M/D/YYYY h:mm:ss AM", with month, day and hour unpadded and the year in
// full: "1/2/2024 3:04:05 PM". The date is left out on 12/30/1899, the time
// at midnight (so 0.0 reads "12:00:00 AM"). Text is read back (VarDateFromStr,
// VariantChangeType to VT_DATE) in the form
//     [M/D/YYYY][ h:mm[:ss][ AM|PM]]
// with at least one of the two parts, blanks around it allowed, the year
// written with up to four digits (100..9999), and a 24-hour clock when AM/PM
// is absent. Anything else gives DISP_E_TYPEMISMATCH.
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/automation_types.h"
#include "platform/com/hresult.h"

// Return TRUE on success and FALSE for null pointers or values out of range.
INT VariantTimeToSystemTime(DOUBLE variant_time, LPSYSTEMTIME system_time);
INT SystemTimeToVariantTime(LPSYSTEMTIME system_time, DOUBLE* variant_time);
// These also set ERROR_INVALID_PARAMETER as the last error on failure.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time);
BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);

// The LCID and flags have no effect. Null pointers give E_INVALIDARG, as does
// a DATE out of range for VarBstrFromDate.
HRESULT VarDateFromStr(LPCOLESTR text, LCID lcid, ULONG flags, DATE* date);
HRESULT VarBstrFromDate(DATE date, LCID lcid, ULONG flags, BSTR* text);

namespace quor::com {
// Whether `date` lies within 1/1/100 .. 12/31/9999.
bool is_valid_date(DATE date);
std::optional<DATE> parse_date(std::u16string_view text);
std::optional<std::u16string> format_date(DATE date);
}  // namespace quor::com
