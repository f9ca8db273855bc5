/*
 * Loads three token lists from one XML file and answers lookups on them. Initialize takes the
 * directory from the registry and hands the full path to InitializeFrom, which fills the lists one
 * after another. ReadList keeps the entries in file order and, beside them, an index from folded
 * name to positions in the list. Lookups by name fold what they are asked in the same way and go
 * through that index; the lookup from number to name scans the list. List and index refer to each
 * other by position, so they must change together.
 */
#include "remote/parser/tokens_table.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_error.h"
#include "platform/win/registry.h"
#include "remote/parser/xml_reading.h"

namespace quor::remote {

namespace {

// Folds only ASCII letters and so does not depend on the locale. Stored and requested names must
// both pass through here, or they would not meet in the index. The length stays the same, which
// the length test in Spelled relies on.
std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// As scanf "%d" reads a number; false when there is none.
bool ReadInteger(const std::string& text, LONG& value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // No digits at all leaves the caller's value as it was; text after a number is ignored, so
    // "12x" reads as 12.
    if (end == text.c_str()) return false;
    // Limits to the range of LONG instead of wrapping: 3000000000 becomes 2147483647. Numbers too
    // long even for strtoll arrive here already at its own limit and end up the same.
    if (parsed > std::numeric_limits<LONG>::max()) {
        value = std::numeric_limits<LONG>::max();
    } else if (parsed < std::numeric_limits<LONG>::min()) {
        value = std::numeric_limits<LONG>::min();
    } else {
        value = static_cast<LONG>(parsed);
    }
    return true;
}

// As scanf "%f" reads a number; false when there is none.
bool ReadFloat(const std::string& text, float& value) {
    char* end = nullptr;
    const float parsed = std::strtof(text.c_str(), &end);
    if (end == text.c_str()) return false;
    value = parsed;
    return true;
}

// Decides which field takes the Value text: the whole number or the float multiplier. The other
// field keeps its initial value.
enum class ValueKind { integer, multiplier };

// Reads the entries `xpath` selects into `list`; E_POINTER at the first
// entry that lacks one of its four children (the entries before it stay).
HRESULT ReadList(IXMLDOMNode* document_element, std::u16string_view xpath, ValueKind kind,
                 std::vector<CTokenEntry>& list, CTokensTable::Names& names, bool index_full_names) {
    list.clear();
    names = {};
    for (const CComPtr<IXMLDOMNode>& element : SelectAll(document_element, xpath)) {
        const auto id = ChildText(element, u"Id");
        const auto value = ChildText(element, u"Value");
        const auto short_name = ChildText(element, u"ShortName");
        const auto full_name = ChildText(element, u"FullName");
        // Checked before anything is stored, so a refused entry leaves no trace in the list or the
        // index.
        if (!id || !value || !short_name || !full_name) return E_POINTER;
        CTokenEntry entry;
        entry.ShortName = ToAnsi(*short_name);
        entry.FullName = ToAnsi(*full_name);
        // The result is ignored on purpose of leniency: an Id or Value that is no number keeps the
        // entry's initial value and the entry is still listed.
        ReadInteger(ToAnsi(*id), entry.Id);
        if (kind == ValueKind::integer) {
            ReadInteger(ToAnsi(*value), entry.Value);
        } else {
            ReadFloat(ToAnsi(*value), entry.Multiplier);
        }
        // The position the entry will have once it is appended below. Positions stay valid when
        // the vector grows, where pointers to its entries would not.
        const std::size_t at = list.size();
        // Appending keeps file order among entries of the same spelling, so the front one is the
        // first in the file.
        names.index[Folded(entry.ShortName)].push_back(at);
        names.longest = std::max(names.longest, entry.ShortName.size());
        // An entry whose two names are spelled alike is listed once.
        if (index_full_names && Folded(entry.FullName) != Folded(entry.ShortName)) {
            names.index[Folded(entry.FullName)].push_back(at);
            names.longest = std::max(names.longest, entry.FullName.size());
        }
        list.push_back(std::move(entry));
    }
    return S_OK;
}

}  // namespace

std::string CTokensTable::TokenDirectory() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTelemandConfigKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    // One byte more than the size passed in, and zeroed, so the text ends even if the stored data
    // has no terminator.
    char text[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, kCmdTreeDirValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    // A value too long for the buffer comes back as an error and counts as absent. Text of the
    // expandable type is taken as it is written.
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    return std::string(text, strnlen(text, size));
}

// With no directory the bare file name remains and is tried as it stands.
HRESULT CTokensTable::Initialize() { return InitializeFrom(TokenDirectory() + kTokenFileName); }

// Turns exceptions from the load into a result code, so callers have one thing to check. Each list
// is cleared only when its own turn comes: after a failure the lists behind the failing one hold
// what they held before.
HRESULT CTokensTable::InitializeFrom(const std::string& path) {
    try {
        CComPtr<IXMLDOMDocument> document;
        DBC_CHECK_HRESULT_TEXT(quor::xml::CreateDOMDocument(IXMLDOMDocument::iid, reinterpret_cast<void**>(&document)),
                               "CoCreateInstance( __uuidof(MSXML2::DOMDocument), NULL, CLSCTX_INPROC_SERVER, "
                               "__uuidof(MSXML2::IXMLDOMDocument), (void**)&pXMLDoc )");
        // What loading reports is not looked at: the document element tells.
        LoadXmlInto(document, CComBSTR(path));
        CComPtr<IXMLDOMElement> root;
        const HRESULT element = document->get_documentElement(&root);
        if (FAILED(element)) return element;
        // A file that is missing or not well-formed has no document element.
        if (!root) return E_POINTER;
        // The double slashes find a list at any depth in the file, and a list that is missing
        // simply selects nothing, which is success.
        HRESULT result = ReadList(root, u"//VTokens//VToken", ValueKind::integer, m_pVTokens, v_names_, true);
        if (SUCCEEDED(result)) {
            result = ReadList(root, u"//DTokens//DToken", ValueKind::integer, m_pDTokens, d_names_, true);
        }
        if (SUCCEEDED(result)) {
            // Suffixes are indexed by short name alone: K finds 1000, KILO finds nothing.
            result = ReadList(root, u"//SFTokens//Suffix", ValueKind::multiplier, m_pSFTokens, sf_names_, false);
        }
        return result;
    } catch (const QuorError::ECOMError& error) {
        DBC_LOG_EXCEPTION(&error, "Error initializing token tables.", 0);
        return error.GetHResult();
    } catch (const QuorError::CBaseException& error) {
        DBC_LOG_EXCEPTION(&error, "Error initializing token tables.", 0);
        return E_FAIL;
    } catch (const _com_error& error) {
        return error.Error();
    } catch (...) {
        QuorError::CentralLogWrite(0, "Unexpected error initializing token tables.");
        return E_UNEXPECTED;
    }
}

const std::vector<std::size_t>* CTokensTable::Spelled(const Names& names, std::string_view name) {
    // A name longer than any in the index cannot match, so it is turned away without being copied
    // and folded.
    if (name.size() > names.longest) return nullptr;
    const auto found = names.index.find(Folded(name));
    return found == names.index.end() ? nullptr : &found->second;
}

const CTokenEntry* CTokensTable::Find(const std::vector<CTokenEntry>& list, const Names& names,
                                      std::string_view name) {
    const std::vector<std::size_t>* entries = Spelled(names, name);
    // A spelling enters the index together with its first position, so front always has something
    // to return. The pointer leads into the list and holds until the next load.
    return entries ? &list[entries->front()] : nullptr;
}

SHORT CTokensTable::FindVToken(std::string_view name, WORD& value) const {
    const CTokenEntry* entry = Find(m_pVTokens, v_names_, name);
    // The low 16 bits are handed out, so a stored -2 reads as 0xFFFE.
    value = entry ? static_cast<WORD>(entry->Value & 0xFFFF) : 0;
    return entry ? static_cast<SHORT>(entry->Id & 0xFFFF) : SHORT{-1};
}

SHORT CTokensTable::FindVToken(std::string_view name, std::span<const LONG> groups, WORD& value) const {
    value = 0;
    const std::vector<std::size_t>* entries = Spelled(v_names_, name);
    if (!entries) return -1;
    // Entries form the outer loop, so the first matching entry in the file wins whatever the order
    // of the groups.
    for (std::size_t at : *entries) {
        const CTokenEntry& entry = m_pVTokens[at];
        const SHORT group = static_cast<SHORT>(entry.Id & 0xFFFF);
        // -1 is the answer for no match, so an entry with that group could not be told from a
        // miss.
        if (group == -1) continue;
        for (LONG wanted : groups) {
            if (static_cast<SHORT>(wanted & 0xFFFF) != group) continue;
            value = static_cast<WORD>(entry.Value & 0xFFFF);
            return group;
        }
    }
    return -1;
}

SHORT CTokensTable::FindDToken(std::string_view name) const {
    const CTokenEntry* entry = Find(m_pDTokens, d_names_, name);
    return entry ? static_cast<SHORT>(entry->Id & 0xFFFF) : SHORT{-1};
}

float CTokensTable::FindSFToken(std::string_view name) const {
    const CTokenEntry* entry = Find(m_pSFTokens, sf_names_, name);
    return entry ? entry->Multiplier : -1.0f;
}

bool CTokensTable::GetVTokenName(std::string& text, WORD id, SHORT value) const {
    for (const CTokenEntry& entry : m_pVTokens) {
        // The Id is compared by its low 16 bits but the value in full: a stored -2 matches -2, a
        // stored 65534 does not.
        if ((entry.Id & 0xFFFF) == id && entry.Value == value) {
            text = entry.FullName;
            return true;
        }
    }
    text.clear();
    return false;
}

}  // namespace quor::remote
