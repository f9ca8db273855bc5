#pragma once
// A service disruption receiver ("SdtRx_1" 161, "SdtRx_2" 162): its
// settings, measurement switch and results, each with its controller and
// its COM object, placed by a DbSdtAppParam. It is a plain test
// application: the triggers it chooses among are the receive layers'.
// The controllers need the application itself (its name and its
// factory), so the host makes them rather than the description.
#include <memory>

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/physical/sdt/com_sdt_configuration_rx.h"
#include "instruments/transport/layers/physical/sdt/com_sdt_injection_rx.h"
#include "instruments/transport/layers/physical/sdt/com_sdt_statistic_rx.h"
#include "instruments/transport/layers/physical/sdt/sctrl_sdt_configuration_rx.h"
#include "instruments/transport/layers/physical/sdt/sctrl_sdt_injection_rx.h"
#include "instruments/transport/layers/physical/sdt/sctrl_sdt_statistic_rx.h"

namespace sdt_rx {

enum Part : std::uint8_t { Configuration, Injection, Statistic };

inline constexpr LayerPart kParts[] = {
    {"SdtConfiguration", LayerRole::Configuration, MakeLayerRecord<DbSdtConfigurationRx>, {}, nullptr,
     MakeLayerComOf<quor::transport::ComSdtConfigurationRx>},
    {"SdtInjection", LayerRole::Injection, MakeLayerRecord<DbSdtInjectionRx>, {}, nullptr,
     MakeLayerComOf<quor::transport::ComSdtInjectionRx>},
    {"SdtStatistic", LayerRole::Statistic, MakeLayerRecord<DbSdtStatisticRx>, {}, nullptr,
     MakeLayerComOf<quor::transport::ComSdtStatisticRx>},
};
// Clients find the settings, then the results, then the switch.
inline constexpr std::uint8_t kEnter[] = {Configuration, Statistic, Injection, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.enter = kEnter}};
static_assert(CheckLayerParts(kLayer));

}  // namespace sdt_rx

class TestAppSdtRxHost : public ApfLayerApplication<ApfTestApplication> {
public:
    explicit TestAppSdtRxHost(const ApfIdentifier& identifier = ApfIdentifier("SdtRx_1", 161));
    ~TestAppSdtRxHost() override;

    // The description's, then the configuration's, the statistics' and the
    // switch's controllers.
    void CreateControllers() override;
    // In that order, then the description's.
    void DestroyControllers() override;
    // The settings, the results and the switch reset, then their COM
    // objects entered under the path; a reset that throws leaves at once.
    // Without controllers (the server stopping) nothing is reset or released.
    void Mount(const std::string& path, std::uint32_t value) override;
    // The trigger link dropped first.
    void Unmount() override;

    DbSdtConfigurationRx& GetConfiguration() const { return Get<DbSdtConfigurationRx>(sdt_rx::Configuration); }
    DbSdtInjectionRx& GetInjection() const { return Get<DbSdtInjectionRx>(sdt_rx::Injection); }
    DbSdtStatisticRx& GetStatistic() const { return Get<DbSdtStatisticRx>(sdt_rx::Statistic); }
    DbSdtAppParam& GetSdtAppParam() const { return static_cast<DbSdtAppParam&>(*GetAppParam()); }
    SCtrlSdtConfigurationRx* GetConfigurationController() const { return configuration_.get(); }
    SCtrlSdtStatisticRx* GetStatisticController() const { return statistic_.get(); }
    SCtrlSdtInjectionRx* GetInjectionController() const { return injection_.get(); }

private:
    std::unique_ptr<SCtrlSdtConfigurationRx> configuration_;
    std::unique_ptr<SCtrlSdtStatisticRx> statistic_;
    std::unique_ptr<SCtrlSdtInjectionRx> injection_;
};
