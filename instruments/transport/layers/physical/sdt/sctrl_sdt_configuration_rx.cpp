/*
 * Turns placement changes into the layers and triggers a client may select, and carries the
 * selection to the receive application serving the chosen layer. A notification enters at Update:
 * a placement change first refreshes the path, handler and layer map, then the object's state is
 * computed, and only in a read-only or editable state are the selections followed. The layer is
 * followed before the trigger, since a new layer may bring a new default trigger. The copies of
 * path, handler name, layer and trigger tell a real change from a repeated notification, so
 * resetting means clearing them too.
 */
#include "instruments/transport/layers/physical/sdt/sctrl_sdt_configuration_rx.h"

#include <set>

#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

// The limits are in microseconds, so the longest test period is 300 seconds. The no-defect maximum
// is only the starting one: UpdateSelections later derives it from the test period.
constexpr std::uint32_t kTestPeriodMinimum = 200;
constexpr std::uint32_t kTestPeriodMaximum = 300000000;
constexpr std::uint32_t kNoDefectMinimum = 100;
constexpr std::uint32_t kNoDefectMaximum = 99900;
constexpr unsigned char kDualReceive = 2;
// Other change flags do not count as a moved selection and so cause no notification to clients.
constexpr std::uint32_t kSelectionChanged = DbChangeFlags::VALUE_CHANGED | DbChangeFlags::PROPERTY_CHANGED;

// The injection tells whether the test runs, which decides read-only; the structure's notification
// is what FollowSecondReceivePath waits for.
std::vector<Subject*> HandlerObjects(TestCaseHandler& handler) {
    return {handler.GetInjection(), handler.GetStructure()};
}
constexpr SdtControlRows kConfigurationRows{"SdtConfiguration", SdtCondition::PlacedAndAttached,
                                            SdtCondition::ReservedOnPath, &HandlerObjects};

// Validated against the object's valid set and state, set and sent. A
// layer whose statistics controller does not own its trigger object here
// offers no trigger and has nobody to send from: it is only set.
void WriteTriggerList(DbSdtTriggers& triggers, const ListContainer<unsigned int>& list) {
    triggers.TriggerList().Validate(list);
    triggers.TriggerList().SetValue(list);
    if (triggers.IsOwner()) triggers.AutoUpdate();
}

}  // namespace

// The base is built before configuration_ and injection_ are bound, so the watch list takes the
// addresses from the parameters.
SCtrlSdtConfigurationRx::SCtrlSdtConfigurationRx(ApfTestApplication& application, DbSdtConfigurationRx& configuration,
                                                 DbSdtAppParam& parameters, DbSdtInjectionRx& injection)
    : SCtrlSdtBase(kConfigurationRows, &application, configuration, parameters,
                   {{&configuration, 0x01}, {&parameters, 0x02}, {&injection, 0x02}}),
      configuration_(configuration),
      injection_(injection) {}

// The link is the one trigger object watched: left without asking the
// factory, which may be going by now.
SCtrlSdtConfigurationRx::~SCtrlSdtConfigurationRx() { Unlink(); }

bool SCtrlSdtConfigurationRx::IsReadOnly() {
    // The handler is tested first because none may be attached. Both statuses are needed: with the
    // test running but the measurement off, the settings stay editable.
    return handler_ && handler_->GetInjection()->GetRunningStatus() && injection_.GetMeasurementStatus();
}

void SCtrlSdtConfigurationRx::Update(Subject* subject, Argument* argument) {
    // This comes before the readiness test because it may attach the very handler that readiness
    // asks for.
    if (subject == &parameters_) SyncFromAppParam();
    if (!IsReady()) return;
    // The state is stored before ApplyMemberStates reads it back. Both results are taken before
    // they are combined, so a changed state does not skip the selections.
    const bool changed = UpdateObjectState();
    const bool selected = configuration_.GetVisibility() > 0 && ApplyMemberStates(subject, argument);
    if (changed || selected) configuration_.NotifyExternalClients();
}

bool SCtrlSdtConfigurationRx::ApplyMemberStates(Subject* subject, Argument*) {
    const std::uint32_t state = configuration_.GetState();
    // In these two states the members keep their own states and the selections are followed; in
    // another state the members simply take the object's.
    if (state == ObjectStateReadOnly || state == ObjectStateEditable) return UpdateSelections(subject);
    return configuration_.SetMembersState(state);
}

