/*
 * Turns a command-tree file into definitions that are looked up by command number. ReadFile loads
 * the XML, has the root node read the header tree, then passes each `cmd` element to ReadCommand.
 * That method fills a definition through the small reader class Fields, enters it in the map, and
 * goes on to add parameters, token lists, units and the response format to the same object.
 * Resolving a header in the tree yields the number that FindCommand takes.
 */
#include "remote/parser/command_map.h"

#include <cstdlib>

#include "platform/com/ccomvariant.h"
#include "remote/parser/parsed_command.h"
#include "remote/parser/xml_reading.h"

namespace quor::remote {

namespace {

// The children of one element, read with the conversions of the file: an
// element that is missing leaves the field as it is.
class Fields {
public:
    explicit Fields(IXMLDOMNode* element) : element_(element) {}

    std::optional<std::u16string> Text(std::u16string_view name) const { return ChildText(element_, name); }

    void Long(std::u16string_view name, LONG& field) const {
        if (const auto text = Text(name)) field = WideToLong(*text);
    }
    // Truncated to 16 bits, kept in a 32-bit field: -1 becomes 65535.
    void Unsigned16(std::u16string_view name, ULONG& field) const {
        if (const auto text = Text(name)) field = static_cast<WORD>(WideToLong(*text));
    }
    void Word(std::u16string_view name, WORD& field) const {
        if (const auto text = Text(name)) field = static_cast<WORD>(WideToLong(*text));
    }
    // Only the exact text "1" gives true; any other text that is present, "true" included, sets
    // the field to false.
    void Bool(std::u16string_view name, bool& field) const {
        if (const auto text = Text(name)) field = *text == u"1";
    }
    // As scanf "%lf": a text that does not start with a number leaves 0.0.
    void Double(std::u16string_view name, double& field) const {
        const auto text = Text(name);
        if (!text) return;
        const std::string narrow = ToAnsi(*text);
        char* end = nullptr;
        // strtod stops at the first character that does not fit, so "2.5 mm" gives 2.5; `end`
        // still at the start means that nothing was converted.
        const double value = std::strtod(narrow.c_str(), &end);
        field = end == narrow.c_str() ? 0.0 : value;
    }
    // An empty text keeps "no unit".
    void Unit(std::u16string_view name, LONG& field) const {
        const auto text = Text(name);
        if (text && !text->empty()) field = WideToLong(*text);
    }
    // The integers of the `item` children of `list`; none when the list is
    // missing or empty.
    std::vector<LONG> List(std::u16string_view list, std::u16string_view item) const {
        std::vector<LONG> values;
        if (CComPtr<IXMLDOMNode> node = SelectSingle(element_, list)) {
            for (const CComPtr<IXMLDOMNode>& child : SelectAll(node, item)) values.push_back(WideToLong(NodeText(child)));
        }
        return values;
    }

private:
    // Borrowed without a reference count: the caller's smart pointer must outlive this reader.
    IXMLDOMNode* element_;
};

void ReadDefinition(const Fields& data, CKvCommandDef& definition) {
    data.Word(u"id", definition.id);
    data.Unsigned16(u"form_query", definition.form_query);
    data.Unsigned16(u"type", definition.type);
    data.Unsigned16(u"type_disp", definition.type_disp);
    data.Long(u"disp_cmd", definition.disp_cmd);
    data.Long(u"disp_query", definition.disp_query);
    data.Word(u"prop_local", definition.prop_local);
    data.Word(u"prop_local_parent", definition.prop_local_parent);
    data.Word(u"level", definition.level);
}

std::unique_ptr<CKvParamDef> ReadParam(const Fields& data) {
    auto param = std::make_unique<CKvParamDef>();
    data.Bool(u"present_on_query", param->present_on_query);
    data.Bool(u"opt", param->opt);
    data.Long(u"type4882", param->type4882);
    // Word() needs a WORD to write to, so the value passes through a local. Unlike the other
    // fields, a missing element therefore stores 0 here and does not keep the constructed value.
    WORD vartype = 0;
    data.Word(u"variant_type", vartype);
    param->variant_type = vartype;
    data.Word(u"id_local_prop_def_unit", param->id_local_prop_def_unit);
    data.Double(u"def_value", param->def_value);
    data.Long(u"disp_cmd", param->disp_cmd);
    data.Long(u"disp_query", param->disp_query);
    data.Unit(u"unit_invoke", param->unit_invoke);
    return param;
}

std::unique_ptr<CKvResponseFormatDef> ReadResponseFormat(const Fields& data) {
    auto format = std::make_unique<CKvResponseFormatDef>();
    data.Long(u"type4882", format->type4882);
    WORD vartype = 0;
    data.Word(u"variant_type", vartype);
    format->variant_type = vartype;
    data.Word(u"id_local_prop_format_out", format->id_local_prop_format_out);
    data.Word(u"id_local_prop_value", format->id_local_prop_value);
    data.Word(u"id_prop_unit_out", format->id_prop_unit_out);
    data.Unit(u"unit_invoke_out", format->unit_invoke_out);
    return format;
}

}  // namespace

CKvCommandMap::CKvCommandMap() {
    root_.SetShortForm("ROOT");
    root_.SetMatched(true);
}

// The map owns each definition through a unique_ptr, so the returned pointer stays valid when
// reading another file adds entries and rehashes the table.
CKvCommandDef* CKvCommandMap::FindCommand(WORD number) const {
    const auto found = commands_.find(number);
    return found == commands_.end() ? nullptr : found->second.get();
}

HRESULT CKvCommandMap::ReadFile(BSTR path) {
    // Loaded before the tree is touched: a path that cannot be loaded leaves the earlier tree in
    // place.
    CComPtr<IXMLDOMDocument> document = LoadXmlFile(path);
    if (!document) return E_FAIL;
    root_.SetShortForm("ROOT");
    root_.SetMatched(true);
    // ReadTree loads the file again for itself and replaces the whole header tree, whereas
    // commands and local properties add up over several calls.
    const HRESULT result = root_.ReadTree(path);
    if (FAILED(result)) return result;
    CComPtr<IXMLDOMNode> commands = SelectSingle(document, u"//cmds");
    if (!commands) return E_FAIL;
    ReadCommands(commands);
    return S_OK;
}

void CKvCommandMap::ReadCommands(IXMLDOMNode* commands) {
    for (const CComPtr<IXMLDOMNode>& element : SelectAll(commands, u"cmd")) ReadCommand(element);
}

void CKvCommandMap::ReadCommand(IXMLDOMNode* element) {
    auto owned = std::make_unique<CKvCommandDef>();
    // Refers to the object and not to `owned`, so it stays valid below in both cases: try_emplace
    // either moves the pointer into the map or, for a number already present, leaves it in `owned`
    // until this method returns.
    CKvCommandDef& definition = *owned;
    if (CComPtr<IXMLDOMNode> data = SelectSingle(element, u"data")) {
        const Fields fields(data);
        ReadDefinition(fields, definition);
        if (definition.type == KV_CMD_LOCAL_PROPERTY) {
            // Without a reset value no local property is defined. This runs before the check for a
            // duplicate number, so a command that is dropped still defines its property.
            if (const auto reset = fields.Text(u"value_reset")) {
                const CComVariant value(WideToLong(*reset));
                local_properties_.Define(definition.prop_local, &value, definition.prop_local_parent);
            }
        }
    }
    // The first definition of a number stays; a later one is still read to
    // its end, and dropped.
    commands_.try_emplace(definition.id, std::move(owned));

    for (const CComPtr<IXMLDOMNode>& param : SelectAll(element, u"param")) {
        if (CComPtr<IXMLDOMNode> data = SelectSingle(param, u"data")) definition.AddParam(ReadParam(Fields(data)));
        // The lists belong to the command's last parameter, whether or not
        // this one had data; without any parameter they are dropped.
        const Fields lists(param);
        // Fetched after AddParam, so it is the parameter just added if this element had data, else
        // the one before it.
        CKvParamDef* last = definition.GetLastParam();
        // An empty list does not erase one set earlier on the same parameter; a list with entries
        // replaces it.
        if (auto tokens = lists.List(u"value_tokens", u"tok"); !tokens.empty() && last) {
            last->SetValueTokens(std::move(tokens));
        }
        if (auto tokens = lists.List(u"disp_tokens", u"tok"); !tokens.empty() && last) {
            last->SetDispTokens(std::move(tokens));
        }
        if (auto units = lists.List(u"units", u"unit"); !units.empty() && last) {
            for (LONG& unit : units) unit = UnitFamily(unit);
            last->SetUnits(std::move(units));
        }
    }
    // The fields are direct children of this element, without the `data` element that commands and
    // parameters have in between.
    if (CComPtr<IXMLDOMNode> format = SelectSingle(element, u"response_format")) {
        definition.SetResponseFormat(ReadResponseFormat(Fields(format)));
    }
    std::vector<WORD> suffix_ids;
    // Each id keeps its low 16 bits only: 65537 becomes 1.
    for (LONG id : Fields(element).List(u"suffix_prop_ids", u"suffix")) suffix_ids.push_back(static_cast<WORD>(id));
    if (!suffix_ids.empty()) definition.SetSuffixPropIds(std::move(suffix_ids));
}

}  // namespace quor::remote
