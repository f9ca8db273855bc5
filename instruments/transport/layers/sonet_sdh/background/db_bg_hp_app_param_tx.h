#pragma once
// The parameters of the high-order path background transmitter "SdhHpBGTx":
// how many STS-1 timeslots the line has, those the foreground paths take,
// and whether the foreground carries GFP or a concatenation group. The test
// tree writes them and sends the object.
#include <cstdint>

#include "instruments/transport/database/list_container.h"
#include "instruments/transport/layers/common/layer_app_param.h"

class DbBgHpAppParamTx : public LayerAppParam {
public:
    using Timeslots = ListContainer<unsigned int>;

    explicit DbBgHpAppParamTx(const DbObjectIdentifier& identifier);

    // Each validates, sets and updates.
    void SetMaximumTimeslot(unsigned int count);
    void SetForegroundTimeslotsNumber(const Timeslots& timeslots);
    void SetNextGenStatus(bool next_gen);
    // Each asks the owner for current values first.
    unsigned int GetMaximumTimeslot();
    // The member itself, refreshed.
    DbData<Timeslots>& GetForegroundTimeslotsNumber();
    bool GetNextGenStatus();

    // An empty foreground and no GFP; the line's size stays.
    void SetDefaults() override;

private:
    DbData<Timeslots> foreground_{DbDataIdentifier("ForegroundTimeslotsNumber")};
};
