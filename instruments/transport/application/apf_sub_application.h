#pragma once
// The base of every unit the sub-application factory manages: its
// identifier, its description, the lifecycle hooks the application calls in
// its fixed phase order, and the database objects it saves and reports.
#include <string>
#include <vector>

#include "instruments/transport/runtime/apf_identifier.h"

class ApfApplication;
class ApfTestApplication;
class DbManager;
class DbObject;
class DbStream;

class ApfSubApplication {
public:
    explicit ApfSubApplication(const ApfIdentifier& identifier) : identifier_(identifier) {}
    ApfSubApplication(const ApfSubApplication&) = delete;
    ApfSubApplication& operator=(const ApfSubApplication&) = delete;
    virtual ~ApfSubApplication() = default;

    virtual void CreateDbObjects() {}
    virtual void CreateControllers() {}
    virtual void CreateComObjects() {}
    virtual void Activate() {}
    virtual void DestroyDbObjects() {}
    virtual void DestroyControllers() {}
    virtual void DestroyComObjects() {}
    virtual void SetDescription(const std::string& description) { description_ = description; }
    // Each object of the save list, in list order, framed by its identifier.
    virtual void SaveDbObjects(DbStream& stream);
    // Reads each object of the save list and sends it on with Update.
    virtual void RestoreDbObjects(DbStream& stream);
    // Each object of the report list, refreshed from its owner first.
    virtual void GenerateReport(DbStream& stream);
    // The unit as a test application, or null: the test structure asks at
    // each join, and a cast would search the unit's classes each time.
    virtual ApfTestApplication* AsTestApplication() { return nullptr; }

    const std::string& GetDescription() const { return description_; }
    // Set once, by the factory; a second call throws and keeps the first.
    void SetMainApp(ApfApplication* application);
    ApfApplication* GetMainApp() const { return main_app_; }
    // The database manager of the main application; ExceptionRuntimeError
    // before the unit belongs to one or while it has none.
    DbManager& GetDbManager() const;
    const ApfIdentifier& GetIdentifier() const { return identifier_; }

    void AddSaveObject(DbObject* object) { save_objects_.push_back(object); }
    void AddReportObject(DbObject* object) { report_objects_.push_back(object); }
    const std::vector<DbObject*>& GetSaveObjects() const { return save_objects_; }
    const std::vector<DbObject*>& GetReportObjects() const { return report_objects_; }
    // An object about to be deleted leaves both lists, so that no later save
    // or report reaches it.
    void ForgetObject(DbObject* object);

protected:
    ApfIdentifier identifier_;

private:
    std::string description_;
    std::vector<DbObject*> save_objects_;
    std::vector<DbObject*> report_objects_;
    ApfApplication* main_app_ = nullptr;
};
