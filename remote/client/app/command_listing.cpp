/*
 * Renders the commands of a directory's command-tree files as one aligned text table. ListCommands
 * reads the token groups first, because parameter texts in every section draw on them, then loads
 * each tree into a map of its own. TreeWalk descends from the map's root, carrying the header
 * written so far, and adds lines to the current section. Sections hold plain text, so a map can go
 * once it is walked. Render runs last, as column widths depend on all lines, and `listing` is
 * assigned only then: a failure leaves it unchanged and sets `fault`.
 */
#include "remote/client/app/command_listing.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_error.h"
#include "platform/win/machine_root.h"
#include "remote/parser/command_map.h"
#include "remote/parser/command_tree_setup.h"
#include "remote/parser/tokens_table.h"
#include "remote/parser/xml_reading.h"

namespace quor::remote::client {

namespace {

struct Line {
    std::string header;
    std::string forms;
    std::string parameters;
};

// A section without lines is valid: its title alone reports an instrument that has no command
// tree.
struct Section {
    std::string title;
    std::vector<Line> lines;
};

// The spellings of each value-token group, in file order.
using TokenGroups = std::map<LONG, std::vector<std::string>>;

// "INSTrument" from "INST" and "INSTRUMENT"; both spellings when the short
// form is not where the long one begins.
std::string Notation(const std::string& short_form, const std::string& long_form) {
    if (long_form.empty() || short_form == long_form) return short_form;
    // "DC" and "DIRECT" give "DC|DIRECT", because the long form begins with "DI".
    if (!CKvMnemonic::SameUpper(long_form.substr(0, short_form.size()), short_form))
        return short_form + "|" + long_form;
    std::string text = short_form;
    // Only A to Z are lowered, so a digit stays: "CHAN" and "CHANNEL2" give "CHANnel2".
    for (char c : long_form.substr(short_form.size()))
        text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

std::string Text(IXMLDOMNode* node, std::u16string_view name) { return ToAnsi(ChildText(node, name).value_or(u"")); }

bool ReadTokens(const std::string& path, TokenGroups& groups) {
    try {
        CComPtr<IXMLDOMDocument> document = LoadXmlFile(CComBSTR(quor::com::to_utf16(path).c_str()));
        if (!document) return false;
        // Tokens sharing an Id collect in one group in document order. An error midway may leave
        // `groups` partly filled, so the caller must not use it after false.
        for (const CComPtr<IXMLDOMNode>& token : SelectAll(document, u"//VTokens/VToken"))
            groups[WideToLong(ChildText(token, u"Id").value_or(u""))].push_back(
                Notation(Text(token, u"ShortName"), Text(token, u"FullName")));
        return true;
    } catch (const _com_error&) {
        return false;
    }
}

std::string Joined(const std::vector<std::string>& words, const char* separator) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
    return text;
}

// A parameter's accepted data: the tokens of its groups, else its type.
std::string ParameterText(const CKvParamDef& param, const TokenGroups& groups) {
    std::vector<std::string> tokens;
    // A group number that the token file does not define is passed over and adds nothing.
    for (LONG group : param.value_tokens)
        if (const auto found = groups.find(group); found != groups.end())
            tokens.insert(tokens.end(), found->second.begin(), found->second.end());
    // Type 0 takes the digits after any named tokens: a group of ON and OFF gives "ON|OFF|1|0".
    // The list is then never empty, so the switch below does not meet type 0.
    if (param.type4882 == 0) tokens.insert(tokens.end(), {"1", "0"});
    if (!tokens.empty()) return Joined(tokens, "|");
    switch (param.type4882) {
        case 1: case 2: case 4: return "<integer>";
        case 3: return "<character data>";
        case 5: return "<decimal>";
        case 6: case 7: return "<number>";
        case 9: return "<#H|#Q|#B number>";
        case 10: case 11: return "<block>";
        case 12: return "<text>";
        case 13: return "<expression>";
        case 14: return "<string>";
        default: return "<type " + std::to_string(param.type4882) + ">";
    }
}

std::string ParametersText(const CKvCommandDef& command, const TokenGroups& groups) {
    std::string text;
    for (const auto& param : command.GetParams()) {
        // The comma belongs to the parameter it precedes, so it falls inside the brackets of an
        // optional one: an integer and an optional string give "<integer>[,<string>]".
        const std::string one = (text.empty() ? "" : ",") + ParameterText(*param, groups);
        text += param->opt ? "[" + one + "]" : one;
    }
    return text;
}

const char* FormsText(ULONG form_query) {
    switch (form_query) {
        case KV_FORM_COMMAND_ONLY: return "command";
        case KV_FORM_QUERY_ONLY: return "query";
        default: return "command, query";
    }
}

// An optional child with its parent's number is the same command, its
// mnemonic left out or written.
bool MergedWithParent(const CKvMnemonicNode& node) {
    // Node gives such a child no line of its own, and AddLine writes it in brackets at the end of
    // its parent's header instead. Both must use this same test, or a command would be listed
    // twice or not at all.
    const CKvMnemonicNode* parent = node.GetParent();
    return node.GetDefinition().IsOptional() && parent &&
           parent->GetDefinition().GetCommandNumber() == node.GetDefinition().GetCommandNumber();
}

class TreeWalk {
public:
    // `platform`: the executive's own file, whose commands it answers itself.
    TreeWalk(const CKvCommandMap& map, const TokenGroups& groups, std::string recipient, bool platform)
        : map_(map), groups_(groups), recipient_(std::move(recipient)), platform_(platform) {}

