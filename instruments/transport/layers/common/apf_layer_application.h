#pragma once
// The one host of every described layer: its records made from the
// description when the application creates its objects ("AppParam" among
// them, after the single records and before the families), put into the role
// lists, and destroyed with it; their controllers made after them, attached
// when the application joins a test, detached when it leaves, and resetting
// their records when it is mounted. Each coupled configuration follows its
// twin's through one coupled-sync processor. A layer is its identifier, its
// description and its own rules; a layer not yet described is the host over
// the empty description.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/runtime/apf_identifier.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/application/processor_sync_coupled.h"
#include "instruments/transport/layers/common/layer_com_objects.h"
#include "instruments/transport/layers/common/layer_controls.h"
#include "instruments/transport/layers/common/layer_records.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

inline constexpr LayerDescription kNoLayer{};

template <class Base>
class ApfLayerApplication : public Base {
public:
    // The placement object, given the application's name.
    using MakeParam = std::function<DbAppParamBase*(const std::string& owner)>;

    explicit ApfLayerApplication(const ApfIdentifier& identifier, const LayerDescription& layer = kNoLayer)
        : Base(identifier), records_(layer), controls_(records_), com_(records_) {}
    // The database may be gone by now: what is left is only deleted.
    ~ApfLayerApplication() override {
        syncs_.clear();
        controls_.Destroy();
    }

    // An application whose placement says more than where it sits; the
    // default is the plain "AppParam".
    void SetParamMaker(MakeParam maker) { make_param_ = std::move(maker); }

