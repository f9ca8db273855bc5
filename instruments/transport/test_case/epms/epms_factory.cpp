/*
 * Makes the records that the standards mask selects and keeps them in a table by end and standard,
 * where unselected slots stay null. objects_ lists the same records as plain pointers, valid only
 * while the table owns them.
 */
#include "instruments/transport/test_case/epms/epms_factory.h"

#include "instruments/transport/database/db_manager.h"

EpmsFactory::EpmsFactory(std::string ownerName, std::uint32_t standardsMask, DbManager& manager,
                         std::string layerPrefix)
    : mask_(standardsMask), manager_(manager) {
    const std::string name = layerPrefix + "EpmsStatistic";
    for (int standard = 0; standard < kEpmsStandardCount; ++standard) {
        if (!(mask_ & EpmsBit(standard))) continue;
        // Near before far fixes the order of objects_. Two selected standards that both have a far
        // end give four entries, near, far, near, far; under the prefix "Rs" they give two.
        Create(records_[0], standard, EpmsEnd::Near, ownerName, name);
        if (kEpmsStandards[standard].far_end && layerPrefix != "Rs")
            Create(records_[1], standard, EpmsEnd::Far, ownerName, name);
    }
}

EpmsFactory::~EpmsFactory() {
    for (int standard = 0; standard < kEpmsStandardCount; ++standard)
        for (Records& records : records_)
            if (records[standard]) {
                // The manager is handed the record's pointer, so this comes before the deletion.
                manager_.Unregister(records[standard].get());
                records[standard].reset();
            }
}

void EpmsFactory::Create(Records& records, int standard, EpmsEnd end, const std::string& owner,
                         const std::string& name) {
    DbObjectIdentifier identifier(owner, name);
    // Records of one factory share owner and name; only these two attributes keep their keys
    // apart.
    identifier.AddAttribute("std", kEpmsStandards[standard].name);
    identifier.AddAttribute("end", kEpmsEndNames[static_cast<int>(end)]);
    records[standard] = std::make_unique<DbEpmsStatisticRx>(identifier);
    objects_.push_back(records[standard].get());
    // A key already taken leaves the record unregistered; nothing to report.
    manager_.Register(records[standard].get(), true);
}

DbEpmsStatisticRx* EpmsFactory::GetDbObject(int standard, int end) const {
    if (standard < 0 || standard >= kEpmsStandardCount || end < 0 || end > 1) return nullptr;
    return records_[end][standard].get();
}
