/*
 * Builds a tree of mnemonics from the `header` elements of an XML file and resolves command
 * headers in it to a command number and suffix values. ReadTree fills the tree; ResolveHeader then
 * walks it one mnemonic at a time through FindChild, which uses a hash index kept in each node and
 * marks the nodes it finds. The marks decide where a following header that is not rooted starts.
 * Edits go through Changed, which makes the indexes stale and the list of marked nodes unusable;
 * the next lookup rebuilds an index, and the next reset from the top restores the list.
 */
#include "remote/parser/command_tree.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include "remote/parser/executive_messages.h"
#include "remote/parser/xml_reading.h"

namespace quor::remote {

namespace {

// Converts ASCII letters only, independent of the locale; other bytes pass unchanged.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string text) {
    for (char& c : text) c = UpperAscii(c);
    return text;
}

// The value of a run of decimal digits, as atoi reads it, kept within 32 bits.
LONG DigitsValue(const std::string& digits) {
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value stays below about 2.2e10 and cannot
        // overflow however long the run is.
        if (value > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    }
    return static_cast<LONG>(value);
}

// Keeps the low 16 bits and reads them as signed: 65535 becomes -1 and 65537 becomes 1.
SHORT Truncate16(LONG value) { return static_cast<SHORT>(static_cast<WORD>(static_cast<ULONG>(value) & 0xFFFFu)); }

// Every change of any tree takes a new generation, so an index built before
// the change (also in a subtree that was moved into another tree) is stale.
// An index is checked against the last generation of all trees: trees change
// when they are read, so an index rebuilt for another tree's change costs
// nothing in use, and a lookup need not walk up to its top.
std::atomic<std::uint64_t> last_generation{1};

// A mnemonic is a few letters: compared in place, cheaper than a call to memcmp.
bool SameText(const std::string& key, std::string_view text) {
    if (key.size() != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (key[i] != text[i]) return false;
    }
    return true;
}

// Counts the ancestors: 0 for a top node, 1 for its children.
int Depth(const CKvMnemonicNode* node) {
    int depth = 0;
    for (const CKvMnemonicNode* up = node->GetParent(); up != nullptr; up = up->GetParent()) ++depth;
    return depth;
}

}  // namespace

bool CKvMnemonic::SameUpper(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
}

bool CKvMnemonic::operator==(const CKvMnemonic& other) const {
    return SameUpper(short_form, other.short_form) && SameUpper(long_form, other.long_form) &&
           IsOptional() == other.IsOptional() && suffix_kind == other.suffix_kind && level == other.level &&
           command_number == other.command_number;
}

// The result can lie deeper than a direct child, because the index also holds what lies below
// optional children. With an optional A that has a child B, looking up "b" from A's parent returns
// B and marks B alone; A stays unmarked. When nothing matches, the result is null and no mark
// changes.
CKvMnemonicNode* CKvMnemonicNode::FindChild(const std::string& mnemonic) {
    const Index& index = ChildIndex();
    // Mnemonics are short: upper-cased on the stack, a long one on the heap.
    char buffer[32];
    std::unique_ptr<char[]> long_upper;
    char* upper = buffer;
    // No terminator is stored, so a mnemonic of exactly 32 characters still fits the stack buffer.
    if (mnemonic.size() > sizeof buffer) {
        long_upper = std::make_unique<char[]>(mnemonic.size());
        upper = long_upper.get();
    }
    // Starts from the hash of the empty text and folds in each character as it is upper-cased. The
    // result must equal win::fnv1a of the whole key, which try_emplace stores, or find would miss
    // the entry.
    std::uint64_t hash = win::fnv1a({});
    for (std::size_t i = 0; i < mnemonic.size(); ++i) {
        const char c = UpperAscii(mnemonic[i]);
        upper[i] = c;
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    CKvMnemonicNode* found = index.find(std::string_view(upper, mnemonic.size()), hash);
    if (found != nullptr) found->Mark();
    return found;
}

void CKvMnemonicNode::Index::try_emplace(std::string key, CKvMnemonicNode* node) {
    // Keeps the table at most half full: with 8 slots, the fifth key makes it grow to 16. The free
    // slots are what ends the probing loops here and in find.
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const std::uint64_t hash = win::fnv1a(key);
    // The size is a power of two (8, doubled each time), so the mask replaces a modulo and the
    // probe wraps round at the end.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.node == nullptr) {
            slot = Slot{hash, std::move(key), node};
            ++used_;
            return;
        }
        if (slot.hash == hash && slot.key == key) return;
    }
}

CKvMnemonicNode* CKvMnemonicNode::Index::find(std::string_view upper, std::uint64_t hash) const {
    // An index that never received an entry has no slots, and the mask below needs at least one.
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.node == nullptr) return nullptr;
        if (slot.hash == hash && SameText(slot.key, upper)) return slot.node;
    }
}

