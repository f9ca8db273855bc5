/*
 * Ties one unit to its application and streams its database objects. Save and report walk separate
 * lists but frame each object alike, and restore walks the save list again in the same order. The
 * lists hold plain pointers and delete nothing, and an object listed twice is handled twice.
 */
#include "instruments/transport/application/apf_sub_application.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/exceptions.h"

void ApfSubApplication::SetMainApp(ApfApplication* application) {
    if (main_app_) throw ExceptionRuntimeError("MainApp already set", ".\\Src\\ApfSubApplication", 330);
    main_app_ = application;
}

DbManager& ApfSubApplication::GetDbManager() const {
    if (!main_app_) throw ExceptionRuntimeError("MainApp not set", ".\\Src\\ApfSubApplication", __LINE__);
    return *main_app_->GetDbManager();
}

void ApfSubApplication::SaveDbObjects(DbStream& stream) {
    for (DbObject* object : save_objects_) {
        // A throw from Serialize skips EndObject and all later objects.
        stream.BeginObject(object->GetIdentifier());
        object->Serialize(stream);
        stream.EndObject(object->GetIdentifier());
    }
}

void ApfSubApplication::RestoreDbObjects(DbStream& stream) {
    // A read that fails leaves the object as the stream made it; the next
    // object is read either way.
    for (DbObject* object : save_objects_) {
        stream.ReadBeginObject(object->GetIdentifier());
        object->Deserialize(stream);
        stream.ReadEndObject(object->GetIdentifier());
        // Runs after the end frame is read, so each object is sent on before the next one is read.
        object->Update();
    }
}

void ApfSubApplication::ForgetObject(DbObject* object) {
    // Drops every equal pointer, so an object listed twice leaves no entry behind.
    std::erase(save_objects_, object);
    std::erase(report_objects_, object);
}

void ApfSubApplication::GenerateReport(DbStream& stream) {
    for (DbObject* object : report_objects_) {
        stream.BeginObject(object->GetIdentifier());
        object->RefreshAndSerialize(stream);
        stream.EndObject(object->GetIdentifier());
    }
}
