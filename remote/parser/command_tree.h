#pragma once
// The header tree of a command-tree file: one node per level of a SCPI
// program header, read from the file's "cmdtree" section.
//
// A header is resolved level by level against the children of a node. Among
// the children the first in file order wins: a child whose short or long
// form is the mnemonic (in any case), or else, for an optional child, the
// first match in its own subtree, searched before the children that follow
// it. Only the node found gets the matched mark. Each node keeps an index of
// what its children resolve to, built on first use after a change, and the
// top node keeps the list of marked nodes, so neither a lookup nor the reset
// of the marks costs more with more siblings.
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/automation_types.h"
#include "platform/com/hresult.h"
#include "platform/win/fnv1a.h"
#include "platform/xml/dom.h"
#include "remote/exchange/message_queue.h"

namespace quor::remote {

// Header suffix slots: one per tree level.
inline constexpr int kSuffixSlots = 10;

// The definition of one node.
class CKvMnemonic {
public:
    static constexpr BYTE kOptional = 0x02;

    bool MatchesShort(const std::string& text) const { return SameUpper(text, short_form); }
    bool MatchesLong(const std::string& text) const { return SameUpper(text, long_form); }
    bool IsOptional() const { return (flags & kOptional) != 0; }
    SHORT GetSuffixKind() const { return suffix_kind; }
    bool HasSuffix() const { return suffix_kind != 0; }
    SHORT GetLevel() const { return level; }
    WORD GetCommandNumber() const { return command_number; }
    bool operator==(const CKvMnemonic& other) const;

    // The two texts are equal after upper-casing ASCII letters (as toupper
    // does in the C locale).
    static bool SameUpper(const std::string& a, const std::string& b);

    BYTE flags = 0;
    std::string short_form;  // upper case; a common command keeps its "*"
    std::string long_form;   // upper case
    SHORT level = 0;         // the suffix slot this node writes, 0 to 9
    SHORT suffix_kind = 0;   // 0 none; 1 numeric, default 1; 2 only 1; other: accepted, stores 0
    WORD command_number = 0;
};

class CKvMnemonicNode;

// The operations of a tree node, in slot order.
class CKvTreeNode {
public:
    virtual CKvMnemonicNode* FindChild(const std::string& mnemonic) = 0;
    virtual void AddChild(std::unique_ptr<CKvMnemonicNode> child) = 0;
    virtual size_t GetChildCount() const = 0;
    virtual CKvMnemonicNode* GetChild(size_t index) const = 0;
    virtual CKvMnemonicNode* GetParent() const = 0;
    virtual CKvMnemonicNode* GetNonOptionalAncestor() const = 0;
    virtual CKvMnemonicNode* GetPathPosition() = 0;
    virtual void Clear() = 0;
    virtual void ResetMatched() = 0;
    virtual bool IsLeaf() const = 0;
    virtual CKvMnemonicNode* GetTop() = 0;

protected:
    ~CKvTreeNode() = default;
};

class CKvMnemonicNode final : public CKvTreeNode {
public:
    CKvMnemonicNode() = default;
    ~CKvMnemonicNode() = default;
    CKvMnemonicNode(const CKvMnemonicNode&) = delete;
    CKvMnemonicNode& operator=(const CKvMnemonicNode&) = delete;

    CKvMnemonicNode* FindChild(const std::string& mnemonic) override;
    void AddChild(std::unique_ptr<CKvMnemonicNode> child) override;
    size_t GetChildCount() const override { return children_.size(); }
    CKvMnemonicNode* GetChild(size_t index) const override {
        return index < children_.size() ? children_[index].get() : nullptr;
    }
    CKvMnemonicNode* GetParent() const override { return parent_; }
    CKvMnemonicNode* GetNonOptionalAncestor() const override;
    // The nearest marked ancestor: where the next header of the program
    // message continues. The root's is the root itself.
    CKvMnemonicNode* GetPathPosition() override;
    void Clear() override;
    void ResetMatched() override;
    bool IsLeaf() const override { return children_.empty(); }
    CKvMnemonicNode* GetTop() override;

    // Replaces the children by the tree of the file's "cmdtree" section.
    // E_FAIL (and no children) when the file cannot be loaded, has no
    // "cmdtree", or gives a node a level outside 0 to 9. A failure of the
    // DOM itself throws _com_error.
    HRESULT ReadTree(BSTR path);
    // S_FALSE for a null node.
    HRESULT ReadChildren(IXMLDOMNode* xml, CKvMnemonicNode* parent);
    static HRESULT ReadAttributes(IXMLDOMNode* element, CKvMnemonicNode* node);

    // Resolves the unit's header from this node (its top when `position` is
    // null or the header is rooted). Writes the suffix slots by level; on
    // success moves `position`, sets the unit's header level and gives the
    // command number. 0xC0040071 "Undefined header", 0xC0040073 "Header
    // suffix not allowed", 0xC004006E "Command header error" for a unit
    // without header elements; `position` and `number` then stay.
    HRESULT ResolveHeader(CKvQueuedMessage& unit, CKvMnemonicNode*& position, LONG (&suffixes)[kSuffixSlots],
                          ULONG& number);

    void SetDefinition(const std::string& short_form, const std::string& long_form, WORD number, bool optional,
                       SHORT suffix_kind, SHORT level);
    void SetShortForm(const std::string& short_form);
    void SetMatched(bool matched) {
        if (matched) {
            Mark();
        } else {
            matched_ = false;
        }
    }
    bool IsMatched() const { return matched_; }
    const CKvMnemonic& GetDefinition() const { return definition_; }

private:
    // Upper-cased mnemonic to node, by open addressing in a table of a power
    // of two: a lookup hashes the mnemonic as it upper-cases it, builds no
    // string, and in the usual case compares one entry. Mnemonics are a few
    // letters: an inline FNV-1a costs a fraction of the library's string
    // hash. The keys are the tree's own, so what a controller sends only
    // picks a slot.
    class Index {
    public:
        void clear() {
            slots_.clear();
            used_ = 0;
        }
        // An earlier entry for the same text stays.
        void try_emplace(std::string key, CKvMnemonicNode* node);
        CKvMnemonicNode* find(std::string_view upper, std::uint64_t hash) const;

    private:
        struct Slot {
            std::uint64_t hash = 0;
            std::string key;
            CKvMnemonicNode* node = nullptr;
        };
        void Grow();

        std::vector<Slot> slots_;
        std::size_t used_ = 0;
    };

    void Changed();
    void Mark();
    const Index& ChildIndex();
    void AddResolutions(Index& index);

    CKvMnemonic definition_;
    bool matched_ = false;
    CKvMnemonicNode* parent_ = nullptr;
    std::vector<std::unique_ptr<CKvMnemonicNode>> children_;

    // Upper-cased mnemonic to the node it resolves to among the children.
    Index index_;
    std::uint64_t index_generation_ = 0;
    // On the top node: the nodes marked since the marks were last reset, so
    // that a reset costs what was marked rather than the size of the tree.
    // After a change of the tree the list is dropped and the next reset
    // walks the tree.
    std::vector<CKvMnemonicNode*> marked_;
    bool marks_untracked_ = false;
};

}  // namespace quor::remote