    // An empty `path` marks the first mnemonic of a header, which gets the recipient and no
    // leading colon.
    void Children(const CKvMnemonicNode& node, const std::string& path, std::vector<Line>& lines) const {
        for (size_t i = 0; i < node.GetChildCount(); ++i) Node(*node.GetChild(i), path, lines);
    }

private:
    std::string Mnemonic(const CKvMnemonicNode& node, bool first) const {
        const CKvMnemonic& definition = node.GetDefinition();
        // The first numeric suffix of a header names the recipient: a
        // mnemonic's own suffix can follow only that of an instrument.
        const bool own_suffix = definition.HasSuffix() && !first && !recipient_.empty();
        // With recipient "2", SENS/SENSE in first place gives "SENSe2", and a suffixed RANG/RANGE
        // below it "RANGe<n>". With an empty recipient neither gets a suffix.
        return Notation(definition.short_form, definition.long_form) + (first ? recipient_ : "") +
               (own_suffix ? "<n>" : "");
    }
    // An optional mnemonic is bracketed where it may be left out: in the
    // headers below it, and in its parent's when it is the same command.
    std::string Element(const CKvMnemonicNode& node, const std::string& path, bool may_leave_out) const {
        // The colon goes inside the brackets, so that leaving out "[:LEVel]" takes its separator
        // along.
        const std::string written = (path.empty() ? "" : ":") + Mnemonic(node, path.empty());
        return may_leave_out && node.GetDefinition().IsOptional() ? "[" + written + "]" : written;
    }
    void Node(const CKvMnemonicNode& node, const std::string& path, std::vector<Line>& lines) const {
        // A node's own line shows its mnemonic unbracketed, while the headers below may drop it:
        // an optional LEVel with its own command gives "POWer:LEVel", then "POWer[:LEVel]:STEP".
        if (!MergedWithParent(node)) AddLine(node, path + Element(node, path, false), lines);
        Children(node, path + Element(node, path, true), lines);
    }
    void AddLine(const CKvMnemonicNode& node, std::string header, std::vector<Line>& lines) const {
        const WORD number = node.GetDefinition().GetCommandNumber();
        const CKvCommandDef* command = map_.FindCommand(number);
        // A node numbered 0 without a definition is only a step on the way to others and gets no
        // line. Any other undefined number is listed as such, so the gap shows.
        if (!command && number == 0) return;
        // POWer with an optional LEVel of the same number becomes "POWer[:LEVel]". The header is
        // passed by value, so this addition does not reach the path used for the children.
        for (size_t i = 0; i < node.GetChildCount(); ++i)
            if (MergedWithParent(*node.GetChild(i))) header += Element(*node.GetChild(i), header, true);
        if (!command) {
            lines.push_back({header, "no definition of command " + std::to_string(number), ""});
            return;
        }
        std::string parameters = ParametersText(*command, groups_);
        // The same dispatch value in another file gets no note, since the remark holds only for
        // commands the executive answers itself.
        if (platform_ && command->disp_cmd == kRs232LockoutDispatch)
            parameters += (parameters.empty() ? "" : "  ") + std::string("(on the serial line only)");
        lines.push_back({header, FormsText(command->form_query), parameters});
    }

