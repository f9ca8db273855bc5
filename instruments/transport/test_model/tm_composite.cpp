/*
 * Keeps the children of a test tree node and decides by rules which ones may be added. A rule
 * becomes an offer when its functionalities are available and the child slot is not taken.
 * AddChild checks a request against that offer, has the concrete class create the child, and only
 * then lists it, posts the event and calls OnAdded. Saving writes a child count followed by the
 * children; restoring reads the count first and adds missing children through AddChild. The
 * children are raw pointers owned by this node and deleted by Remove or DeleteChildren.
 */
#include "instruments/transport/test_model/tm_composite.h"

#include <algorithm>
#include <optional>
#include <string>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"
#include "instruments/transport/test_model/tm_event_id.h"
#include "instruments/transport/test_model/tm_layer_info_converter.h"
#include "instruments/transport/test_model/tm_test.h"

TmComposite::~TmComposite() = default;

// The direction must match exactly: asking for TmBoth lists only children whose own direction is
// TmBoth, not the one-way ones.
void TmComposite::GetActiveChildren(std::list<TmComponent*>& out, int dir) {
    out.clear();
    for (TmComponent* child : children_)
        if (child->GetLayerInfo().GetDirection() == dir) out.push_back(child);
}

void TmComposite::GetAvailableChildren(std::list<TmChildLayerAvailability>& out, int) {
    out.clear();
    std::list<TmComponent*> active;
    GetActiveChildren(active, TmBoth);
    for (const auto& rule : rules_) {
        TmChildLayerAvailability availability;
        if (IsOffered(*rule, active, availability)) out.push_back(std::move(availability));
    }
}

// True does not promise a free position: the list may still come out empty, and AddChild then
// answers TmPositionNotAvailable instead of TmTypeNotAvailable.
bool TmComposite::IsOffered(const TmChildAllowed& rule, const std::list<TmComponent*>& active,
                            TmChildLayerAvailability& availability) {
    availability.SetNodeType(rule.GetNodeType());
    availability.SetMaximumPosition(rule.GetMaximumPosition());
    const auto& needed = rule.GetRequiredFunctionalities();
    if (std::any_of(needed.begin(), needed.end(),
                    [this](std::uint32_t f) { return !GetModInvApp()->IsFunctionalityAvailable(f, 0); }))
        return false;
    // Positions held by children of the same type must be entered before the positions are
    // computed, because EvaluatePosition compares against this list.
    for (TmComponent* child : active)
        if (child->GetLayerInfo().GetNodeType() == rule.GetNodeType())
            availability.AddUnavailablePosition(child->GetLayerInfo().GetPosition());
    if (IsChildSlotTaken(active, rule.GetNodeType())) return false;
    ComputeAvailablePositions(true, rule, availability, active);
    return true;
}

// What GetAvailableChildren offers for that type, without working out the
// offers of the other types: only their asking for the inventory could
// fail, as it does outside a test.
std::optional<TmChildLayerAvailability> TmComposite::OfferFor(int nodeType, const TmPosition* only) {
    std::list<TmComponent*> active;
    GetActiveChildren(active, TmBoth);
    if (std::any_of(rules_.begin(), rules_.end(), [](const auto& rule) {
            return !rule->GetRequiredFunctionalities().empty();
        }))
        GetModInvApp();
    // A type may have several rules: a refused one lets the search go on, and the first that makes
    // an offer is answered.
    for (const auto& rule : rules_) {
        if (rule->GetNodeType() != nodeType) continue;
        TmChildLayerAvailability availability;
        if (only) availability.KeepOnly(*only);
        if (IsOffered(*rule, active, availability)) return availability;
    }
    return std::nullopt;
}

// By default a single child fills the node, whatever its type; a class that holds several at once
// has to override this.
bool TmComposite::IsChildSlotTaken(const std::list<TmComponent*>& active, int) { return !active.empty(); }

