#pragma once
// The service disruption settings' state and selections. The state: as
// the statistics' until ready and applicable; then read-only while the
// test runs with the measurement on, else editable. The selections: the
// layers the active data path offers (the handler's stored map for that
// path), the smallest selected when they change; the receive application
// serving the selected layer, whose triggers are offered and watched (the
// link); the smallest trigger selected when none is; the selected trigger
// written into that application's "TriggerList". At most one layer is
// ever linked. The no-defect time stays below the test period.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "instruments/transport/layers/physical/sdt/db_sdt_app_param.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_configuration_rx.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_injection_rx.h"
#include "instruments/transport/layers/physical/sdt/sctrl_sdt_base.h"

class DbSdtTriggers;

class SCtrlSdtConfigurationRx : public SCtrlSdtBase<SCtrlConfig> {
public:
    using LayerMap = std::map<std::int32_t, std::string>;

    // Watches the settings (type 1), the placement and the switch (type 2).
    SCtrlSdtConfigurationRx(ApfTestApplication& application, DbSdtConfigurationRx& configuration,
                            DbSdtAppParam& parameters, DbSdtInjectionRx& injection);
    // Lets the link go without clearing the selection there.
    ~SCtrlSdtConfigurationRx() override;

    void Update(Subject* subject, Argument* argument) override;
    bool IsReadOnly() override;
    bool IsEditable() override { return !IsReadOnly(); }

    // At mounting: copies and selections cleared, the ranges given, the
    // defaults sent, the handler let go, then the data path taken anew.
    void ResetAndUpdate();
    // At unmounting: the link dropped and its selection cleared, the
    // handler let go.
    void ReleaseDependencies();

    // The trigger object watched now, or null.
    DbSdtTriggers* GetLinkedTriggers() const { return linked_; }
    const LayerMap& GetLayerMap() const { return layer_map_; }

private:
    using Names = std::vector<std::string>;

    void SyncFromAppParam();
    bool ApplyMemberStates(Subject* subject, Argument* argument);
    bool UpdateSelections(Subject* subject);
    void FollowSecondReceivePath(Subject* subject);
    std::uint32_t FollowLayer();
    void FollowTrigger();
    // The dependency operations on the applications named in `names`:
    // only a single name is acted on.
    void SetDependencies(const Names& names);
    void ClearDependencies(const Names& names, bool clear);
    std::uint32_t SetTriggerValidationList(const Names& names);
    void ApplyTriggerSelection(const std::string& name);
    // The trigger object of the one application named, or null with the
    // operation's trace.
    DbSdtTriggers* TriggersOf(const Names& names, const char* emptyText);
    DbSdtTriggers* TriggersOf(const std::string& name);
    void Unlink();
    Names AppIds() const;
    void SendConfiguration();

    DbSdtConfigurationRx& configuration_;
    DbSdtInjectionRx& injection_;
    std::string data_path_;
    std::string handler_name_;
    LayerMap layer_map_;
    std::vector<std::uint16_t> layer_copy_;
    std::vector<std::uint32_t> trigger_copy_;
    DbSdtTriggers* linked_ = nullptr;
};
