/*
 * Brings the server's services up and takes them down in a fixed order: platform, database,
 * interface manager, identifiers and factory are built first, and the units, factory and
 * identifiers go before the services they rely on. The unique_ptr members own these objects while
 * the base class works with plain pointers to them, so teardown has to clear both. Outside demo
 * mode a start passes through firmware, fan threshold, power and link in turn, and the first
 * failure throws. Progress goes to observers through Notify.
 */
#include "instruments/transport/server/host/application_zq90_host.h"

#include "instruments/transport/link/db_host_platform_specific.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/runtime/app_identifier_list_zq90.h"
#include "instruments/transport/database/db_time_sync.h"
#include "instruments/transport/application/processor_time_synchronizer.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/runtime/velm_wrapper.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_common.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "instruments/transport/server/host/fw_upgrade_progress_notification.h"
#include "instruments/transport/server/host/power_up_progress_notification.h"
#include "instruments/transport/server/host/read_auto_firmware_update_setting.h"
#include "instruments/transport/server/host/sub_app_factory_zq90_host.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"
#include "platform/win/model_clock.h"

namespace {

constexpr const char* kSource = ".\\Src\\ApplicationZq90Host";
constexpr BYTE kEveryObserver = 0xFF;

}  // namespace

// The connection is made here and lives until the destructor, unlike the services, so
// StopSubApplications can close it without a null check.
ApplicationZq90Host::ApplicationZq90Host(ApplicationZq90HostMakers makers)
    : makers_(std::move(makers)), connection_(std::make_unique<QoPirrowConnection>()), clock_(&CModelClock::System()) {
    SetConnection(connection_.get());
}

// A host that was started and never shut down is taken down here, so that
// no object outlives the database it is registered in.
ApplicationZq90Host::~ApplicationZq90Host() {
    // CreateServices sets the manager and DestroyServices resets it, so a non-null pointer means
    // services still stand. The exception is caught because one that leaves a destructor ends the
    // program.
    if (db_manager_) {
        try {
            Shutdown();
        } catch (const std::exception& error) {
            TraceError("ApplicationZq90Host: shutdown failed: %s", error.what());
        }
    }
    // Does nothing if ReleaseSubApplications has already run; it matters when the shutdown threw
    // before reaching that step.
    StopTimeSynchronizer();
    // The base class destructor runs after this body, so its pointer is cleared before the
    // connection goes.
    SetConnection(nullptr);
    connection_.reset();
}

// Null goes back to the system clock, so clock_ is never null. The host does not own the clock,
// which must outlive its use in the polling.
void ApplicationZq90Host::SetClock(CModelClock* clock) { clock_ = clock ? clock : &CModelClock::System(); }

void ApplicationZq90Host::Initialize() {
    // The layers are created ahead of the base's initialisation; CheckFirmware later asks the
    // connection for its socket layer. Demo mode creates none.
    if (!IsDemoMode()) connection_->CreateLayers();
    ApfApplication::Initialize();
}

void ApplicationZq90Host::CreateServices() {
    // The manager below is built on this platform object, so the platform comes first here and is
    // destroyed after the manager in DestroyServices.
    platform_ = IsDemoMode() ? std::make_unique<DbPlatformSpecific>()
                             : std::make_unique<DbHostPlatformSpecific>(connection_.get());
    platform_specific_ = platform_.get();
    db_manager_ = std::make_unique<DbManager>(platform_.get());
    SetDbManager(db_manager_.get());
    interface_manager_ = std::make_unique<quor::transport::ComInterfaceManager>();
    SetInterfaceManager(interface_manager_.get());
    // The factory gets a plain pointer to this list, so the list is made before it and released
    // after it.
    identifiers_ = std::make_unique<AppIdentifierListZq90>();
    identifier_list_ = identifiers_.get();
    factory_ = std::make_unique<SubAppFactoryZq90Host>(this, identifiers_.get());
    sub_app_factory_ = factory_.get();
    // Without a maker console_ stays null, which the start and the teardown both test.
    if (!makers_.debug_console) return;
    console_ = makers_.debug_console();
    console_->AddDbMenu("db", "db            - DbManager commands", db_manager_.get());
}