// With checkTaken false, positions already in use are listed as well.
void TmComposite::EvaluatePosition(bool checkTaken, TmChildLayerAvailability& availability,
                                   const TmPosition& position, int, const std::list<TmComponent*>&) {
    if (!availability.Wants(position)) return;
    if (checkTaken) {
        const auto& taken = availability.GetUnavailablePositions();
        if (std::find(taken.begin(), taken.end(), position) != taken.end()) return;
    }
    availability.AddAvailablePosition(position);
}

// Level 1 runs innermost; levels that do not apply stay -1.
void TmComposite::ComputeAvailablePositions(bool checkTaken, const TmChildAllowed& rule,
                                            TmChildLayerAvailability& availability,
                                            const std::list<TmComponent*>& active) {
    // Each entry is the number of positions on that level, -1 where the level is unused. A fourth
    // count means that all five levels apply; otherwise the second and third decide between one,
    // two and three.
    const auto& counts = rule.GetMaximumPosition().GetLevels();
    int used = 1;
    if (counts[3] != -1)
        used = 5;
    else if (counts[1] != -1)
        used = counts[2] != -1 ? 3 : 2;
    // Kept in 64 bits, since the product of several counts can exceed 32 bits.
    std::int64_t total = 1;
    for (int level = 0; level < used; ++level) {
        // A used level with a count below 1 leaves no position at all; returning here also keeps a
        // zero divisor out of the split below.
        if (counts[level] < 1) return;
        total *= counts[level];
    }
    // The index is split level by level like a number with mixed bases. Counts 3 and 4 give 12
    // positions; index 7 yields 7 % 3 = 1 for level 1 and 7 / 3 = 2 for level 2, so the position
    // is (1, 2, -1, -1, -1).
    for (std::int64_t index = 0; index < total; ++index) {
        TmPosition position(-1, -1, -1, -1, -1);
        std::int64_t rest = index;
        for (int level = 0; level < used; ++level) {
            position.SetLevel(level + 1, static_cast<std::int32_t>(rest % counts[level]));
            rest /= counts[level];
        }
        EvaluatePosition(checkTaken, availability, position, rule.GetRuleFlag(), active);
    }
}

const TmChildAllowed* TmComposite::FindRule(int nodeType) const {
    for (const auto& rule : rules_)
        if (rule->GetNodeType() == nodeType) return rule.get();
    return nullptr;
}

TmComponent* TmComposite::FindActiveChild(const TmLayerInfo& info, int dir) {
    std::list<TmComponent*> active;
    GetActiveChildren(active, dir);
    for (TmComponent* child : active)
        if (child->GetLayerInfo().GetNodeType() == info.GetNodeType() &&
            child->GetLayerInfo().GetPosition() == info.GetPosition())
            return child;
    return nullptr;
}

// Without a test there is nobody to tell. PostEvent takes over the new event, so it is not deleted
// here.
void TmComposite::PostChange(std::int32_t kind, const TmLayerInfo& info) {
    if (!GetTest()) return;
    GetTest()->PostEvent(new TmEventId(kind, info.GetDataPaths(), info.GetNodeType()));
}

// The checks run in a fixed order, so a request wrong in several ways is answered by type first,
// then position, then direction. Nothing is listed or announced until CreateChild has returned a
// child.
int TmComposite::AddChild(TmLayerInfo info, TmComponent** created) {
    ExpectDbKey(GetDbManager(), "TmComposite::AddChild");
    const int dir = info.GetDirection();
    // The child gets this node's test mode, whatever the caller put in.
    info.SetTestMode(GetTestMode());
    const std::optional<TmChildLayerAvailability> entry = OfferFor(info.GetNodeType(), &info.GetPosition());
    if (!CanModifyChildren() || !entry) return TmTypeNotAvailable;
    const auto& free = entry->GetAvailablePositions();
    if (std::find(free.begin(), free.end(), info.GetPosition()) == free.end()) return TmPositionNotAvailable;
    if (GetTestMode() == 0 && dir != TmBoth) return TmDirectionNotAllowed;
    if (const TmChildAllowed* rule = FindRule(info.GetNodeType())) info.AddFunctionalities(rule->GetRequiredFunctionalities());
    TmComponent* child = CreateChild(info);
    // A type whose class is not built yet: nothing was made.
    if (!child) return TmNotSupported;
    if (created) *created = child;
    children_.push_back(child);
    PostChange(TmEventId::NodeAdded, child->GetLayerInfo());
    child->OnAdded();
    return TmDone;
}