    void CreateDbObjects() override {
        const std::string& name = this->GetIdentifier().GetName();
        records_.Create(name, this->GetDbManager(), [&] {
            this->SetAppParam(make_param_ ? make_param_(name)
                                          : new DbAppParamBase(DbObjectIdentifier(name, "AppParam")));
        });
        records_.ForEachByRole([this](LayerRole role, DbObject& record) { AddByRole(role, record); });
        if (const MakeLayerComposite make = records_.Description().composite) {
            composite_ = make(this->GetIdentifier().GetName(), this->GetDbManager());
            this->AddStatisticObjects(composite_->GetDbObjects());
        }
        Base::CreateDbObjects();
    }
    void DestroyDbObjects() override {
        com_.Destroy();
        records_.Destroy();
        composite_.reset();
        Base::DestroyDbObjects();
    }
    // The interface manager is asked for only by a layer that has objects.
    void CreateComObjects() override {
        Base::CreateComObjects();
        if (!composite_ && !records_.HasComObjects()) return;
        quor::transport::ComInterfaceManager* interfaces = this->GetMainApp()->GetInterfaceManager();
        com_.Create(interfaces);
        if (composite_) composite_->CreateComObjects(ComContext(interfaces));
    }
    // Unbound from their records here, before those go, so that a client
    // still holding one is answered E_POINTER.
    void DestroyComObjects() override {
        if (composite_) composite_->DestroyComObjects();
        com_.Destroy();
        Base::DestroyComObjects();
    }
    // Made and destroyed under the database key: the module's updates are
    // applied, and told to them, under it, so none is told while one is
    // half made or half gone.
    void CreateControllers() override {
        DbAccessKey key(&this->GetDbManager());
        controllers_gone_ = false;
        DbSdtTriggers* triggers = nullptr;
        if constexpr (requires { this->GetSdtTriggers(); }) triggers = this->GetSdtTriggers();
        const LayerContext context{records_, *this->GetAppParam(), triggers, this->GetIdentifier().GetInstance()};
        InOrder(Orders().controllers, Default::CompositeLast, [&](std::uint8_t step) {
            if (step == kLayerCompositeStep) { if (composite_) composite_->CreateControllers(ComContext(nullptr)); }
            else controls_.Create(context, step);
        });
        records_.ForEachByRole([this](LayerRole role, DbObject& record) {
            if (role == LayerRole::CoupledConfiguration)
                syncs_.push_back({&record, std::make_unique<ProcessorSyncCoupled>(
                                               static_cast<DbCoupledObject&>(record), *this->GetAppParam())});
        });
    }
    void DestroyControllers() override {
        DbAccessKey key(&this->GetDbManager());
        controllers_gone_ = true;
        syncs_.clear();
        InOrder(Orders().controllers, Default::CompositeLast, [&](std::uint8_t step) {
            if (step == kLayerCompositeStep) { if (composite_) composite_->DestroyControllers(); }
            else controls_.Destroy(step);
        });
    }
    // Join, leave, mount and unmount change records and controllers that
    // the message task also reaches: each takes the database key itself.
    void JoinTestStructure(TestCaseHandler* handler) override {
        DbAccessKey key(&this->GetDbManager());
        InOrder(Orders().join, Default::BaseFirst, [&](std::uint8_t step) {
            if (step == kLayerBaseStep) Base::JoinTestStructure(handler);
            else if (step == kLayerCompositeStep) { if (composite_) composite_->Attach(handler); }
            else controls_.Attach(step, handler, ActiveCount());
        });
    }
    void LeaveTestStructure() override {
        DbAccessKey key(&this->GetDbManager());
        InOrder(Orders().leave, Default::CompositeFirst, [&](std::uint8_t step) {
            if (step == kLayerBaseStep) Base::LeaveTestStructure();
            else if (step == kLayerCompositeStep) { if (composite_) composite_->Detach(); }
            else controls_.Detach(step);
        });
    }
    // The records reset before their COM objects' keys exist.
    void Mount(const std::string& path, std::uint32_t value) override {
        DbAccessKey key(&this->GetDbManager());
        const std::uint32_t count = ActiveCount();
        InOrder(Orders().reset, Default::PartsOnly, [&](std::uint8_t part) { controls_.Reset(part, count); });
        InOrder(Orders().enter, Default::BaseLast, [&](std::uint8_t step) {
            if (step == kLayerBaseStep) Base::Mount(path, value);
            else if (step == kLayerCompositeStep) { if (composite_) composite_->Register(path); }
            else com_.Register(step, path, count);
        });
    }
    // Under the path of the mount, which the description still holds; kept
    // in storage of its own, as the base's step rewrites the description.
    void Unmount() override {
        DbAccessKey key(&this->GetDbManager());
        const std::string& path = unmount_path_.assign(this->GetDescription());
        InOrder(Orders().remove, Default::BaseLast, [&](std::uint8_t step) {
            if (step == kLayerBaseStep) Base::Unmount();
            else if (step == kLayerCompositeStep) { if (composite_) composite_->Unregister(path); }
            else com_.Unregister(step, path);
        });
    }
    // Binds each coupled configuration to the twin's of the same name and
    // starts following it; before the controllers exist there is nothing
    // to bind yet.
    void SetCoupledApplication(ApfTestApplication* coupled) override {
        Relate(LayerRelationKind::CoupledTwin, coupled, 0, [&] {
            for (Sync& sync : syncs_) {
                sync.processor->Deactivate();
                sync.processor->SetCoupledObject(coupled ? coupled->FindCoupledObject(sync.record->GetIdentifier())
                                                         : nullptr);
                sync.processor->Activate();
            }
            Base::SetCoupledApplication(coupled);
        });
    }
    void AddChildApplication(ApfTestApplication* child) override {
        Relate(LayerRelationKind::ChildAdded, child, 0, [&] { Base::AddChildApplication(child); });
    }
    // The hooks are told the child's Mapping as it was when it went.
    void RemoveChildApplication(ApfTestApplication* child) override {
        const std::uint8_t mapping = child && child->GetAppParam() ? child->GetAppParam()->GetMapping() : 0;
        Relate(LayerRelationKind::ChildRemoved, child, mapping, [&] { Base::RemoveChildApplication(child); });
    }
    void SetParentApplication(ApfTestApplication* parent) override {
        Relate(LayerRelationKind::ParentSet, parent, 0, [&] { Base::SetParentApplication(parent); });
    }
    void ClearParentApplication() override {
        Relate(LayerRelationKind::ParentSet, nullptr, 0, [&] { Base::ClearParentApplication(); });
    }
    // A member of the group this layer's path carries, attached or detached
    // by the group's application.
    void AttachVcgMember(ApfTestApplication* member) { Relate(LayerRelationKind::VcgMemberAttached, member, 0, [] {}); }
    void DetachVcgMember(ApfTestApplication* member) { Relate(LayerRelationKind::VcgMemberDetached, member, 0, [] {}); }
    // While the test is loaded from a file.
    bool IsLoadingFromFile() const {
        TestCaseHandler* handler = this->GetTestStructure();
        DbTestState* state = handler ? handler->GetTestState() : nullptr;
        return state && state->GetTestState() == TestStateLoadingFromFile;
    }
    void ClearCoupledApplication() override {
        Relate(LayerRelationKind::CoupledTwin, nullptr, 0, [&] {
            for (Sync& sync : syncs_) sync.processor->Deactivate();
            Base::ClearCoupledApplication();
        });
    }