void ApplicationZq90Host::StartSubApplications() {
    // Demo mode starts the units alone: no firmware check, power reservation, link, time
    // synchronisation or power-up restoration.
    if (IsDemoMode()) {
        ApfApplication::StartSubApplications();
    } else {
        // The firmware is checked before the link is opened, and only on the platform transport.
        if (connection_->GetTransport() == QoConnection::kPlatformTransport) CheckFirmware();
        VelmWrapper* power = GetVelmWrapper();
        if (!power->SetPowerThreshold(kFanThreshold))
            throw ExceptionUnexpectedFailure("Fail to set fan threshold", kSource, __LINE__);
        // The four values bind in rail order: 5750 mA for vcc3, 200 for vcc5, 650 for vcc12P and 0
        // for vcc12N.
        const auto [vcc3, vcc5, vcc12P, vcc12N] = kMinimumPower;
        if (!power->ReservePower(vcc3, vcc5, vcc12P, vcc12N))
            throw ExceptionNotAvailableError("Fail to reserve minimum power for module", kSource, __LINE__);
        if (connection_->Open() != QoConnection::kOpened)
            throw ExceptionConnectionFailure("Fail to open connection to module", kSource, __LINE__);
        MakeInventoryVisible();
        ApfApplication::StartSubApplications();
        GetTimeSync()->RegisterOwner(this);
        StartTimeSynchronizer();
        RestorePowerUpState();
    }
    if (console_) {
        console_->StartServer();
        // Set only once StartServer has returned, so StopSubApplications never stops a server that
        // did not start.
        console_server_ = true;
    }
}

void ApplicationZq90Host::CheckFirmware() {
    // With the automatic update switched off nothing below writes the state, and the final test
    // then judges the state the notification was constructed with.
    FwUpgradeProgressNotification progress;
    CLinkCallback* socket = connection_->GetLayer(QoConnection::kSocketLayer);
    if (!socket) {
        progress.state = OperationHardwareFailure;
        Notify(&progress, kEveryObserver);
    } else if (ReadAutoFirmwareUpdateSetting()) {
        // A missing maker, a null job and a job that does not start all end the same way, as a
        // hardware failure.
        std::unique_ptr<FirmwareUpdate> update = makers_.firmware_update ? makers_.firmware_update(*socket) : nullptr;
        if (update && update->StartAutonomousUpdate()) {
            PollFirmwareUpdate(*update, progress);
        } else {
            progress.state = OperationHardwareFailure;
            Notify(&progress, kEveryObserver);
        }
    }
    // A timeout set by the polling also lands here and aborts the start; observers have been told
    // of it by then.
    if (progress.state != OperationCompleted && progress.state != OperationNoUpdate)
        throw ExceptionFirmwareUpgradeFailure("Fail to update firmware", kSource, __LINE__);
}

// The job leaves the analysing and in-progress states on its own; one that
// never does is given up after the limit as timed out.
void ApplicationZq90Host::PollFirmwareUpdate(FirmwareUpdate& update, FwUpgradeProgressNotification& progress) {
    // One deadline covers both loops, so time spent analysing counts too: 1,800,000 ms at 2,000 ms
    // a poll allows about 900 polls.
    const unsigned long long deadline = clock_->Now() + kFirmwarePollLimit;
    const auto read = [&] {
        progress.state = update.GetOperationState(progress.progress);
        return progress.state;
    };
    // On expiry it replaces the job's state with the timeout and notifies, so the loops only have
    // to return.
    const auto expired = [&] {
        if (clock_->Now() < deadline) return false;
        progress.state = OperationCommunicationTimeout;
        Notify(&progress, kEveryObserver);
        return true;
    };
    // Observers hear nothing while the job is analysing, nor when it ends with no update.
    while (read() == OperationAnalyzingRequest) {
        clock_->Sleep(kFirmwarePollInterval);
        if (expired()) return;
    }
    if (progress.state == OperationNoUpdate) return;
    // Notifying before the test reports the final state as well: in progress, in progress,
    // completed gives three notifications. The limit is tested before the next read, so once it
    // has passed the job is not asked again.
    for (;;) {
        Notify(&progress, kEveryObserver);
        if (progress.state != OperationInProgress) return;
        clock_->Sleep(kFirmwarePollInterval);
        if (expired()) return;
        read();
    }
}

ApfSubApplication* ApplicationZq90Host::FindSubApplication(const char* name) const {
    // Uses the factory unchecked, so it may be called only while the factory exists.
    return GetSubAppFactory()->Find(ApfIdentifier(name, 0));
}

