#pragma once
// What the service disruption controllers share: their rows (name,
// readiness, applicability, the handler's objects they watch), one state
// walk over their object, and the test-case handler they find by name and
// watch (type 2) while they hold it. A controller leaves whatever it
// watches when it lets the handler go and when it is destroyed.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/test_case/state/sctrl_config.h"
#include "instruments/transport/test_case/state/sctrl_inject.h"
#include "instruments/transport/test_case/state/sctrl_statistic.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_app_param.h"

class ApfTestApplication;
class ApfTestApplicationRx;
class Subject;
class TestCaseHandler;

// What a controller's readiness or applicability asks.
enum class SdtCondition : std::uint8_t {
    Always,
    Reserved,           // the placement's "Reserved"
    PlacedAndAttached,  // the placement has an owner and a handler is attached
    ReservedOnPath,     // reserved, with a non-empty "ActiveDataPath"
};

// A controller as rows; `handler_subjects` gives the objects of the handler
// it watches while it holds one.
struct SdtControlRows {
    const char* name;
    SdtCondition ready;
    SdtCondition applicable;
    std::vector<Subject*> (*handler_subjects)(TestCaseHandler&);
};

// The receive application of that name in the application's factory, or
// null when there is none or it is no receive application.
ApfTestApplicationRx* FindSdtReceiveApplication(const ApfTestApplication& application, const std::string& name);

template <class Family>
class SCtrlSdtBase : public Family {
public:
    DbObject* GetDbObject() override { return &object_; }
    TestCaseHandler* GetHandler() const { return handler_; }
    bool IsReady() override { return Holds(rows_.ready); }
    bool IsApplicable() override { return Holds(rows_.applicable); }

protected:
    using Watch = std::pair<Subject*, unsigned char>;

    // Watches each subject with its type for as long as it lives.
    SCtrlSdtBase(const SdtControlRows& rows, ApfTestApplication* application, DbObject& object,
                 DbSdtAppParam& parameters, std::initializer_list<Watch> watched);
    ~SCtrlSdtBase() override;

    // The object's code under the family's condition, given to every
    // member; whether the object's code or a member's moved.
    bool UpdateObjectState() {
        const std::uint32_t before = object_.GetState();
        bool members = false;
        const std::uint32_t after = this->ForceState(before, this->GetCondition(), &members);
        object_.SetState(after);
        return after != before || members;
    }
    // Looks the handler up and watches it; "Unable to retreive a reference
    // to TestCaseHandler" when no application has that name. An empty name
    // lets the one held go.
    void AttachHandler(const std::string& name);
    void DropHandler();

    ApfTestApplication* application_;
    DbObject& object_;
    DbSdtAppParam& parameters_;
    TestCaseHandler* handler_ = nullptr;

private:
    bool Holds(SdtCondition condition) const;

    const SdtControlRows& rows_;
    std::vector<Watch> own_;
    std::vector<Subject*> watched_;
};

extern template class SCtrlSdtBase<SCtrlInject>;
extern template class SCtrlSdtBase<SCtrlStatistic>;
extern template class SCtrlSdtBase<SCtrlConfig>;
