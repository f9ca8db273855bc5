#pragma once
// Local properties: settings the executive keeps for one command set instead
// of passing them to an instrument server, chiefly the units in which
// numbers are written and answered. Properties form a forest by their parent
// ids; setting one sets every property below it.
#include <map>

#include "platform/com/ccomvariant.h"

namespace quor::remote {

class CKvLocalProperty {
public:
    CKvLocalProperty() = default;
    CKvLocalProperty(const CKvLocalProperty& other);
    CKvLocalProperty& operator=(const CKvLocalProperty& other);
    virtual ~CKvLocalProperty() = default;

    WORD parent = 0;  // 0: a top property
    CComVariant reset_value;
    CComVariant current_value;
};

class CKvLocalPropertyMap {
public:
    CKvLocalPropertyMap() = default;
    virtual ~CKvLocalPropertyMap() = default;

    // The property `id` (made when absent) takes `value` as its reset and
    // current value, and `parent`. Id 0 does nothing.
    void Define(WORD id, const VARIANT* value, WORD parent);
    // A copy of the current value into `out`, which is initialised first.
    // Raises 0xC0041008 for an id the map does not hold.
    void GetValue(VARIANT* out, WORD id) const;
    // Gives `value` to the property (made when absent) and to all its
    // descendants, level by level; each is visited once, even where the
    // file's parents form a loop.
    void SetValue(WORD id, const VARIANT* value);
    void ResetAll();
    // The id of the property's top ancestor. Raises 0xC0041008 with the id
    // that is missing, also for a parent chain that loops (it has no top).
    WORD GetRootId(WORD id) const;

    size_t GetCount() const { return properties_.size(); }

private:
    std::map<WORD, CKvLocalProperty> properties_;
};

}  // namespace quor::remote
