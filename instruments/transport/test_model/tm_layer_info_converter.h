#pragma once
// Node type <-> the element name a node is saved under, and the position
// read back from a saved element's numbered attributes. One for the process.
#include <functional>
#include <map>
#include <string>

class DbIdentifier;
class TmLayerInfo;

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

private:
    TmLayerInfoConverter();

    std::map<int, std::string> layer_names_;
    // Each layer name's node type, the lowest where names repeat, so that a
    // saved element's name is looked up rather than compared with each.
    std::map<std::string, int, std::less<>> types_by_name_;
    std::map<std::string, int> attribute_levels_;  // ascending text order
};
