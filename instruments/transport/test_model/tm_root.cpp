/*
 * Builds the top node of the test tree around five instrument-wide applications and saves,
 * describes and restores them together with the test below. The constructor throws when one of the
 * five is missing, so the other methods use their pointers without a check. Saving and restoring
 * share one walk, which keeps the order of reading equal to that of writing. Test applications are
 * looked up by name through a cache, and an optional watch sees each find before the caller does.
 */
#include "instruments/transport/test_model/tm_root.h"

#include <array>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/apf_identifier_list.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "instruments/transport/test_model/com_test_tree_interface_manager.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

// Compared as a whole string on restore. tm_saved_test.cpp has its own copy and checks a text
// against it first, so the two have to change together.
constexpr char kVersion[] = "2.0.0";

}  // namespace

TmRoot::TmRoot(TmComponent* parent, const TmLayerInfo& info, ApfApplication* application)
    : TmComposite(parent, info, nullptr),
      application_(application),
      interface_manager_(std::make_unique<ComTestTreeInterfaceManager>()) {
    // Both elements are named ServiceDisruption; only the id tells them apart.
    sdt1_name_.AddAttribute("id", "1");
    sdt2_name_.AddAttribute("id", "2");
    SetRoot(this);
    BuildDataPaths();
    AddChildRule(new TmChildAllowed(1, TmPosition(1, -1, -1, -1, -1), 0, {}, 1));
    mod_inv_ = dynamic_cast<SubAppModInvHost*>(Require("ModInv"));
    // Require throws for an absent application, so a null here means that one was found under the
    // name but is not a SubAppModInvHost.
    if (!mod_inv_) throw ExceptionRuntimeError("Could not find application", "TmRoot", __LINE__);
    ext_timing_rx_ = Require("ExtTimingRx");
    ext_timing_tx_ = Require("ExtTimingTx");
    sdt_rx1_ = Require("SdtRx_1");
    sdt_rx2_ = Require("SdtRx_2");
    // This look-up may fail: without a handler the pointer stays null, and subscribing and
    // unsubscribing do nothing.
    test_case_handler_ = dynamic_cast<TestCaseHandler*>(
        application_->GetSubAppFactory()->Find(ApfIdentifier("TestCaseHandler", 0xFF, 0)));
}

// The test node is gone by now; only the root's own key is left.
TmRoot::~TmRoot() {
    for (const TmDataPathType& path : GetLayerInfo().GetDataPaths()) interface_manager_->Remove(path.GetDataPath());
    SetRoot(nullptr);
}

ApfSubApplication* TmRoot::Require(const char* name) const {
    ApfSubApplication* found = application_->GetSubAppFactory()->Find(ApfIdentifier(name, 0xFF, 0));
    if (!found) throw ExceptionRuntimeError("Could not find application", "TmRoot", __LINE__);
    return found;
}

ApfTestApplication* TmRoot::FindTestApplication(const std::string& name) const {
    ApfTestApplication* app = FindUnwatched(name);
    // Called on each find, cached ones included, so a watch has to cope with repeats; the snapshot
    // taken during a restore returns early for an application it already holds.
    if (app && watch_) watch_(*app);
    return app;
}

ApfTestApplication* TmRoot::FindUnwatched(const std::string& name) const {
    const ApfSubAppFactory* factory = application_->GetSubAppFactory();
    // The kept pointers come from one factory, so a different factory empties the cache before it
    // is searched.
    if (factory != found_in_) {
        found_.clear();
        found_in_ = factory;
    }
    if (const auto kept = found_.find(name); kept != found_.end()) return kept->second;
    auto* app = dynamic_cast<ApfTestApplication*>(factory->Find(ApfIdentifier(name, 0xFF, 0)));
    if (app) found_.emplace(name, app);
    return app;
}

std::uint8_t TmRoot::GetAppNumber(const std::string& applicationName) const {
    return application_->GetSubAppFactory()->GetIdentifierList()->GetNumber(ApfIdentifier(applicationName, 0xFF, 0));
}

void TmRoot::BuildDataPaths() {
    GetLayerInfo().AddDataPath(TmDataPathType("/" + ElementName().GetText() + "/", TmBoth));
    RegisterDataPaths();
}

