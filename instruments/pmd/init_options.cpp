/*
 * Turns the option text of an initialisation into a controller class and two switches, and finds
 * the access code that the text is compared with. The code is read from the machine's registry and
 * converted by AnsiText, so that ParseOptions can search one narrow string for another.
 */
#include "instruments/pmd/init_options.h"

#include <algorithm>
#include <iterator>

#include "platform/com/bstr.h"
#include "platform/com/codepage.h"
#include "platform/win/reg_key.h"

namespace Quellis {
namespace {

constexpr char kDefaultAccessCode[] = "{5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}";

}  // namespace

std::string AnsiText(BSTR text) {
    const std::u16string_view wide = quor::com::bstr_view(text);
    if (wide.empty()) return {};
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or written; a result of 0 leaves an empty string and a second call that writes nothing.
    const int length = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()), static_cast<int>(wide.size()),
                        narrow.data(), length, nullptr, nullptr);
    return narrow;
}

InitOptions ParseOptions(const std::string& options, const std::string& access_code) {
    const auto has = [&options](const std::string& word) { return options.find(word) != std::string::npos; };
    // Searching for an empty string succeeds at position 0, so without the empty test a blank code
    // would switch engineering on for each text. "SIMULATE NO_CALIB" gives the simulation
    // controller, no calibration and, with a code not found in it, no engineering.
    return {has("SIMULATE") ? CLSID_ModuleKx47Simulation : CLSID_ModuleKx47, !has("NO_CALIB"),
            !access_code.empty() && has(access_code)};
}

std::string EngineeringAccessCode() {
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QUOR\\Quellis\\1.0", KEY_READ) != ERROR_SUCCESS)
        return kDefaultAccessCode;
    char16_t value[128] = {};
    // The capacity is in characters, 128, not in bytes.
    ULONG chars = static_cast<ULONG>(std::size(value));
    // A value that exists but is blank is not replaced by the default: it returns as an empty
    // code, which ParseOptions never matches.
    if (key.QueryStringValue(u"EngineeringAccessCode", value, &chars) != ERROR_SUCCESS) return kDefaultAccessCode;
    BSTR text = SysAllocString(value);
    std::string code = AnsiText(text);
    SysFreeString(text);
    return code;
}

}  // namespace Quellis
