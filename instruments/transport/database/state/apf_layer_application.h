#pragma once
// What every layer's test application repeats, done once: its objects by
// role, each with its controller; objects created and registered, then
// controllers made; controllers attached when the application joins a test
// and detached when it leaves; their objects reset when it is mounted;
// everything deleted in reverse. The coupled configurations follow their
// twin's through one coupled-sync processor each. A layer is its
// identifier, its parts and its own rules.
#include <functional>
#include <memory>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/state/sctrl_app_base.h"
#include "instruments/transport/database/state/sctrl_config.h"
#include "instruments/transport/database/state/sctrl_inject.h"
#include "instruments/transport/database/state/sctrl_statistic.h"
#include "instruments/transport/framework/application/apf_application.h"
#include "instruments/transport/framework/application/apf_test_application.h"
#include "instruments/transport/framework/application/db_app_param_base.h"
#include "instruments/transport/framework/application/processor_sync_coupled.h"

enum class ApfLayerRole { Configuration, CoupledConfiguration, Injection, Statistic };

template <class Base>
class ApfLayerApplication : public Base {
public:
    using Base::Base;
    using MakeObject = std::function<std::unique_ptr<DbObject>()>;
    // Gets the application, after every object exists.
    using MakeController = std::function<std::unique_ptr<SCtrlBaseContext>(ApfLayerApplication&)>;
    // The placement object, given the application's name.
    using MakeParam = std::function<DbAppParamBase*(const std::string& owner)>;

    // DestroyDbObjects has normally run; the database may be gone by now,
    // so what is left is only deleted.
    ~ApfLayerApplication() override {
        syncs_.clear();
        controllers_.clear();
    }

    // One object of the layer, and how its controller is made.
    void AddPart(ApfLayerRole role, MakeObject object, MakeController controller) {
        parts_.push_back({role, std::move(object), std::move(controller), nullptr});
    }
    // An application whose placement says more than where it sits; the
    // default is the plain "AppParam".
    void SetParamMaker(MakeParam maker) { make_param_ = std::move(maker); }
    // The object of the part at `index` (in the order added).
    template <class T>
    T& Object(std::size_t index) const {
        return static_cast<T&>(*parts_.at(index).object);
    }

    void CreateDbObjects() override {
        const std::string& name = this->identifier_.GetName();
        this->SetAppParam(make_param_ ? make_param_(name) : new DbAppParamBase(DbObjectIdentifier(name, "AppParam")));
        for (Part& part : parts_) {
            objects_.push_back(part.make_object());
            part.object = objects_.back().get();
            Manager().Register(part.object, true);
            AddByRole(part);
        }
        Base::CreateDbObjects();
    }
    // Controllers are made and destroyed under the database key: the module's
    // updates are applied, and told to them at once, under it, so none is
    // told while one is half made or half gone.
    void CreateControllers() override {
        DbAccessKey key(&Manager());
        for (Part& part : parts_) {
            controllers_.push_back(part.make_controller(*this));
            if (part.role == ApfLayerRole::CoupledConfiguration)
                syncs_.push_back(std::make_unique<ProcessorSyncCoupled>(static_cast<DbCoupledObject&>(*part.object),
                                                                        *this->GetAppParam()));
        }
    }
    void DestroyControllers() override {
        DbAccessKey key(&Manager());
        while (!syncs_.empty()) syncs_.pop_back();
        while (!controllers_.empty()) controllers_.pop_back();
    }
    void DestroyDbObjects() override {
        Base::DestroyDbObjects();
        DestroyLayerObjects();
    }

    void JoinTestStructure(TestCaseHandler* handler) override {
        Base::JoinTestStructure(handler);
        for (auto& controller : controllers_) AsApplicationControl(*controller).AttachApplication(handler);
    }
    void LeaveTestStructure() override {
        for (auto& controller : controllers_) AsApplicationControl(*controller).DetachApplication();
        Base::LeaveTestStructure();
    }
    void Mount(const std::string& path, std::uint32_t value) override {
        for (auto& controller : controllers_) AsApplicationControl(*controller).ResetObjects();
        Base::Mount(path, value);
    }
    // Binds each coupled configuration to the twin's of the same name and
    // starts following it.
    // Before the controllers exist there is nothing to bind yet.
    void SetCoupledApplication(ApfTestApplication* coupled) override {
        std::size_t sync = 0;
        for (const Part& part : parts_) {
            if (part.role != ApfLayerRole::CoupledConfiguration || sync >= syncs_.size()) continue;
            ProcessorSyncCoupled& processor = *syncs_[sync++];
            processor.Deactivate();
            processor.SetCoupledObject(coupled ? coupled->FindCoupledObject(part.object->GetIdentifier()) : nullptr);
            processor.Activate();
        }
        Base::SetCoupledApplication(coupled);
    }
    void ClearCoupledApplication() override {
        for (auto& sync : syncs_) sync->Deactivate();
        Base::ClearCoupledApplication();
    }

private:
    struct Part {
        ApfLayerRole role;
        MakeObject make_object;
        MakeController make_controller;
        DbObject* object;
    };
    // What the layer helper needs of every application controller.
    struct ApplicationControl {
        std::function<void(TestCaseHandler*)> AttachApplication;
        std::function<void()> DetachApplication;
        std::function<void()> ResetObjects;
    };

    static ApplicationControl AsApplicationControl(SCtrlBaseContext& controller) {
        if (auto* c = dynamic_cast<SCtrlAppBase<SCtrlInject>*>(&controller)) return Control(c);
        if (auto* c = dynamic_cast<SCtrlAppBase<SCtrlConfig>*>(&controller)) return Control(c);
        return Control(&dynamic_cast<SCtrlAppBase<SCtrlStatistic>&>(controller));
    }
    template <class Controller>
    static ApplicationControl Control(Controller* c) {
        return {[c](TestCaseHandler* h) { c->AttachApplication(h); }, [c] { c->DetachApplication(); },
                [c] { c->ResetObjects(); }};
    }

    DbManager& Manager() { return this->GetDbManager(); }
    void AddByRole(Part& part) {
        switch (part.role) {
            case ApfLayerRole::CoupledConfiguration: this->AddCoupledObject(part.object); [[fallthrough]];
            case ApfLayerRole::Configuration: this->AddConfigurationObject(part.object); break;
            case ApfLayerRole::Injection: this->AddInjectionObject(part.object); break;
            case ApfLayerRole::Statistic: this->AddStatisticObject(static_cast<DbBaseStatistic*>(part.object)); break;
        }
    }
    void DestroyLayerObjects() {
        for (Part& part : parts_) part.object = nullptr;
        while (!objects_.empty()) {
            Manager().Unregister(objects_.back().get());
            objects_.pop_back();
        }
    }

    std::vector<Part> parts_;
    MakeParam make_param_;
    std::vector<std::unique_ptr<DbObject>> objects_;
    std::vector<std::unique_ptr<SCtrlBaseContext>> controllers_;
    std::vector<std::unique_ptr<ProcessorSyncCoupled>> syncs_;
};