// The module owns the inventory: a copy made visible has it report.
void ApplicationZq90Host::MakeInventoryVisible() {
    // A dynamic_cast of null gives null, so this one test covers a missing unit and a unit of
    // another class.
    auto* inventory = dynamic_cast<SubAppModInvCommon*>(FindSubApplication("ModInv"));
    if (inventory && inventory->GetInternalInventory()) inventory->GetInternalInventory()->SetVisibility(true);
}

void ApplicationZq90Host::StartTimeSynchronizer() {
    auto* handler = dynamic_cast<TestCaseHandler*>(FindSubApplication("TestCaseHandler"));
    Subject* subject = handler ? handler->GetTimeSyncSubject() : nullptr;
    // A missing subject does not fail the start; time_synchronizer_ just stays null.
    if (!subject) {
        TraceError("ApplicationZq90Host: no time synchronisation subject, the module's time is not kept");
        return;
    }
    time_synchronizer_ = std::make_unique<ProcessorTimeSynchronizer>(this, subject);
    time_synchronizer_->Activate();
}

void ApplicationZq90Host::RestorePowerUpState() {
    auto* handler = dynamic_cast<TestCaseHandler*>(FindSubApplication("TestCaseHandler"));
    if (!handler) return;
    PowerUpProgressNotification validation(PowerUpOperationValidation);
    Notify(&validation, kEveryObserver);
    // The callback is set before the restoration runs, so states reported during it reach
    // observers between validation and completed. It captures this host, which must outlive the
    // handler's use of it.
    if (auto* host = dynamic_cast<TestCaseHandlerHost*>(handler))
        host->SetPowerUpProgress([this](int state) {
            PowerUpProgressNotification progress(static_cast<EPowerUpOperationState>(state));
            Notify(&progress, kEveryObserver);
        });
    handler->RestorePowerUpState();
    handler->RestoreAfterPowerFailure();
    PowerUpProgressNotification completed(PowerUpOperationCompleted);
    Notify(&completed, kEveryObserver);
}

// Each step only for what exists, so that a start that failed half way is
// taken down too.
void ApplicationZq90Host::StopSubApplications() {
    // The server stops before the database manager, which its menu works with. The console object
    // itself stays until DestroyServices.
    if (console_server_) {
        console_->StopServer();
        console_server_ = false;
    }
    connection_->Close(true);
    if (db_manager_) db_manager_->Stop();
    // FindSubApplication needs the factory, which a start that failed early may not have.
    if (!factory_) return;
    // The test handler's structure processor joins, relates and leaves the
    // layers: it stops before any layer's controllers go, which the walk in
    // name order would otherwise take first. Its second turn in the walk
    // finds nothing left to stop.
    if (ApfSubApplication* handler = FindSubApplication("TestCaseHandler")) handler->DestroyControllers();
    ApfApplication::StopSubApplications();
}

void ApplicationZq90Host::StopTimeSynchronizer() {
    // Called both from ReleaseSubApplications and from the destructor, so a second call must do
    // nothing.
    if (!time_synchronizer_) return;
    time_synchronizer_->Deactivate();
    time_synchronizer_.reset();
}

// The synchroniser watches a subject of the test case handler, which goes
// with the factory: it must go first.
void ApplicationZq90Host::ReleaseSubApplications() {
    StopTimeSynchronizer();
    // The base releases the units while the factory still exists; only then are the plain pointers
    // cleared and their objects destroyed.
    if (factory_) ApfApplication::ReleaseSubApplications();
    sub_app_factory_ = nullptr;
    factory_.reset();
    identifier_list_ = nullptr;
    identifiers_.reset();
}

void ApplicationZq90Host::DestroyServices() {
    if (interface_manager_) interface_manager_->Clear();
    SetInterfaceManager(nullptr);
    interface_manager_.reset();
    // The time object goes after the services; the base must not reach a
    // manager that is gone.
    if (GetTimeSync() && db_manager_) db_manager_->Unregister(GetTimeSync());
    SetDbManager(nullptr);
    db_manager_.reset();
    platform_specific_ = nullptr;
    platform_.reset();
    if (console_) {
        // The menu was given the manager destroyed above, so the console server must already have
        // been stopped, which StopSubApplications does.
        console_->RemoveDbMenu();
        console_.reset();
    }
}