void SCtrlSdtConfigurationRx::SyncFromAppParam() {
    const std::string path = parameters_.GetActiveDataPath();
    const std::string name = parameters_.GetActiveTCH();
    configuration_.ActiveDataPath().SetValue(StringContainer(path));
    configuration_.ActiveTCH().SetValue(StringContainer(name));
    SendConfiguration();
    // Past this point the layers are rebuilt, which only a new path calls for. A new handler name
    // on the same path is published above, but the handler is not looked up again.
    if (data_path_ == path) return;
    // The old application is found through AppId, so its triggers must be released and cleared
    // before the list is emptied.
    ClearDependencies(AppIds(), true);
    configuration_.AppId().SetValue({});
    data_path_ = path;
    // Without a path the handler and the layer map stay as they were; ReservedOnPath then fails,
    // so the settings are not applicable.
    if (path.empty()) return;
    if (handler_name_ != name) {
        handler_name_ = name;
        AttachHandler(name);
    }
    // Reached with a null handler when the path is set but the name is empty, since AttachHandler
    // takes an empty name as a request to let go.
    if (!handler_)
        throw ExceptionUnexpectedFailure("NULL reference to TestCaseHandler", "SCtrlSdtConfigurationRx", __LINE__);
    // A path with no stored map offers no layer.
    const LayerMap* stored = handler_->GetLeafBranchStructure()->FindStoredMap(path);
    layer_map_ = stored ? *stored : LayerMap{};
    // The set is ordered, so its first element is the smallest layer, which becomes the default
    // selection below.
    std::set<std::uint16_t> layers;
    for (const auto& [layer, application] : layer_map_) layers.insert(static_cast<std::uint16_t>(layer));
    if (!configuration_.Layer().SetValidValues(layers).IsPropertyChanged()) return;
    // An empty copy makes the new default look like a change. With layers 3 and 5, layer 3 is
    // selected, differs from the empty copy, and UpdateSelections calls FollowLayer.
    layer_copy_.clear();
    configuration_.Layer().ClearValue();
    if (!layers.empty()) configuration_.Layer().AddValidElement(*layers.begin());
}

// Runs only from Update after the readiness test, so handler_ is not null here. Returns whether a
// value or property moved that clients should hear of.
bool SCtrlSdtConfigurationRx::UpdateSelections(Subject* subject) {
    FollowSecondReceivePath(subject);
    std::uint32_t flags = 0;
    const bool own = subject == &configuration_ || subject == &parameters_ || subject == &injection_ ||
                     subject == handler_->GetInjection();
    // What remains is the linked trigger object or the handler's structure, whose change may alter
    // the triggers on offer, so they are read again.
    if (!own) {
        flags = SetTriggerValidationList(AppIds());
        if (flags & DbChangeFlags::VALUE_CHANGED) SendConfiguration();
    }
    if (configuration_.Layer().GetValue().GetList() != layer_copy_) flags |= FollowLayer();
    // Placed after FollowLayer so that a default trigger chosen there is written to the newly
    // linked application in the same pass.
    FollowTrigger();
    // The subtraction is unsigned, so a period no longer than kStep gives a maximum of 0 instead
    // of wrapping to a huge one. A period of 200 with a smaller kStep gives 200 less kStep.
    const std::uint32_t period = configuration_.TestPeriod().GetValue();
    const DbChangeFlags limit = configuration_.NoDefectTime().SetMaximum(
        period > DbSdtConfigurationRx::kStep ? period - DbSdtConfigurationRx::kStep : 0);
    return ((flags | limit.GetFlags()) & kSelectionChanged) != 0;
}

void SCtrlSdtConfigurationRx::FollowSecondReceivePath(Subject* subject) {
    // Only the application named "SdtRx_2" goes on, and only when the structure notified. Outside
    // the dual mode it publishes an empty path, while the placement's own path and data_path_ stay
    // untouched.
    if (subject != handler_->GetStructure() || application_->GetIdentifier().GetName() != "SdtRx_2") return;
    const bool dual = handler_->GetTchAppParam()->GetTestMode() == kDualReceive;
    configuration_.ActiveDataPath().SetValue(StringContainer(dual ? parameters_.GetActiveDataPath() : ""));
    SendConfiguration();
}

// A selected layer the map no longer holds names no application.
std::uint32_t SCtrlSdtConfigurationRx::FollowLayer() {
    layer_copy_ = configuration_.Layer().GetValue().GetList();
    // AppId still names the previous layer's application here, the last chance to unregister from
    // it and clear its trigger list.
    if (!configuration_.AppId().GetValue().GetList().empty()) {
        ClearDependencies(AppIds(), true);
        configuration_.AppId().SetValue({});
    }
    ListContainer<std::string> names;
    for (std::uint16_t layer : layer_copy_)
        if (const auto found = layer_map_.find(layer); found != layer_map_.end())
            names.GetList().push_back(found->second);
    configuration_.AppId().SetValue(names);
    // AppId is set first, because FollowTrigger later reads it to find where the trigger goes.
    // With a map of 4 to "A" and 7 to "B", selecting layer 7 links "B".
    SetDependencies(names.GetList());
    const std::uint32_t flags = SetTriggerValidationList(names.GetList());
    SendConfiguration();
    return flags;
}

void SCtrlSdtConfigurationRx::FollowTrigger() {
    const auto& triggers = configuration_.Trigger().GetValue().GetList();
    // The comparison keeps the application's list from being written again on notifications that
    // leave the trigger alone.
    if (triggers == trigger_copy_) return;
    trigger_copy_ = triggers;
    const Names names = AppIds();
    if (names.size() == 1) ApplyTriggerSelection(names.front());
}

