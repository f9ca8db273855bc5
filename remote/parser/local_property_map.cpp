/*
 * Stores properties by id, each with a reset value, a current value and the id of a parent, 0
 * meaning none. SetValue passes a value down to all descendants, while GetRootId follows the
 * parents upwards. Values are duplicated with VariantCopy, and a failed copy is raised as a COM
 * error.
 */
#include "remote/parser/local_property_map.h"

#include <deque>
#include <set>

#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {

namespace {

// Copies into a temporary first, so a failed copy leaves `target` unchanged.
void CopyValue(CComVariant& target, const VARIANT& source) {
    CComVariant copy;
    const HRESULT result = VariantCopy(&copy, &source);
    if (FAILED(result)) RaiseComError(result);
    target = std::move(copy);
}

}  // namespace

CKvLocalProperty::CKvLocalProperty(const CKvLocalProperty& other) : parent(other.parent) {
    CopyValue(reset_value, other.reset_value);
    CopyValue(current_value, other.current_value);
}

CKvLocalProperty& CKvLocalProperty::operator=(const CKvLocalProperty& other) {
    if (this != &other) {
        CKvLocalProperty copy(other);
        parent = copy.parent;
        reset_value = std::move(copy.reset_value);
        current_value = std::move(copy.current_value);
    }
    return *this;
}

void CKvLocalPropertyMap::Define(WORD id, const VARIANT* value, WORD parent) {
    // Id 0 marks a missing parent and so cannot name a property.
    if (id == 0 || value == nullptr) return;
    CKvLocalProperty property;
    property.parent = parent;
    CopyValue(property.reset_value, *value);
    CopyValue(property.current_value, *value);
    properties_[id] = std::move(property);
}

void CKvLocalPropertyMap::GetValue(VARIANT* out, WORD id) const {
    // Leaves `out` a valid empty VARIANT if the lookup raises. Earlier content is not released, so
    // callers must pass one that owns nothing.
    VariantInit(out);
    const auto found = properties_.find(id);
    if (found == properties_.end()) RaiseComError(KV_E_LOCAL_PROPERTY_NOT_FOUND, id);
    const HRESULT result = VariantCopy(out, &found->second.current_value);
    if (FAILED(result)) RaiseComError(result);
}

void CKvLocalPropertyMap::SetValue(WORD id, const VARIANT* value) {
    if (value == nullptr) return;
    std::deque<WORD> pending{id};
    // Each id is queued once, so parents that form a cycle cannot keep the loop running.
    std::set<WORD> visited{id};
    while (!pending.empty()) {
        const WORD next = pending.front();
        pending.pop_front();
        CopyValue(properties_[next].current_value, *value);
        for (const auto& [child, property] : properties_) {
            if (property.parent == next && visited.insert(child).second) pending.push_back(child);
        }
    }
}

void CKvLocalPropertyMap::ResetAll() {
    for (auto& [id, property] : properties_) CopyValue(property.current_value, property.reset_value);
}

WORD CKvLocalPropertyMap::GetRootId(WORD id) const {
    std::set<WORD> visited;
    WORD current = id;
    for (;;) {
        const auto found = properties_.find(current);
        // A missing parent and a cycle end in the same error, carrying the id where the walk
        // stopped.
        if (found == properties_.end() || !visited.insert(current).second) {
            RaiseComError(KV_E_LOCAL_PROPERTY_NOT_FOUND, current);
        }
        if (found->second.parent == 0) return current;
        current = found->second.parent;
    }
}

}  // namespace quor::remote