// Doubles the table (at least 8 slots) and enters what it held again.
void CKvMnemonicNode::Index::Grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(8, slots_.size() * 2)));
    // try_emplace counts the entries again as they are put back. The doubled table has room for
    // them, so this does not lead to another Grow.
    used_ = 0;
    for (Slot& slot : old) {
        if (slot.node != nullptr) try_emplace(std::move(slot.key), slot.node);
    }
}

void CKvMnemonicNode::AddChild(std::unique_ptr<CKvMnemonicNode> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
    Changed();
}

CKvMnemonicNode* CKvMnemonicNode::GetNonOptionalAncestor() const {
    if (parent_ == nullptr) return nullptr;
    if (!parent_->definition_.IsOptional()) return parent_;
    return parent_->GetNonOptionalAncestor();
}

// The nearest marked ancestor, or the top when none is marked. After A:B this is A, so a following
// C is looked up below A; if A was optional and left out, the search goes on above it.
CKvMnemonicNode* CKvMnemonicNode::GetPathPosition() {
    if (parent_ == nullptr) return this;
    if (parent_->matched_) return parent_;
    return parent_->GetPathPosition();
}

void CKvMnemonicNode::Clear() {
    children_.clear();
    Changed();
}

void CKvMnemonicNode::ResetMatched() {
    // With a complete list only the listed nodes need clearing. After a change to the tree, or
    // when called below the top, the descendants are walked instead. The node on which the reset
    // is called keeps its own mark.
    if (parent_ == nullptr && !marks_untracked_) {
        for (CKvMnemonicNode* node : marked_) node->matched_ = false;
        marked_.clear();
        return;
    }
    for (const auto& child : children_) {
        if (!child->IsLeaf()) child->ResetMatched();
        child->matched_ = false;
    }
    // The full walk has cleared every mark below the top, so an empty list is correct again and
    // later resets can take the short way.
    if (parent_ == nullptr) {
        marked_.clear();
        marks_untracked_ = false;
    }
}

void CKvMnemonicNode::Mark() {
    // A node already marked is not entered in the list a second time.
    if (matched_) return;
    matched_ = true;
    CKvMnemonicNode* top = GetTop();
    // The top is left out of the list, since a reset must not clear its mark.
    if (top != this) top->marked_.push_back(this);
}

CKvMnemonicNode* CKvMnemonicNode::GetTop() {
    CKvMnemonicNode* top = this;
    while (top->parent_ != nullptr) top = top->parent_;
    return top;
}

void CKvMnemonicNode::SetDefinition(const std::string& short_form, const std::string& long_form, WORD number,
                                    bool optional, SHORT suffix_kind, SHORT level) {
    definition_.short_form = short_form;
    definition_.long_form = long_form;
    definition_.command_number = number;
    definition_.flags = optional ? CKvMnemonic::kOptional : 0;
    definition_.suffix_kind = suffix_kind;
    definition_.level = level;
    Changed();
}

void CKvMnemonicNode::SetShortForm(const std::string& short_form) {
    definition_.short_form = short_form;
    Changed();
}

void CKvMnemonicNode::Changed() {
    CKvMnemonicNode* top = GetTop();
    ++last_generation;
    // Clear has already destroyed nodes when it gets here, so the listed pointers may dangle: they
    // are dropped without being followed.
    top->marked_.clear();
    top->marks_untracked_ = true;
}

const CKvMnemonicNode::Index& CKvMnemonicNode::ChildIndex() {
    // Read before the index is built and stored after it, so a change made meanwhile to another
    // tree only causes one more rebuild. The relaxed load does not guard the tree itself: lookups
    // write the index and marks, so one tree must not be used by two threads at once.
    const std::uint64_t generation = last_generation.load(std::memory_order_relaxed);
    if (index_generation_ != generation) {
        index_.clear();
        AddResolutions(index_);
        index_generation_ = generation;
    }
    return index_;
}

// In the order of the search: each child's own forms, then, for an optional
// child, what its children resolve to; an earlier entry is never replaced.
void CKvMnemonicNode::AddResolutions(Index& index) {
    for (const auto& child : children_) {
        index.try_emplace(Upper(child->definition_.short_form), child.get());
        index.try_emplace(Upper(child->definition_.long_form), child.get());
        // Entered before the next sibling, so a name below an optional child wins over the same
        // name on a later sibling.
        if (child->definition_.IsOptional()) child->AddResolutions(index);
    }
}

