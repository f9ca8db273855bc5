#pragma once
// The one host of every described layer: its records made from the
// description when the application creates its objects, put into the role
// lists, and destroyed with it. A layer is its identifier, its description
// and its own rules.
#include <cstddef>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/framework/apf_identifier.h"
#include "instruments/transport/framework/application/apf_application.h"
#include "instruments/transport/framework/application/db_app_param_base.h"
#include "instruments/transport/layers/common/layer_records.h"

template <class Base>
class LayerApplication : public Base {
public:
    LayerApplication(const LayerDescription& layer, const ApfIdentifier& identifier)
        : Base(identifier), records_(layer) {}

    void CreateDbObjects() override {
        this->SetAppParam(new DbAppParamBase(DbObjectIdentifier(this->GetIdentifier().GetName(), "AppParam")));
        records_.Create(this->GetIdentifier().GetName(), this->GetDbManager());
        records_.ForEachByRole([this](LayerRole role, DbObject& record) { AddByRole(role, record); });
        Base::CreateDbObjects();
    }
    void DestroyDbObjects() override {
        records_.Destroy();
        Base::DestroyDbObjects();
    }

    // The record of a part (in table order) and instance.
    template <class Record>
    Record& Get(std::size_t part, std::size_t instance = 0) const {
        return static_cast<Record&>(records_.At(part, instance));
    }
    const LayerRecords& Records() const { return records_; }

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
};
