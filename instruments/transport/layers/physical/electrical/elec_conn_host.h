#pragma once
// What the electrical connector's hosts share: the signal the child
// application placed on the connector is told to every controller ("Mapping"
// of its placement, 0 once it is removed), and a second receiver of a
// connector pair tells its receive controllers so.
#include <cstdint>
#include <vector>

#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/layers/physical/electrical/elec_conn_signals.h"
#include "instruments/transport/layers/physical/ethernet/layer_remount_application.h"

template <class Base>
class ElecConnHost : public LayerRemountApplication<Base> {
public:
    using LayerRemountApplication<Base>::LayerRemountApplication;

    void AddChildApplication(ApfTestApplication* child) override {
        LayerRemountApplication<Base>::AddChildApplication(child);
        DbAppParamBase* placement = child ? child->GetAppParam() : nullptr;
        TellMapping(placement ? placement->GetMapping() : 0);
    }
    // Told before the child leaves the list.
    void RemoveChildApplication(ApfTestApplication* child) override {
        TellMapping(0);
        LayerRemountApplication<Base>::RemoveChildApplication(child);
    }

protected:
    // The controllers told the signal; none before they are made.
    virtual std::vector<ElecConnMapped*> Mapped() const = 0;

private:
    void TellMapping(std::uint32_t mapping) {
        DbAccessKey key(&this->GetDbManager());
        for (ElecConnMapped* controller : Mapped()) controller->SetSignalMapping(mapping);
    }
};

// The controller of `part`, or null before the controllers are made.
template <class Controller, class Host>
Controller* ElecConnController(const Host& host, std::size_t part) {
    return host.Controls().At(part) ? &host.template GetController<Controller>(part) : nullptr;
}
