/*
 * Translates between node types and the element names they are saved under, and turns an element's
 * numbered attributes into a zero-based TmPosition. The constructor fills both maps from
 * TmNodeTypes, and the methods only read them. Both ReadPosition forms end in one template, which
 * writes to info only after its checks have passed.
 */
#include "instruments/transport/test_model/tm_layer_info_converter.h"

#include <array>
#include <charconv>
#include <iterator>

#include <pugixml.hpp>

#include "instruments/transport/database/db_identifier.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/test_model/tm_layer_info.h"
#include "instruments/transport/test_model/tm_node_types.h"

TmLayerInfoConverter& TmLayerInfoConverter::Instance() {
    static TmLayerInfoConverter converter;
    return converter;
}

TmLayerInfoConverter::TmLayerInfoConverter() {
    for (const TmNodeTypeRow& row : TmNodeTypes())
        if (!row.layer.empty()) layer_names_.emplace(row.value, std::string(row.layer));
    // Runs once layer_names_ is full and goes through it in ascending node type; emplace keeps the
    // first entry, which is why the lowest type wins for a repeated name.
    for (const auto& [type, name] : layer_names_) types_by_name_.emplace(name, type);
}

const std::string& TmLayerInfoConverter::GetLayerName(const TmLayerInfo& info) const {
    return GetLayerName(info.GetNodeType());
}

const std::string& TmLayerInfoConverter::GetLayerName(int nodeType) const {
    const auto found = layer_names_.find(nodeType);
    if (found == layer_names_.end())
        throw ExceptionUnexpectedFailure("TmLayerInfo does not containt a valid LayerName", "TmLayerInfoConverter",
                                         __LINE__);
    return found->second;
}

void TmLayerInfoConverter::ToLayerInfo(const DbIdentifier& element, TmLayerInfo& info) const {
    const auto found = types_by_name_.find(element.GetName());
    if (found == types_by_name_.end()) return;
    // The type is set before the position is read, so when ReadPosition throws, info has the new
    // type but still its old position.
    info.SetNodeType(found->second);
    ReadPosition(element, info);
}

namespace {

// 0 for a value that is no decimal number.
int NumberOf(std::string_view text) {
    int number = 0;
    // from_chars skips no blanks, and the end test turns down trailing text: "12" gives 12, while
    // "12x", " 12" and a number too large for int give 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

std::string_view NameOf(const DbIdentifier::Attribute& attribute) { return attribute.GetName(); }
std::string_view ValueOf(const DbIdentifier::Attribute& attribute) { return attribute.GetValue(); }
std::string_view NameOf(const pugi::xml_attribute& attribute) { return attribute.name(); }
std::string_view ValueOf(const pugi::xml_attribute& attribute) { return attribute.value(); }

}  // namespace

void TmLayerInfoConverter::ReadPosition(const DbIdentifier& element, TmLayerInfo& info) const {
    ReadPositionOf(element.GetAttributes(), info);
}

void TmLayerInfoConverter::ReadPosition(const pugi::xml_node& element, TmLayerInfo& info) const {
    ReadPositionOf(element.attributes(), info);
}

// The element's attributes are walked once; each numbered one counts with
// its first value, as a look-up by name finds it, and sets its level in the
// table's order.
template <class Attributes>
void TmLayerInfoConverter::ReadPositionOf(const Attributes& attributes, TmLayerInfo& info) const {
    constexpr std::size_t kRows = std::size(kAttributeLevels);
    std::array<std::string_view, kRows> values{};
    std::array<bool, kRows> seen{};
    for (const auto& attribute : attributes) {
        const std::string_view name = NameOf(attribute);
        for (std::size_t row = 0; row < kRows; ++row)
            if (!seen[row] && kAttributeLevels[row].name == name) {
                values[row] = ValueOf(attribute);
                seen[row] = true;
            }
    }
    TmPosition position(-1, -1, -1, -1, -1);
    int count = 0;
    for (std::size_t row = 0; row < kRows; ++row) {
        const int number = seen[row] ? NumberOf(values[row]) : 0;
        // A missing, unreadable or zero attribute neither counts nor sets a level, so number - 1
        // cannot put -1, the mark of an unused level, into the position.
        if (number == 0) continue;
        ++count;
        position.SetLevel(kAttributeLevels[row].level, number - 1);
    }
    // Without a usable attribute the position is the first one: level 1 is 0, the rest -1.
    if (count == 0) position = TmPosition();
    // The text says 3; the limit is five.
    if (count > 5)
        throw ExceptionUnexpectedFailure("More then 3 attributes is not supported", "TmLayerInfoConverter", __LINE__);
    // Closes a gap at the front so that level 1 is in use: b="3" with c="2" starts as -1, 1, 2,
    // -1, -1 and one move gives 1, 2, -1, -1, -1. Gaps further back stay.
    for (int moved = 0; position.GetLevel(1) == -1 && moved < TmPosition::kLevels; ++moved) {
        for (int level = 1; level < TmPosition::kLevels; ++level) position.SetLevel(level, position.GetLevel(level + 1));
        position.SetLevel(TmPosition::kLevels, -1);
    }
    info.SetPosition(position);
}
