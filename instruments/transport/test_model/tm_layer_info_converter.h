#pragma once
// Node type <-> the element name a node is saved under, and the position
// read back from a saved element's numbered attributes. One for the process.
#include <functional>
#include <map>
#include <string>
#include <string_view>

class DbIdentifier;
class TmLayerInfo;
namespace pugi {
class xml_node;
}

class TmLayerInfoConverter {
public:
    static TmLayerInfoConverter& Instance();

    // ExceptionUnexpectedFailure for a type without a layer name.
    const std::string& GetLayerName(const TmLayerInfo& info) const;
    const std::string& GetLayerName(int nodeType) const;
    // The node type whose layer name is the element's, and its position;
    // an unknown name leaves info as it is.
    void ToLayerInfo(const DbIdentifier& element, TmLayerInfo& info) const;
    // ExceptionUnexpectedFailure for more than five numbered attributes.
    void ReadPosition(const DbIdentifier& element, TmLayerInfo& info) const;
    // The same from a parsed element's attributes, as the text gives them.
    void ReadPosition(const pugi::xml_node& element, TmLayerInfo& info) const;

private:
    TmLayerInfoConverter();
    template <class Attributes>
    void ReadPositionOf(const Attributes& attributes, TmLayerInfo& info) const;

    std::map<int, std::string> layer_names_;
    // Each layer name's node type, the lowest where names repeat, so that a
    // saved element's name is looked up rather than compared with each.
    std::map<std::string, int, std::less<>> types_by_name_;
    // The numbered attributes and the level each gives, in ascending text
    // order: where two give one level, the later sets it.
    struct AttributeLevel {
        std::string_view name;
        int level;
    };
    static constexpr AttributeLevel kAttributeLevels[] = {
        {"a", 4},    {"b", 3},     {"c", 2}, {"d", 1}, {"ds1", 2}, {"ds2", 1},      {"e1", 2},
        {"g747", 1}, {"group", 1}, {"k", 1}, {"l", 2}, {"m", 3},   {"timeslot", 1},
    };
};