    // How many records of each family take part.
    virtual std::uint32_t ActiveCount() const { return kLayerFamilySize; }
    template <class Controller>
    Controller& GetController(std::size_t part, std::size_t instance = 0) const {
        return controls_.Get<Controller>(part, instance);
    }
    // The same, or null before the controllers are made and once they are gone.
    template <class Controller>
    Controller* FindController(std::size_t part, std::size_t instance = 0) const {
        return controls_.At(part, instance) ? &controls_.Get<Controller>(part, instance) : nullptr;
    }

    // The record of a part (in table order) and instance.
    template <class Record>
    Record& Get(std::size_t part, std::size_t instance = 0) const {
        return static_cast<Record&>(records_.At(part, instance));
    }
    const LayerRecords& Records() const { return records_; }
    const LayerControls& Controls() const { return controls_; }
    LayerComposite* GetComposite() const { return composite_.get(); }
    // The COM object of a part's record, or null.
    IDispatch* GetComObject(std::size_t part, std::size_t instance = 0) const { return com_.At(part, instance); }

private:
    // The base's step unless a row replaces it, then the rows' hooks of the
    // event under the database key, those idle while loading left out then.
    // The rows' hooks tell the controllers: once those are gone (the
    // application stopping while the test structure still moves) there is
    // no one to tell.
    template <class BaseStep>
    void Relate(LayerRelationKind kind, ApfTestApplication* other, std::uint8_t mapping, BaseStep base_step) {
        const std::span<const LayerRelation> relations = records_.Description().relations;
        bool any = false, replaced = false;
        for (const LayerRelation& relation : relations)
            if (relation.kind == kind) any = true, replaced |= relation.replaces_base;
        if (!replaced) base_step();
        if (!any || controllers_gone_) return;
        DbAccessKey key(&this->GetDbManager());
        const bool loading = IsLoadingFromFile();
        const LayerRelationEvent event{kind, *this, other, mapping};
        for (const LayerRelation& relation : relations)
            if (relation.kind == kind && !(relation.idle_while_loading && loading)) relation.hook(event);
    }
    enum class Default { BaseFirst, CompositeFirst, BaseLast, PartsOnly, CompositeLast };
    const LayerOrders& Orders() const { return records_.Description().orders; }
    // The steps of `order`, or of table order with the base's and the
    // composite's steps where `fallback` puts them.
    template <class Step>
    void InOrder(std::span<const std::uint8_t> order, Default fallback, Step step) const {
        if (!order.empty()) {
            for (std::uint8_t each : order) step(each);
            return;
        }
        if (fallback == Default::BaseFirst) step(kLayerBaseStep);
        if (fallback == Default::CompositeFirst) step(kLayerCompositeStep);
        for (std::size_t part = 0; part < records_.Description().parts.size(); ++part)
            step(static_cast<std::uint8_t>(part));
        if (fallback == Default::BaseFirst || fallback == Default::BaseLast || fallback == Default::CompositeLast)
            step(kLayerCompositeStep);
        if (fallback == Default::CompositeFirst || fallback == Default::BaseLast) step(kLayerBaseStep);
    }

    LayerComContext ComContext(quor::transport::ComInterfaceManager* interfaces) const {
        return {interfaces, *this->GetAppParam(), records_.Find("Configuration"),
                this->GetIdentifier().GetInstance()};
    }
    struct Sync {
        DbObject* record;
        std::unique_ptr<ProcessorSyncCoupled> processor;
    };

    void AddByRole(LayerRole role, DbObject& record) {
        switch (role) {
            case LayerRole::CoupledConfiguration: this->AddCoupledObject(&record); [[fallthrough]];
            case LayerRole::Configuration: this->AddConfigurationObject(&record); break;
            case LayerRole::Injection: this->AddInjectionObject(&record); break;
            case LayerRole::Statistic: this->AddStatisticObject(static_cast<DbBaseStatistic*>(&record)); break;
            case LayerRole::Unlisted: break;
        }
    }

    MakeParam make_param_;
    LayerRecords records_;
    std::unique_ptr<LayerComposite> composite_;
    LayerControls controls_;
    LayerComObjects com_;
    std::vector<Sync> syncs_;
    std::string unmount_path_;
    bool controllers_gone_ = false;
};
