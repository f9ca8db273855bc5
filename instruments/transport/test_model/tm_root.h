#pragma once
// The root of the test tree: the instrument. It owns the instrument-wide
// applications (inventory, external timing, service disruption) in the
// saved test, the interface manager of the tree's data paths, and the one
// test node.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "instruments/transport/test_model/tm_composite.h"

class ApfApplication;
class ApfSubApplication;
class ApfSubAppFactory;
class ApfTestApplication;
class ComTestTreeInterfaceManager;
class SubAppModInvHost;
class TestCaseHandler;

class TmRoot : public TmComposite {
public:
    // ExceptionRuntimeError "Could not find application" when an
    // instrument-wide application is missing.
    TmRoot(TmComponent* parent, const TmLayerInfo& info, ApfApplication* application);
    ~TmRoot() override;

    ApfApplication* GetApplication() const { return application_; }
    ComTestTreeInterfaceManager* GetInterfaceManager() const { return interface_manager_.get(); }
    SubAppModInvHost* GetModInv() const { return mod_inv_; }
    // The service disruption receiver 1 or 2.
    ApfSubApplication* GetSdtRx(int which) const { return which == 2 ? sdt_rx2_ : sdt_rx1_; }
    std::uint8_t GetAppNumber(const std::string& applicationName) const;
    // The test application of that name, or none; every node finds its
    // applications here. While a watch is set, each application found is
    // shown to it first, before the node that asked may change it.
    ApfTestApplication* FindTestApplication(const std::string& name) const;
    // The same, for a look that changes nothing: the watch is not shown it.
    ApfTestApplication* FindUnwatched(const std::string& name) const;
    using ApplicationWatch = std::function<void(ApfSubApplication&)>;
    void SetApplicationWatch(ApplicationWatch watch) { watch_ = std::move(watch); }
    // The instrument-wide applications' saved objects follow the handler.
    void SubscribeTestCaseHandler();
    void UnsubscribeTestCaseHandler();

    TmComponent* CreateChild(TmLayerInfo& info) override;
    void SaveContent(DbStream& stream, int dir, bool second) override;
    void WriteDescriptionContent(DbStream& stream, int dir, bool second) override;
    void RestoreContent(DbStream& stream, int dir, bool second) override;
    void BuildDataPaths() override;

private:
    ApfSubApplication* Require(const char* name) const;
    template <class Each>
    void ForInstrumentApps(Each each);
    template <class Hook, class Frame>
    void Walk(DbStream& stream, Hook hook, Frame frame, const std::function<void()>& children);

    ApfApplication* application_;
    std::unique_ptr<ComTestTreeInterfaceManager> interface_manager_;
    SubAppModInvHost* mod_inv_ = nullptr;
    ApfSubApplication* ext_timing_rx_ = nullptr;
    ApfSubApplication* ext_timing_tx_ = nullptr;
    ApfSubApplication* sdt_rx1_ = nullptr;
    ApfSubApplication* sdt_rx2_ = nullptr;
    TestCaseHandler* test_case_handler_ = nullptr;
    ApplicationWatch watch_;
    // A factory keeps its applications until it goes, so each one found is
    // kept by name; a name not found is asked of the factory again.
    mutable std::unordered_map<std::string, ApfTestApplication*> found_;
    mutable const ApfSubAppFactory* found_in_ = nullptr;
    DbIdentifier synchronization_name_{"Synchronization"};
    DbIdentifier ext_timing_rx_name_{"ExternalTimingRx"};
    DbIdentifier ext_timing_tx_name_{"ExternalTimingTx"};
    DbIdentifier sdt1_name_{"ServiceDisruption"};
    DbIdentifier sdt2_name_{"ServiceDisruption"};
};
