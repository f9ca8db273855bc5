#pragma once
// The controller of one timeslot's multiplex section overhead: the valid
// sets of the S1, SS-bit and APS fields by line standard, the SS bits of
// SDH, and the bytes the module or the fields drive kept from clients.
#include <vector>

#include "instruments/transport/database/state/sctrl_app_injection.h"

class DbDataBase;
class DbMsOhInjection;

class SCtrlMsOhInjection : public SCtrlAppInjection {
public:
    SCtrlMsOhInjection(DbMsOhInjection& overhead, DbAppParamBase& parameters);

    // The valid sets, then the defaults and the SS bits, sent.
    void ResetAndUpdate() override;

protected:
    void ResetExtraObjects() override;
    std::uint32_t GetFacts() override;

private:
    DbMsOhInjection& overhead_;
    bool first_;
    // The fields whose valid sets a reset gives, found once by name.
    std::vector<DbDataBase*> fields_;
};