    // The map and the groups are borrowed and must outlive the walk.
    const CKvCommandMap& map_;
    const TokenGroups& groups_;
    const std::string recipient_;
    const bool platform_;
};

// Turns a COM exception into its HRESULT, so the caller has one kind of failure to test.
HRESULT ReadMap(const std::string& path, CKvCommandMap& map) {
    try {
        return map.ReadFile(CComBSTR(quor::com::to_utf16(path).c_str()));
    } catch (const _com_error& error) {
        return error.Error();
    }
}

// The executive takes the file named after a class only for a plain name.
bool Installed(const std::string& directory, const std::string& class_id) {
    // A separator, a colon or ".." could make the joined path name a file outside `directory`. An
    // instrument with such a class id is listed as having no command tree.
    if (class_id.empty() || class_id.find_first_of("\\/:") != std::string::npos ||
        class_id.find("..") != std::string::npos)
        return false;
    const auto mapped = quor::win::map_path(directory + class_id + ".xml");
    std::error_code ignored;
    // With the error_code overload, a file that cannot be examined counts as not installed and
    // nothing is thrown.
    return mapped && std::filesystem::is_regular_file(*mapped, ignored);
}

std::string Render(const std::string& directory, const std::vector<Section>& sections) {
    size_t header_width = 0, forms_width = 0;
    for (const Section& section : sections)
        for (const Line& line : section.lines) {
            // The widths span all sections, so the columns line up across the whole listing.
            header_width = std::max(header_width, line.header.size());
            forms_width = std::max(forms_width, line.forms.size());
        }
    std::string text = "The command set of " + directory + " (header, forms, parameters; [ ] may be left out):\n";
    for (const Section& section : sections) {
        text += section.title + "\n";
        for (const Line& line : section.lines) {
            // Two blanks separate the columns: with a widest header of 20, one of 15 is followed
            // by 7.
            std::string row = "  " + line.header + std::string(header_width - line.header.size() + 2, ' ') +
                              line.forms + std::string(forms_width - line.forms.size() + 2, ' ') + line.parameters;
            // Drops the padding left at the end when a command has no parameters.
            row.erase(row.find_last_not_of(' ') + 1);
            text += row + "\n";
        }
    }
    return text;
}

}  // namespace

HRESULT ListCommands(const std::string& directory, const std::vector<ListedInstrument>& instruments,
                     std::string& listing, std::string& fault) {
    TokenGroups groups;
    if (!ReadTokens(directory + kTokenFileName, groups)) {
        fault = "cannot read the token file " + directory + kTokenFileName;
        return E_FAIL;
    }
    std::vector<Section> sections;
    // Each call appends one section. The title goes in before the walk, which fills the lines of
    // that last section.
    auto add = [&](const std::string& file, const std::string& title, const std::string& recipient) -> HRESULT {
        CKvCommandMap map;
        if (const HRESULT read = ReadMap(directory + file, map); FAILED(read)) {
            fault = "cannot read the command-tree file " + directory + file;
            return read;
        }
        sections.push_back({title, {}});
        // `file` is a std::string here, so the platform file is recognised by its text and not by
        // a pointer.
        TreeWalk(map, groups, recipient, file == kPlatformCommandTreeFile)
            .Children(*map.GetRoot(), "", sections.back().lines);
        return S_OK;
    };
    for (const auto& [file, title] : {std::pair{kCommonCommandTreeFile, "The IEEE 488.2 common commands"},
                                      std::pair{kPlatformCommandTreeFile,
                                                "The executive's own commands, headers without a suffix"}})
        if (const HRESULT added = add(file, std::string(title) + " (" + file + "):", ""); FAILED(added)) return added;
    for (const ListedInstrument& instrument : instruments) {
        const std::string file = instrument.class_id + ".xml";
        const std::string named = "Suffix " + std::to_string(instrument.suffix) + ", \"" + instrument.name + "\"";
        // A missing tree is reported in the listing and the loop goes on, whereas a tree that is
        // present but cannot be read ends the whole call.
        if (!Installed(directory, instrument.class_id)) {
            sections.push_back({named + ": no command tree (there is no " + file + "), so no header reaches it", {}});
            continue;
        }
        // The logical number becomes the recipient: suffix 3 puts "3" after the first mnemonic of
        // each header in this section.
        if (const HRESULT added = add(file, named + " (" + file + "):", std::to_string(instrument.suffix));
            FAILED(added))
            return added;
    }
    listing = Render(directory, sections);
    return S_OK;
}

}  // namespace quor::remote::client
