#pragma once
// The one host of every described layer: its records made from the
// description when the application creates its objects, put into the role
// lists, and destroyed with it; their controllers made after them, attached
// when the application joins a test, detached when it leaves, and resetting
// their records when it is mounted. A layer is its identifier, its
// description and its own rules.
#include <cstddef>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/framework/apf_identifier.h"
#include "instruments/transport/framework/application/apf_application.h"
#include "instruments/transport/framework/application/db_app_param_base.h"
#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/layers/common/layer_controls.h"
#include "instruments/transport/layers/common/layer_records.h"

template <class Base>
class LayerApplication : public Base {
public:
    LayerApplication(const LayerDescription& layer, const ApfIdentifier& identifier)
        : Base(identifier), records_(layer), controls_(records_) {}
    // The database may be gone by now: what is left is only deleted.
    ~LayerApplication() override { controls_.Destroy(); }

    void CreateDbObjects() override {
        this->SetAppParam(new DbAppParamBase(DbObjectIdentifier(this->GetIdentifier().GetName(), "AppParam")));
        records_.Create(this->GetIdentifier().GetName(), this->GetDbManager());
        records_.ForEachByRole([this](LayerRole role, DbObject& record) { AddByRole(role, record); });
        if (const MakeLayerComposite make = records_.Description().composite) {
            composite_ = make(this->GetIdentifier().GetName(), this->GetDbManager());
            this->AddStatisticObjects(composite_->GetDbObjects());
        }
        Base::CreateDbObjects();
    }
    void DestroyDbObjects() override {
        records_.Destroy();
        composite_.reset();
        Base::DestroyDbObjects();
    }
    // Made and destroyed under the database key: the module's updates are
    // applied, and told to them, under it, so none is told while one is
    // half made or half gone.
    void CreateControllers() override {
        DbAccessKey key(&this->GetDbManager());
        DbSdtTriggers* triggers = nullptr;
        if constexpr (requires { this->GetSdtTriggers(); }) triggers = this->GetSdtTriggers();
        controls_.Create({records_, *this->GetAppParam(), triggers});
    }
    void DestroyControllers() override {
        DbAccessKey key(&this->GetDbManager());
        controls_.Destroy();
    }
    void JoinTestStructure(TestCaseHandler* handler) override {
        Base::JoinTestStructure(handler);
        controls_.Attach(handler, ActiveCount());
    }
    void LeaveTestStructure() override {
        controls_.Detach();
        Base::LeaveTestStructure();
    }
    void Mount(const std::string& path, std::uint32_t value) override {
        controls_.Reset(ActiveCount());
        Base::Mount(path, value);
    }

    // How many records of each family take part.
    virtual std::uint32_t ActiveCount() const { return kLayerFamilySize; }
    template <class Controller>
    Controller& GetController(std::size_t part, std::size_t instance = 0) const {
        return controls_.Get<Controller>(part, instance);
    }

    // The record of a part (in table order) and instance.
    template <class Record>
    Record& Get(std::size_t part, std::size_t instance = 0) const {
        return static_cast<Record&>(records_.At(part, instance));
    }
    const LayerRecords& Records() const { return records_; }
    LayerComposite* GetComposite() const { return composite_.get(); }

private:
    void AddByRole(LayerRole role, DbObject& record) {
        switch (role) {
            case LayerRole::CoupledConfiguration: this->AddCoupledObject(&record); [[fallthrough]];
            case LayerRole::Configuration: this->AddConfigurationObject(&record); break;
            case LayerRole::Injection: this->AddInjectionObject(&record); break;
            case LayerRole::Statistic: this->AddStatisticObject(static_cast<DbBaseStatistic*>(&record)); break;
        }
    }

    LayerRecords records_;
    std::unique_ptr<LayerComposite> composite_;
    LayerControls controls_;
};
