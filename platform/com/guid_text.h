#pragma once
// GUIDs as text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", written in upper
// case and read in either case.
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

// Writes the braced form with its terminator into `buffer`; returns the units
// written (39), or 0 when the buffer is null or too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int length);
// The braced form in task memory (CoTaskMemFree). E_INVALIDARG for a null
// out pointer.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// Read the braced form only (ProgIDs are resolved by CLSIDFromProgID). Bad
// or null text gives CO_E_CLASSSTRING for a CLSID and E_INVALIDARG for an IID;
// a null out pointer E_INVALIDARG. The result is GUID_NULL on failure.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);
// A random (version 4) GUID from the system's random source.
HRESULT CoCreateGuid(GUID* guid);

namespace quor::com {
std::string to_string(const GUID& guid);  // braced, upper case
// Accepts the braced form and the bare 8-4-4-4-12 form.
std::optional<GUID> parse_guid(std::string_view text);
}  // namespace quor::com
