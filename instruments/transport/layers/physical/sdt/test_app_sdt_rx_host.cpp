/*
 * Builds, mounts and tears down the receiver's three controllers around the base application's own
 * steps. Creation runs the base first and teardown runs it last, and the controllers hold the
 * receiver's records by reference in between. Creation, mounting, unmounting and controller
 * teardown work under the database key.
 */
#include "instruments/transport/layers/physical/sdt/test_app_sdt_rx_host.h"

TestAppSdtRxHost::TestAppSdtRxHost(const ApfIdentifier& identifier) : ApfLayerApplication(identifier, sdt_rx::kLayer) {
    SetParamMaker(
        [](const std::string& owner) { return new DbSdtAppParam(DbObjectIdentifier(owner, "SdtAppParam")); });
}

TestAppSdtRxHost::~TestAppSdtRxHost() {
    // Left to themselves the members would go in reverse order of declaration, the switch's first.
    // After DestroyControllers these resets do nothing.
    configuration_.reset();
    statistic_.reset();
    injection_.reset();
}

void TestAppSdtRxHost::CreateControllers() {
    ApfLayerApplication::CreateControllers();
    DbAccessKey key(&GetDbManager());
    configuration_ =
        std::make_unique<SCtrlSdtConfigurationRx>(*this, GetConfiguration(), GetSdtAppParam(), GetInjection());
    statistic_ = std::make_unique<SCtrlSdtStatisticRx>(*this, GetStatistic(), GetSdtAppParam(), GetInjection());
    injection_ = std::make_unique<SCtrlSdtInjectionRx>(GetInjection(), GetSdtAppParam());
}

void TestAppSdtRxHost::DestroyControllers() {
    {
        // The inner block gives the key back before the base tears down its own controllers.
        DbAccessKey key(&GetDbManager());
        configuration_.reset();
        statistic_.reset();
        injection_.reset();
    }
    ApfLayerApplication::DestroyControllers();
}

void TestAppSdtRxHost::Mount(const std::string& path, std::uint32_t value) {
    DbAccessKey key(&GetDbManager());
    GetMainApp()->GetInterfaceManager();
    // The configuration's pointer stands for all three, which are made and dropped together.
    if (configuration_) {
        configuration_->ResetAndUpdate();
        statistic_->ResetDbObjects();
        injection_->ResetAndUpdate();
    }
    ApfLayerApplication::Mount(path, value);
}

void TestAppSdtRxHost::Unmount() {
    DbAccessKey key(&GetDbManager());
    if (configuration_) configuration_->ReleaseDependencies();
    ApfLayerApplication::Unmount();
}
