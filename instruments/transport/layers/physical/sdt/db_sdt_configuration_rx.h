#pragma once
// What the service disruption measurement is set to: the layer and the
// trigger chosen among the valid ones (one each at most), the receive
// applications serving that layer, the test period and the no-defect time
// (microseconds, steps of 100), and copies of the handler and data path it
// runs on. The times are ranged [0, 0] until the controller's reset gives
// their ranges. The kit describes neither list members with valid sets nor
// text lists, so the members are this record's own.
#include <cstdint>
#include <string>

#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/database/string_container.h"

class DbSdtConfigurationRx : public DbObject {
public:
    static constexpr std::uint32_t kTestPeriod = 100000;
    static constexpr std::uint32_t kNoDefectTime = 10000;
    static constexpr std::uint32_t kStep = 100;

    explicit DbSdtConfigurationRx(const DbObjectIdentifier& identifier);

    // Each validates the element and makes the list hold it alone, then
    // sends; an element held already is sent again unchanged.
    void SetLayer(std::uint16_t layer);
    void SetTrigger(std::uint32_t trigger);
    // 0 for none; more than one element is refused, never cut.
    std::uint16_t GetLayer();
    std::uint32_t GetTrigger();
    // A multiple of 100 within the range; a no-defect time above the new
    // period drops to the period less 100.
    void SetTestPeriod(std::uint32_t microseconds);
    void SetNoDefectTime(std::uint32_t microseconds);
    std::uint32_t GetTestPeriod();
    std::uint32_t GetNoDefectTime();
    std::string GetActiveDataPath();
    // The selections emptied (their valid sets kept), the times and copies
    // at their defaults; AppId stays. Nothing is told.
    void SetDefaults() override;

    DbDataListValidList<std::uint16_t>& Layer() { return layer_; }
    DbDataListValidList<std::uint32_t>& Trigger() { return trigger_; }
    DbData<ListContainer<std::string>>& AppId() { return app_id_; }
    DbDataValidRange<std::uint32_t>& TestPeriod() { return test_period_; }
    DbDataValidRange<std::uint32_t>& NoDefectTime() { return no_defect_time_; }
    DbData<StringContainer>& ActiveTCH() { return active_tch_; }
    DbData<StringContainer>& ActiveDataPath() { return active_data_path_; }

private:
    DbDataListValidList<std::uint16_t> layer_{DbDataIdentifier("Layer")};
    DbData<ListContainer<std::string>> app_id_{DbDataIdentifier("AppId")};
    DbDataListValidList<std::uint32_t> trigger_{DbDataIdentifier("Trigger")};
    DbDataValidRange<std::uint32_t> test_period_{DbDataIdentifier("TestPeriod"), 0, 0};
    DbDataValidRange<std::uint32_t> no_defect_time_{DbDataIdentifier("NoDefectTime"), 0, 0};
    DbData<StringContainer> active_tch_{DbDataIdentifier("ActiveTCH")};
    DbData<StringContainer> active_data_path_{DbDataIdentifier("ActiveDataPath")};
};