void SCtrlSdtConfigurationRx::SetDependencies(const Names& names) {
    DbSdtTriggers* triggers = TriggersOf(names,
                                         "Empty string found in the SDT AppId list while "
                                         "setting dependencies to SdtTriggers objects");
    if (!triggers) return;
    // The earlier link goes before the new one is registered, since linked_ can remember only one
    // object to unregister from.
    Unlink();
    triggers->Register(this, 0x02);
    linked_ = triggers;
}

void SCtrlSdtConfigurationRx::ClearDependencies(const Names& names, bool clear) {
    DbSdtTriggers* triggers = TriggersOf(names,
                                         "Empty string found in the SDT AppId list while "
                                         "clearing dependencies to SdtTriggers objects");
    if (!triggers) return;
    // Unregistering precedes the clearing write, so that write does not come back here as a
    // notification.
    triggers->Unregister(this);
    // The object found by name may differ from the linked one; the link is then kept, so that
    // Unlink can still release it.
    if (linked_ == triggers) linked_ = nullptr;
    if (clear) WriteTriggerList(*triggers, {});
}

std::uint32_t SCtrlSdtConfigurationRx::SetTriggerValidationList(const Names& names) {
    DbSdtTriggers* triggers = TriggersOf(names,
                                         "Empty string found in the SDT AppId list while "
                                         "setting validation list for trigger selection");
    if (!triggers) return 0;
    const std::set<std::uint32_t>& valid = triggers->TriggerList().GetValidValues();
    DbDataListValidList<std::uint32_t>& trigger = configuration_.Trigger();
    DbChangeFlags flags = trigger.SetValidValues(valid);
    // An empty selection gets the smallest valid trigger. With 2 and 5 valid, 2 is added, and the
    // cleared copy lets FollowTrigger see it as new and write it out.
    if (trigger.GetValue().GetList().empty()) {
        trigger_copy_.clear();
        if (!valid.empty()) flags |= trigger.AddValidElement(*valid.begin());
    }
    return flags.GetFlags();
}

void SCtrlSdtConfigurationRx::ApplyTriggerSelection(const std::string& name) {
    if (name.empty()) {
        TraceError("applyTriggerSelection() called with an empty string parameter");
        return;
    }
    if (DbSdtTriggers* triggers = TriggersOf(name)) WriteTriggerList(*triggers, configuration_.Trigger().GetValue());
}

DbSdtTriggers* SCtrlSdtConfigurationRx::TriggersOf(const Names& names, const char* emptyText) {
    // Several names are traced and refused. No name at all gives null without a trace, being the
    // ordinary case of no layer selected.
    if (names.size() > 1) TraceError("SDT is not implemented to configure multiple layer yet");
    if (names.size() != 1) return nullptr;
    if (names.front().empty()) {
        TraceError("%s", emptyText);
        return nullptr;
    }
    return TriggersOf(names.front());
}

DbSdtTriggers* SCtrlSdtConfigurationRx::TriggersOf(const std::string& name) {
    ApfTestApplicationRx* receiver = FindSdtReceiveApplication(*application_, name);
    // An application that is no receiver and a receiver without a trigger object end alike, in a
    // trace and null.
    if (receiver && receiver->GetSdtTriggers()) return receiver->GetSdtTriggers();
    TraceError("Unable to retreive a reference to %s Test Application", name.c_str());
    return nullptr;
}

void SCtrlSdtConfigurationRx::Unlink() {
    // Uses the remembered pointer, so the trigger object must still exist; calling it again does
    // nothing.
    if (linked_) linked_->Unregister(this);
    linked_ = nullptr;
}

SCtrlSdtConfigurationRx::Names SCtrlSdtConfigurationRx::AppIds() const {
    return configuration_.AppId().GetValue().GetList();
}

void SCtrlSdtConfigurationRx::SendConfiguration() { configuration_.Update(); }

void SCtrlSdtConfigurationRx::ResetAndUpdate() {
    // An empty copy lets the closing SyncFromAppParam get past its equal-path test and rebuild the
    // layers for a path that has not changed.
    data_path_.clear();
    handler_name_.clear();
    layer_copy_.clear();
    trigger_copy_.clear();
    configuration_.Layer().ClearValidValues();
    configuration_.Trigger().ClearValidValues();
    configuration_.TestPeriod().SetMinimum(kTestPeriodMinimum);
    configuration_.TestPeriod().SetMaximum(kTestPeriodMaximum);
    configuration_.NoDefectTime().SetMinimum(kNoDefectMinimum);
    configuration_.NoDefectTime().SetMaximum(kNoDefectMaximum);
    configuration_.SetDefaults();
    SendConfiguration();
    // Goes together with clearing handler_name_ above. Were the name kept, an unchanged one would
    // skip AttachHandler and the null handler would throw.
    DropHandler();
    SyncFromAppParam();
}

void SCtrlSdtConfigurationRx::ReleaseDependencies() {
    ClearDependencies(AppIds(), true);
    // ClearDependencies acts only on a single application it can find, so this releases a link it
    // could not reach.
    Unlink();
    trigger_copy_.clear();
    DropHandler();
    handler_name_.clear();
}