HRESULT CKvMnemonicNode::ReadTree(BSTR path) {
    // The old tree goes first, so any failure leaves this node without children.
    Clear();
    CComPtr<IXMLDOMDocument> document = LoadXmlFile(path);
    if (!document) return E_FAIL;
    CComPtr<IXMLDOMNode> tree = SelectSingle(document, u"//cmdtree");
    if (!tree) return E_FAIL;
    const HRESULT result = ReadChildren(tree, this);
    if (FAILED(result)) Clear();
    return result;
}

HRESULT CKvMnemonicNode::ReadChildren(IXMLDOMNode* xml, CKvMnemonicNode* parent) {
    if (xml == nullptr) return S_FALSE;
    const std::vector<CComPtr<IXMLDOMNode>> elements = SelectAll(xml, u"header");
    // Tested before the depth: a node at depth kSuffixSlots is accepted as a leaf, and only a
    // header below it fails the file.
    if (elements.empty()) return S_OK;
    // A header has at most one level per suffix slot.
    if (Depth(parent) >= kSuffixSlots) return E_FAIL;
    for (const CComPtr<IXMLDOMNode>& element : elements) {
        auto node = std::make_unique<CKvMnemonicNode>();
        CKvMnemonicNode* added = node.get();
        // Linked before its own headers are read, because Depth counts through the parent
        // pointers. ReadTree clears the partly built tree after a failure.
        parent->AddChild(std::move(node));
        HRESULT result = ReadAttributes(element, added);
        if (SUCCEEDED(result)) result = ReadChildren(element, added);
        if (FAILED(result)) return result;
    }
    return S_OK;
}

HRESULT CKvMnemonicNode::ReadAttributes(IXMLDOMNode* element, CKvMnemonicNode* node) {
    const std::u16string short_form = AttributeText(element, u"short");
    // Such a node stays in the tree with the definition it was constructed with, and its child
    // headers are still read.
    if (short_form.empty()) return S_OK;
    const SHORT level = Truncate16(WideToLong(AttributeText(element, u"level")));
    // The level indexes the suffix slots.
    if (level < 0 || level >= kSuffixSlots) return E_FAIL;
    // Both forms are stored in upper case. The id keeps its 16 bits on the way through SHORT:
    // 40000 becomes -25536 and then 40000 again as a WORD.
    node->SetDefinition(Upper(ToAnsi(short_form)), Upper(ToAnsi(AttributeText(element, u"long"))),
                        static_cast<WORD>(Truncate16(WideToLong(AttributeText(element, u"id")))),
                        AttributeText(element, u"opt") == u"1",
                        Truncate16(WideToLong(AttributeText(element, u"suffix"))), level);
    return S_OK;
}

HRESULT CKvMnemonicNode::ResolveHeader(CKvQueuedMessage& unit, CKvMnemonicNode*& position,
                                       LONG (&suffixes)[kSuffixSlots], ULONG& number) {
    // `position`, `number` and the unit's header level are written only on success, but suffix
    // slots and marks set before a failure remain. Slots of levels that the header does not pass
    // through keep the caller's values.
    if (unit.GetHeaderCount() == 0) return KV_E_COMMAND_HEADER;
    CKvMnemonicNode* current = position;
    // Without a rooted header the marks of the previous unit are kept, since GetPathPosition needs
    // them to find the common path.
    if (current == nullptr || (unit.GetFlags() & MU_ROOTED) != 0) {
        current = GetTop();
        current->ResetMatched();
    }
    unit.ResetHeaderPosition();
    while (const CKvHeaderElement* element = unit.NextHeaderElement()) {
        current = current->FindChild(element->mnemonic);
        if (current == nullptr) return KV_E_UNDEFINED_HEADER;
        const CKvMnemonic& definition = current->definition_;
        // Only a node made in code can hold such a level; files are checked.
        if (definition.level < 0 || definition.level >= kSuffixSlots) return E_INVALIDARG;
        LONG& slot = suffixes[definition.level];
        switch (definition.suffix_kind) {
            case 0:
                if (!element->suffix.empty()) return KV_E_HEADER_SUFFIX_NOT_ALLOWED;
                slot = 0;
                break;
            case 1:
                // A missing suffix counts as 1.
                slot = element->suffix.empty() ? 1 : DigitsValue(element->suffix);
                break;
            case 2:
                // The suffix may be written here but must be 1; the slot still receives 0, as for
                // a mnemonic without a suffix.
                if (!element->suffix.empty() && DigitsValue(element->suffix) != 1) {
                    return KV_E_HEADER_SUFFIX_NOT_ALLOWED;
                }
                slot = 0;
                break;
            default:
                slot = 0;
        }
    }
    position = current->GetPathPosition();
    unit.SetHeaderLevel(static_cast<WORD>(current->definition_.level));
    number = current->definition_.command_number;
    return S_OK;
}

}  // namespace quor::remote
