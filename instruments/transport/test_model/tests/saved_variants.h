/*
 * Makes one altered document per call from a valid text, drawing each choice from the caller's
 * generator, so a generator in the same state gives the same document.
 */
#pragma once
// The restore fuzzer's documents: a valid saved test cut, with one byte
// changed, or with two sibling elements swapped.
#include <pugixml.hpp>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tree_testing {

inline std::string Variant(const std::string& valid, std::mt19937& random, int kind) {
    // Draws from 0 to bound - 1, so bound must be at least 1: kinds 0 and 1 need a non-empty text.
    const auto below = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random); };
    std::string text = valid;
    if (kind == 0) return text.substr(0, below(text.size()));
    if (kind == 1) {
        static constexpr char kBytes[] = "<>/=\"' 019aZ&;\xff";
        text[below(text.size())] = kBytes[below(sizeof kBytes - 1)];
        return text;
    }
    pugi::xml_document document;
    document.load_string(valid.c_str());
    std::vector<pugi::xml_node> parents;
    for (const pugi::xpath_node& found : document.select_nodes("//*[count(*) > 1]")) parents.push_back(found.node());
    if (parents.empty()) return text;
    pugi::xml_node parent = parents[below(parents.size())];
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child : parent.children()) children.push_back(child);
    const pugi::xml_node moved = children[below(children.size())];
    // This moves one child: with a, b, c, moving c before a gives c, a, b. When both draws pick
    // the same child, pugixml refuses the move and the order stays.
    parent.insert_move_before(moved, children[below(children.size())]);
    std::ostringstream out;
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

}  // namespace tree_testing
