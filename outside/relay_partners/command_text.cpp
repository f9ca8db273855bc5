/*
 * Turns the byte array of a relayed command into UTF-8 text, copying pure ASCII as it stands and
 * taking other bytes through UTF-16; a null, empty or inaccessible array gives an empty string.
 */
#include "outside/relay_partners/command_text.h"

#include <algorithm>

#include "platform/com/codepage.h"
#include "platform/com/safearray.h"
#include "platform/win/text.h"

namespace relay_partner {

std::string command_text(const VARIANT& command) {
    if (command.vt != (VT_ARRAY | VT_UI1) || !command.parray) return {};
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(command.parray, 1, &lower);
    SafeArrayGetUBound(command.parray, 1, &upper);
    // Both bounds are inclusive, so 0 to 4 is 5 bytes, and the starting pair 0 and -1 counts as
    // empty.
    const int count = upper - lower + 1;
    if (count <= 0) return {};
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(command.parray, &data))) return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    if (std::all_of(bytes, bytes + count, [](unsigned char c) { return c < 0x80; })) {
        // ASCII reads the same in the code page and in UTF-8: one pass.
        text.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    } else {
        std::u16string wide(static_cast<std::size_t>(count), u'\0');
        const int units = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(bytes), count,
                                              reinterpret_cast<LPWSTR>(wide.data()), count);
        // A two-byte character fills one unit, so the unused tail is cut; a failed conversion
        // returns 0 and leaves the text empty.
        wide.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
        text = quor::win::to_utf8(wide);
    }
    SafeArrayUnaccessData(command.parray);
    return text;
}

}  // namespace relay_partner
