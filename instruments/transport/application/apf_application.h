#pragma once
// The framework part of the module's application: the services every
// sub-application reaches through it, the time-synchronisation object, and
// the fixed phase order in which all sub-applications are built, started,
// stopped and released.
#include <cstdint>
#include <string>

class ApfIdentifierList;
class ApfSubAppFactory;
class DbManager;
class DbPlatformSpecific;
class DbTimeSync;
class QoPirrowConnection;
class VelmWrapper;
namespace quor::transport {
class ComInterfaceManager;
}

class ApfApplication {
public:
    ApfApplication() = default;
    ApfApplication(const ApfApplication&) = delete;
    ApfApplication& operator=(const ApfApplication&) = delete;
    // Frees the time-synchronisation object if Shutdown did not; the
    // services belong to the derived application.
    virtual ~ApfApplication();

    virtual void Initialize();
    virtual void Shutdown();
    virtual std::string GetInstrumentFileName() { return {}; }
    virtual void CreateServices() {}
    // The four phases need the factory.
    virtual void BuildSubApplications();
    virtual void StartSubApplications();
    virtual void StopSubApplications();
    virtual void ReleaseSubApplications();
    virtual void DestroyServices() {}

    // Each throws ExceptionRuntimeError while its service is missing.
    DbManager* GetDbManager() const;
    quor::transport::ComInterfaceManager* GetInterfaceManager() const;
    QoPirrowConnection* GetConnection() const;
    ApfSubAppFactory* GetSubAppFactory() const;
    VelmWrapper* GetVelmWrapper() const;

    // Gives the manager this application's demo mode.
    void SetDbManager(DbManager* manager);
    void SetInterfaceManager(quor::transport::ComInterfaceManager* manager) { interface_manager_ = manager; }
    void SetConnection(QoPirrowConnection* connection) { connection_ = connection; }
    void SetVelmWrapper(VelmWrapper* wrapper) { velm_wrapper_ = wrapper; }

    // Each application keeps its own flag, so that a demo and a real
    // application in one process refresh their objects as each needs.
    void SetDemoMode(bool demo_mode);
    bool IsDemoMode() const { return demo_mode_; }

    // Writes now (+1 s when asked) into the time object and sends it.
    void SynchronizeTime(bool addOneSecond);
    std::int64_t GetLastTime() const { return last_time_; }
    void SetLastTime(std::int64_t seconds) { last_time_ = seconds; }
    DbTimeSync* GetTimeSync() const { return time_sync_; }

    // The machine clock in whole seconds since 1970-01-01 UTC.
    static std::int64_t CurrentTime();

protected:
    ApfSubAppFactory* sub_app_factory_ = nullptr;
    ApfIdentifierList* identifier_list_ = nullptr;
    DbPlatformSpecific* platform_specific_ = nullptr;

private:
    void DeleteTimeSync();

    DbManager* db_manager_ = nullptr;
    quor::transport::ComInterfaceManager* interface_manager_ = nullptr;
    QoPirrowConnection* connection_ = nullptr;
    VelmWrapper* velm_wrapper_ = nullptr;
    DbTimeSync* time_sync_ = nullptr;
    std::int64_t last_time_ = 0;
    bool demo_mode_ = false;
};
