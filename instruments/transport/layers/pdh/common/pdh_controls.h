#pragma once
// The PDH family's controllers, each served by its rows (pdh_rows.h):
//   - configuration: the valid framings at each reset, then those a child
//     application's Mapping allows, while the record is editable (and
//     watched); SetChildAppParam and ClearChildAppParam evaluate at once;
//   - injection: the types each framing offers (a value that leaves its
//     set is sent at once), the rate range of the automated type (a clamp
//     alone is not sent), the masks, and member states by framing;
//   - statistics: member states by framing, the masks, and the layer's
//     service-disruption triggers.
// Each follows the configuration (observer type 2). With `second_receiver`,
// the application's instance 1 is supported only in dual-receive mode.
#include <memory>

#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/pdh/common/pdh_rows.h"

class DbAppParamBase;
class DbDataBase;
class PdhConfiguration;
template <class T>
class DbDataValidList;

namespace pdh_detail {
// The application's instance number, by the name that owns its parameters.
std::uint32_t InstanceOf(DbAppParamBase& parameters);
// False for the second receiver outside dual-receive mode.
bool SecondReceiverSupported(bool rule, std::uint32_t instance, TestCaseHandler* test);
// Each mask row of the framing; true when a value changed.
bool ApplyMasks(DbObject& record, std::span<const PdhMaskValue> masks, double framing);
std::uint8_t FramingOf(const DbObject& configuration);
}  // namespace pdh_detail

class PdhConfigurationControl : public SCtrlAppConfiguration {
public:
    PdhConfigurationControl(const PdhConfigurationRows& rows, const LayerContext& layer, DbObject& record);

    void SetChildAppParam(DbAppParamBase* child);
    void ClearChildAppParam() { SetChildAppParam(nullptr); }
    void ResetAndUpdate() override;
    bool IsSupported() override;

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    DbDataValidList<std::uint8_t>& Framing() const;

    const PdhConfigurationRows& rows_;
    std::uint32_t instance_;
    DbAppParamBase* child_ = nullptr;
};

class PdhInjectionControl : public LayerInjectionRules<SCtrlAppInjection> {
public:
    PdhInjectionControl(const PdhInjectionRows& rows, const LayerContext& layer, DbObject& record);

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    const PdhInjectionRows& rows_;
    DbObject& configuration_;
};

class PdhStatisticControl : public LayerStatisticRules<SCtrlAppStatisticWithSdt> {
public:
    PdhStatisticControl(const PdhStatisticRows& rows, const LayerContext& layer, DbObject& record);
    bool IsSupported() override;

protected:
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;

private:
    const PdhStatisticRows& rows_;
    DbObject& configuration_;
    std::uint32_t instance_;
};

// The maker of a PDH controller over its part's record.
template <class Controller, const auto& Rows>
std::unique_ptr<LayerControl> MakePdhControlOf(const LayerContext& layer, std::size_t part, std::size_t instance) {
    return std::make_unique<LayerController<Controller>>(Rows, layer, layer.records.At(part, instance));
}
