#pragma once
// What the service disruption controllers share: one state walk over their
// object, and the test-case handler they find by name and watch (type 2)
// while they hold it. A controller leaves whatever it watches when it lets
// the handler go and when it is destroyed.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/state/sctrl_config.h"
#include "instruments/transport/database/state/sctrl_inject.h"
#include "instruments/transport/database/state/sctrl_statistic.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_app_param.h"

class ApfTestApplication;
class ApfTestApplicationRx;
class Subject;
class TestCaseHandler;

// The receive application of that name in the application's factory, or
// null when there is none or it is no receive application.
ApfTestApplicationRx* FindSdtReceiveApplication(const ApfTestApplication& application, const std::string& name);

template <class Family>
class SCtrlSdtBase : public Family {
public:
    DbObject* GetDbObject() override { return &object_; }
    TestCaseHandler* GetHandler() const { return handler_; }

protected:
    // Which of the handler's objects the controller watches.
    using HandlerSubjects = std::vector<Subject*> (*)(TestCaseHandler&);
    using Watch = std::pair<Subject*, unsigned char>;

    // Watches each subject with its type for as long as it lives.
    SCtrlSdtBase(std::string name, ApfTestApplication* application, DbObject& object, DbSdtAppParam& parameters,
                 HandlerSubjects subjects, std::initializer_list<Watch> watched);
    ~SCtrlSdtBase() override;

    // The placement has an owner and a handler is attached.
    bool IsPlacedAndAttached() const { return parameters_.GetOwner() != nullptr && handler_ != nullptr; }
    // Reserved, on a data path.
    bool IsReservedOnPath() const { return parameters_.GetReserved() && !parameters_.GetActiveDataPath().empty(); }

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
    HandlerSubjects subjects_;
    std::vector<Watch> own_;
    std::vector<Subject*> watched_;
};

extern template class SCtrlSdtBase<SCtrlInject>;
extern template class SCtrlSdtBase<SCtrlStatistic>;
extern template class SCtrlSdtBase<SCtrlConfig>;