// A node that may not be modified now answers TmNoSuchChild, just as for a child not found. The
// direction is judged last, so TmDirectionNotAllowed means that the child exists but is one-way.
int TmComposite::RemoveChild(TmLayerInfo info) {
    ExpectDbKey(GetDbManager(), "TmComposite::RemoveChild");
    if (!CanModifyChildren()) return TmNoSuchChild;
    TmComponent* child = FindActiveChild(info, info.GetDirection());
    if (!child) return TmNoSuchChild;
    if (info.GetDirection() != TmBoth) return TmDirectionNotAllowed;
    Remove(child);
    return TmDone;
}

void TmComposite::Remove(TmComponent* child) {
    // Copied first, because the event needs the data paths and the type after the child is gone.
    const TmLayerInfo removed = child->GetLayerInfo();
    children_.remove(child);
    delete child;
    PostChange(TmEventId::NodeRemoved, removed);
}

void TmComposite::RemoveAllChildren() {
    std::list<TmComponent*> active;
    GetActiveChildren(active, GetLayerInfo().GetDirection());
    // The loop runs over its own list, since RemoveChild takes entries out of children_ meanwhile.
    for (TmComponent* child : active) RemoveChild(child->GetLayerInfo());
}

// The child added last goes first. Each one leaves the list before it is deleted, so children_
// never holds a dangling pointer; unlike Remove, this posts no event.
void TmComposite::DeleteChildren() {
    while (!children_.empty()) {
        TmComponent* child = children_.back();
        children_.pop_back();
        delete child;
    }
}

void TmComposite::CompleteTree() {
    for (TmComponent* child : children_) child->CompleteTree();
}

void TmComposite::SaveContent(DbStream& stream, int dir, bool second) {
    std::list<TmComponent*> active;
    GetActiveChildren(active, TmBoth);
    // Counts the same children that the loops below save, because RestoreContent reads that many
    // elements.
    stream.SerializeInfo("NumberOfChild", static_cast<std::uint8_t>(active.size()));
    std::map<int, TmComponent*> ordered;
    for (TmComponent* child : active)
        if (!OrderChildForSave(child, ordered)) child->Save(stream, dir, second);
    // Children claimed by OrderChildForSave come after the unclaimed ones, by ascending key.
    for (auto& [key, child] : ordered) child->Save(stream, dir, second);
}

void TmComposite::WriteDescriptionContent(DbStream& stream, int dir, bool second) {
    std::list<TmComponent*> active;
    GetActiveChildren(active, TmBoth);
    for (TmComponent* child : active) child->WriteDescription(stream, dir, second);
}

void TmComposite::RestoreContent(DbStream& stream, int dir, bool second) {
    std::uint8_t count = 0;
    if (!stream.DeserializeInfo("NumberOfChild", count) || count == 0) return;
    for (int n = 0; n < count; ++n) {
        DbIdentifier element;
        stream.ReadObjectIdentifier(element);
        TmLayerInfo info;
        TmLayerInfoConverter::Instance().ToLayerInfo(element, info);
        // A child already at this type and position is restored in place. Otherwise AddChild makes
        // it under its usual checks, so a node that may not be modified now ends the restore with
        // the exception.
        TmComponent* child = FindActiveChild(info, TmBoth);
        if (!child && AddChild(info, &child) != TmDone)
            throw ExceptionUnexpectedFailure("Cannot create required child " + element.GetName(), "TmComposite",
                                             __LINE__);
        child->Restore(stream, dir, second);
    }
}
