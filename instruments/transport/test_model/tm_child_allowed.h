#pragma once
// A rule of a composite: a node type that may be added under it, up to
// which position (a count per level, -1 where a level does not apply),
// the module functionalities that must be available and that the child
// then reserves, and a number the position evaluation gets with it.
#include <cstdint>
#include <utility>
#include <vector>

#include "instruments/transport/test_model/tm_position.h"

class TmChildAllowed {
public:
    TmChildAllowed(int nodeType, TmPosition maximumPosition, int secondNodeType,
                   std::vector<std::uint32_t> requiredFunctionalities, int ruleFlag)
        : node_type_(nodeType),
          second_node_type_(secondNodeType),
          maximum_(std::move(maximumPosition)),
          functionalities_(std::move(requiredFunctionalities)),
          rule_flag_(ruleFlag) {}
    virtual ~TmChildAllowed() = default;

    int GetNodeType() const { return node_type_; }
    int GetSecondNodeType() const { return second_node_type_; }
    const TmPosition& GetMaximumPosition() const { return maximum_; }
    const std::vector<std::uint32_t>& GetRequiredFunctionalities() const { return functionalities_; }
    int GetRuleFlag() const { return rule_flag_; }

private:
    int node_type_;
    int second_node_type_;
    TmPosition maximum_;
    std::vector<std::uint32_t> functionalities_;
    int rule_flag_;
};
