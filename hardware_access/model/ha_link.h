#pragma once
// A link of a card: the units chained on it, by unit number.
#include "hardware_access/model/children.h"
#include "hardware_access/model/ha_unit.h"
#include "hardware_access/model/handle.h"

class CHaLink {
public:
    explicit CHaLink(ULONG address) : address_(address) {}
    virtual ~CHaLink();
    CHaLink(const CHaLink&) = delete;
    CHaLink& operator=(const CHaLink&) = delete;

    ULONG GetAddress() const { return address_; }

    // A bare unit: the model gives it the hardware object and its identity.
    CHaUnit* AddUnit(ULONG h) { return units_.Add(h); }
    CHaUnit* GetUnit(ULONG h) const { return units_.Get(h); }
    bool UnitExists(ULONG h) const { return units_.Exists(h); }
    ULONG GetUnitCount() const { return units_.Count(); }
    CHaUnit* GetUnitByIndex(ULONG i) const { return units_.ByIndex(i); }
    void RemoveUnit(ULONG h) { units_.Remove(h); }

private:
    Children<CHaUnit, UnitKey> units_;
    ULONG address_;
};