TmComponent* TmRoot::CreateChild(TmLayerInfo& info) {
    return info.GetNodeType() == 1 ? new TmTest(this, info) : nullptr;
}

template <class Each>
void TmRoot::ForInstrumentApps(Each each) {
    const std::array<ApfSubApplication*, 5> apps{mod_inv_, ext_timing_rx_, ext_timing_tx_, sdt_rx1_, sdt_rx2_};
    for (ApfSubApplication* app : apps)
        for (DbObject* object : app->GetSaveObjects()) each(object);
}

void TmRoot::SubscribeTestCaseHandler() {
    if (test_case_handler_) ForInstrumentApps([this](DbObject* o) { test_case_handler_->AttachToPowerRestoration(o); });
}

void TmRoot::UnsubscribeTestCaseHandler() {
    if (test_case_handler_)
        ForInstrumentApps([this](DbObject* o) { test_case_handler_->DetachFromPowerRestoration(o); });
}

namespace {

// An element written around what `body` writes.
template <class Body>
void Written(DbStream& stream, const DbIdentifier& element, Body body) {
    stream.BeginObject(element);
    body();
    stream.EndObject(element);
}

// Reading begins with the whole identifier but ends by name alone, since an XML end tag carries no
// attributes.
template <class Body>
void Read(DbStream& stream, const DbIdentifier& element, Body body) {
    stream.ReadBeginObject(element);
    body();
    stream.ReadEndTag(element.GetName());
}

}  // namespace

// The synchronization group, then the test when `children`, then the two
// service disruption elements, each application through `hook`.
template <class Hook, class Frame>
void TmRoot::Walk(DbStream& stream, Hook hook, Frame frame, const std::function<void()>& children) {
    // The applications here are restored through their pointers, past the watch. One added to this
    // walk therefore also needs an entry in kFixedApplications of tm_saved_test.cpp, or a failed
    // restore might not put its records back.
    frame(stream, synchronization_name_, [&] {
        frame(stream, ext_timing_rx_name_, [&] { hook(*ext_timing_rx_); });
        frame(stream, ext_timing_tx_name_, [&] { hook(*ext_timing_tx_); });
    });
    if (children) children();
    frame(stream, sdt1_name_, [&] { hook(*sdt_rx1_); });
    frame(stream, sdt2_name_, [&] { hook(*sdt_rx2_); });
}

void TmRoot::SaveContent(DbStream& stream, int dir, bool) {
    // The version has to be written first: TmSavedTest refuses a text whose first element inside
    // the outermost one is not Version.
    stream.SerializeInfo("Version", std::string(kVersion));
    mod_inv_->SaveDbObjects(stream);
    Walk(stream, [&](ApfSubApplication& app) { app.SaveDbObjects(stream); }, [](DbStream& s, const DbIdentifier& e, auto body) { Written(s, e, body); },
         [&] { TmComposite::SaveContent(stream, dir, false); });
}

// The children come last in a description.
void TmRoot::WriteDescriptionContent(DbStream& stream, int dir, bool) {
    mod_inv_->GenerateReport(stream);
    Walk(stream, [&](ApfSubApplication& app) { app.GenerateReport(stream); }, [](DbStream& s, const DbIdentifier& e, auto body) { Written(s, e, body); }, nullptr);
    TmComposite::WriteDescriptionContent(stream, dir, false);
}

void TmRoot::RestoreContent(DbStream& stream, int dir, bool) {
    std::string version;
    // Checked before an application is touched, so a wrong version leaves the records as they
    // were. A failure further on passes through with some records already restored; RestoreChecked
    // then clears the tree and puts its snapshot back.
    if (!stream.DeserializeInfo("Version", version) || version != kVersion)
        throw ExceptionUnexpectedFailure("Unsupported configuration file version", "TmRoot", __LINE__);
    mod_inv_->RestoreDbObjects(stream);
    Walk(stream, [&](ApfSubApplication& app) { app.RestoreDbObjects(stream); }, [](DbStream& s, const DbIdentifier& e, auto body) { Read(s, e, body); },
         [&] { TmComposite::RestoreContent(stream, dir, false); });
}
