#pragma once
// The transport module's application: which services the server has, the
// order they are created, started, stopped and destroyed in, and what must
// succeed before the instrument is ready (firmware, fan threshold, minimum
// power, the module link). Its subject tells the firmware and power-up
// progress (mask 0xFF).
//
// The firmware update and the debug console are made by makers the host is
// given; without a console maker there is no console, and without a
// firmware maker the firmware counts as up to date only where no check runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/runtime/apf_identifier_list.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/runtime/callback.h"
#include "instruments/transport/runtime/subject.h"
#include "instruments/transport/server/host/debug_console.h"
#include "instruments/transport/server/host/firmware_update.h"
#include "platform/win/wintypes.h"

class CModelClock;
class FwUpgradeProgressNotification;
class ProcessorTimeSynchronizer;

struct ApplicationZq90HostMakers {
    // Gets the module link's socket layer.
    std::function<std::unique_ptr<FirmwareUpdate>(CLinkCallback& socketLayer)> firmware_update;
    std::function<std::unique_ptr<DebugConsole>()> debug_console;
};

class ApplicationZq90Host : public ApfApplication, public DbOwner, public Subject {
public:
    static constexpr DWORD kFirmwarePollInterval = 2000;           // ms
    static constexpr DWORD kFirmwarePollLimit = 30 * 60 * 1000;    // ms, then the update counts as timed out
    static constexpr std::int32_t kFanThreshold = 1;               // W
    static constexpr std::uint16_t kMinimumPower[4] = {5750, 200, 650, 0};  // mA per rail

    explicit ApplicationZq90Host(ApplicationZq90HostMakers makers = {});
    ~ApplicationZq90Host() override;

    void Initialize() override;
    std::string GetInstrumentFileName() override { return "Pirrow.dll"; }
    void CreateServices() override;
    void StartSubApplications() override;
    void StopSubApplications() override;
    void ReleaseSubApplications() override;
    void DestroyServices() override;

    // The clock the firmware polling sleeps and measures its bound on.
    void SetClock(CModelClock* clock);

    DbPlatformSpecific* GetDbPlatformSpecific() const { return platform_specific_; }
    ProcessorTimeSynchronizer* GetTimeSynchronizer() const { return time_synchronizer_.get(); }
    DebugConsole* GetDebugConsole() const { return console_.get(); }

private:
    void CheckFirmware();
    // Fills `progress` with the job's end; notifies what it reads.
    void PollFirmwareUpdate(FirmwareUpdate& update, FwUpgradeProgressNotification& progress);
    void MakeInventoryVisible();
    void StartTimeSynchronizer();
    void StopTimeSynchronizer();
    void RestorePowerUpState();
    ApfSubApplication* FindSubApplication(const char* name) const;

    ApplicationZq90HostMakers makers_;
    std::unique_ptr<QoPirrowConnection> connection_;
    std::unique_ptr<DbPlatformSpecific> platform_;
    std::unique_ptr<DbManager> db_manager_;
    std::unique_ptr<quor::transport::ComInterfaceManager> interface_manager_;
    std::unique_ptr<ApfIdentifierList> identifiers_;
    std::unique_ptr<ApfSubAppFactory> factory_;
    std::unique_ptr<ProcessorTimeSynchronizer> time_synchronizer_;
    std::unique_ptr<DebugConsole> console_;
    bool console_server_ = false;
    CModelClock* clock_;
};
