#pragma once
// The error performance records of one receive application: one per
// standard of its mask and end, registered with its database and owned
// here until the factory goes.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/test_case/epms/db_epms_statistic_rx.h"
#include "instruments/transport/test_case/epms/epms_standard.h"

class DbBaseStatistic;
class DbManager;

class EpmsFactory {
public:
    // The far end only for a standard that has one, and never for "Rs".
    EpmsFactory(std::string ownerName, std::uint32_t standardsMask, DbManager& manager, std::string layerPrefix);
    EpmsFactory(const EpmsFactory&) = delete;
    EpmsFactory& operator=(const EpmsFactory&) = delete;
    // Per standard, near then far: unregistered and deleted.
    virtual ~EpmsFactory();

    // Null for a standard of 11 or more, another end, or a record not made.
    DbEpmsStatisticRx* GetDbObject(int standard, int end) const;
    // In creation order.
    const std::vector<DbBaseStatistic*>& GetDbObjects() const { return objects_; }
    std::uint32_t GetStandardsMask() const { return mask_; }

private:
    using Records = std::array<std::unique_ptr<DbEpmsStatisticRx>, kEpmsStandardCount>;
    void Create(Records& records, int standard, EpmsEnd end, const std::string& owner, const std::string& name);

    std::uint32_t mask_;
    DbManager& manager_;
    std::array<Records, 2> records_;
    std::vector<DbBaseStatistic*> objects_;
};
