/*
 * Makes a layer's records from its parts table, registers them with the database manager and
 * removes them again. Create fills one vector per part, placed by the part's table index whatever
 * the create order, so lookups and the role walk can index by part and instance. Destroy uses the
 * manager that Create stored, and the destructor runs it, so that manager must outlive the
 * records.
 */
#include "instruments/transport/layers/common/layer_records.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"

std::string LayerFamilyValue(const LayerFamily& family, std::size_t instance) {
    // With two inner values, instance 3 gives 3 / 2 = 1: the number "2" in a counted family,
    // values[1] in a named one.
    const std::size_t outer = instance / family.Inner();
    return family.values.empty() ? std::to_string(outer + 1) : std::string(family.values[outer]);
}

std::string LayerFamilyInnerValue(const LayerFamily& family, std::size_t instance) {
    return family.inner_attribute ? std::string(family.inner_values[instance % family.Inner()]) : std::string();
}

LayerRecords::~LayerRecords() { Destroy(); }

void LayerRecords::Create(const std::string& owner, DbManager& manager, const std::function<void()>& placement) {
    manager_ = &manager;
    records_.resize(layer_.parts.size());
    bool placed = false;
    for (std::size_t step = 0; step < layer_.parts.size(); ++step) {
        const std::size_t part = layer_.orders.create.empty() ? step : layer_.orders.create[step];
        const LayerPart& row = layer_.parts[part];
        if (row.family.IsFamily() && !placed) {
            placed = true;
            placement();
        }
        for (std::size_t instance = 0; instance < row.family.Size(); ++instance) {
            DbObjectIdentifier identifier(owner, row.name);
            if (row.family.IsFamily()) identifier.AddAttribute(row.family.attribute, LayerFamilyValue(row.family, instance));
            if (row.family.inner_attribute)
                identifier.AddAttribute(row.family.inner_attribute, LayerFamilyInnerValue(row.family, instance));
            records_[part].push_back(row.make(identifier));
            // The manager gets a raw pointer that stays good while the vector grows, since growth
            // moves the unique_ptr and not the record.
            manager.Register(records_[part].back().get(), true);
        }
    }
    if (!placed) placement();
}

// A second call, such as the destructor's after an explicit one, finds records_ empty and does
// nothing; without a Create the null manager_ is not touched.
void LayerRecords::Destroy() {
    for (std::size_t step = 0; step < records_.size(); ++step) {
        const std::size_t part = layer_.orders.destroy.empty() ? step : layer_.orders.destroy[step];
        for (auto& record : records_[part]) {
            manager_->Unregister(record.get());
            record.reset();
        }
    }
    records_.clear();
}

void LayerRecords::ForEachByRole(const std::function<void(LayerRole, DbObject&)>& visit) const {
    const std::size_t parts = records_.size();
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t part = layer_.role_order.empty() ? i : layer_.role_order[i];
        for (const auto& record : records_[part]) visit(layer_.parts[part].role, *record);
    }
}

// An index out of range, or a call before Create, throws std::out_of_range.
DbObject& LayerRecords::At(std::size_t part, std::size_t instance) const { return *records_.at(part).at(instance); }

DbObject* LayerRecords::Find(const std::string& name) const {
    // Families are skipped because their records share one name; a single part has exactly one
    // record, so front() exists after Create.
    for (std::size_t part = 0; part < records_.size(); ++part)
        if (!layer_.parts[part].family.IsFamily() && name == layer_.parts[part].name) return records_[part].front().get();
    return nullptr;
}

bool LayerRecords::HasComObjects() const {
    for (const LayerPart& part : layer_.parts)
        if (part.make_com) return true;
    return false;
}
