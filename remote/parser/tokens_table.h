#pragma once
// The token lists of "KvTokens.xml", shared by every command set: value
// tokens (the enumeration values of token groups, such as ON and OFF),
// dispatch tokens, and the multipliers of numeric suffixes. Read once when
// the parser starts; read-only afterwards.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/com/hresult.h"

namespace quor::remote {

// Where the token file lives: this value under HKLM, ending with its separator.
inline constexpr const char* kTelemandConfigKey = "SOFTWARE\\QUOR\\Telemand\\1.0\\Config";
inline constexpr const char* kCmdTreeDirValue = "CmdTreeDir";
inline constexpr const char* kTokenFileName = "KvTokens.xml";

struct CTokenEntry {
    std::string ShortName;
    std::string FullName;  // the spelling responses use
    LONG Id = 0xFFFF;      // the group (value tokens) or the token's own number (dispatch tokens)
    LONG Value = 0;        // the enumeration value of a value token
    float Multiplier = 0;  // the Value of a suffix token
};

class CTokensTable {
public:
    CTokensTable() = default;
    virtual ~CTokensTable() = default;

    // Reads the token file named by the registry. E_POINTER when the file
    // cannot be found or read (it then has no document element) or an entry
    // lacks one of "Id", "Value", "ShortName" and "FullName"; what was read
    // before that stays. A failure of the XML DOM gives its HRESULT.
    HRESULT Initialize();
    // The same from a given file.
    HRESULT InitializeFrom(const std::string& path);

    // First value token whose ShortName or FullName is `name`, in any case:
    // its Id, with the low 16 bits of its Value in `value`; none: -1 and 0.
    SHORT FindVToken(std::string_view name, WORD& value) const;
    // The same among the groups `groups` only, so that a spelling that two
    // groups share reads as the token of the group a parameter asks for.
    SHORT FindVToken(std::string_view name, std::span<const LONG> groups, WORD& value) const;
    // First dispatch token of that name: its Id; none: -1.
    SHORT FindDToken(std::string_view name) const;
    // First suffix token whose ShortName (only) is `name`: its multiplier; none: -1.
    float FindSFToken(std::string_view name) const;
    // FullName of the first value token of group `id` with that Value; none:
    // `text` emptied and false.
    bool GetVTokenName(std::string& text, WORD id, SHORT value) const;

    LONG GetVTokenCount() const { return static_cast<LONG>(m_pVTokens.size()); }
    LONG GetDTokenCount() const { return static_cast<LONG>(m_pDTokens.size()); }
    LONG GetSFTokenCount() const { return static_cast<LONG>(m_pSFTokens.size()); }

    // The directory of the token file as the registry gives it; empty when
    // the key or value cannot be read.
    static std::string TokenDirectory();

    // The names of one list: upper-cased spelling to the entries that have
    // it, in file order.
    struct Names {
        std::unordered_map<std::string, std::vector<std::size_t>> index;
        std::size_t longest = 0;  // no longer name can match
    };

private:

    static const CTokenEntry* Find(const std::vector<CTokenEntry>& list, const Names& names, std::string_view name);
    // The entries spelled `name`, in file order; null for none.
    static const std::vector<std::size_t>* Spelled(const Names& names, std::string_view name);

    std::vector<CTokenEntry> m_pVTokens;
    std::vector<CTokenEntry> m_pDTokens;
    std::vector<CTokenEntry> m_pSFTokens;
    Names v_names_;
    Names d_names_;
    Names sf_names_;
};

}  // namespace quor::remote
