/*
 * Gives each record of an EpmsFactory a COM object for clients and a controller, both kept in
 * tables indexed by end, then standard. CreateComObjects and CreateControllers fill their tables
 * independently; a record that was not made leaves its slots empty, and the later passes skip
 * them. The records are borrowed and have to outlive this factory.
 */
#include "instruments/transport/test_case/epms/epms_interfaces_factory.h"

#include "instruments/transport/framework/com/com_interface_manager.h"
#include "instruments/transport/framework/trace.h"
#include "instruments/transport/test_case/epms/com_epms_statistic_rx.h"
#include "instruments/transport/test_case/epms/epms_coverage.h"
#include "instruments/transport/test_case/epms/epms_factory.h"
#include "instruments/transport/test_case/epms/sctrl_epms_statistic_rx.h"

using quor::transport::ComEpmsStatisticRx;

EpmsInterfacesFactory::EpmsInterfacesFactory(int layerKind, EpmsFactory* records,
                                             quor::transport::ComInterfaceManager* interfaces,
                                             DbAppParamBase& parameters, DbObject* configuration,
                                             std::uint32_t secondReceiver)
    : kind_(layerKind), records_(records), interfaces_(interfaces), parameters_(parameters),
      configuration_(configuration), second_receiver_(secondReceiver) {}

EpmsInterfacesFactory::~EpmsInterfacesFactory() {
    // Controllers refer to the records too, so they go before the COM objects are unbound.
    DeleteControllers();
    for (int end : {1, 0})
        for (int standard = 0; standard < kEpmsStandardCount; ++standard) {
            // A client may still hold the object after our reference is gone, so it gives up its
            // record first. The plain pointer is used before Release, which may delete the object.
            if (ComEpmsStatisticRx* object = objects_[end][standard]) object->ReleaseDbObject();
            objects_[end][standard] = nullptr;
            interfaces_held_[end][standard].Release();
        }
}

template <class Visit>
void EpmsInterfacesFactory::ForEachEnd(Visit visit) {
    // The same order in which EpmsFactory makes the records: by standard, near before far.
    for (int standard = 0; standard < kEpmsStandardCount; ++standard)
        for (int end : {0, 1}) visit(standard, end);
}

void EpmsInterfacesFactory::CreateComObjects() {
    ForEachEnd([&](int standard, int end) {
        // Emptied before the record is looked up, so a repeated call leaves no old object in a
        // slot that gets no new one.
        objects_[end][standard] = nullptr;
        interfaces_held_[end][standard].Release();
        DbEpmsStatisticRx* record = records_ ? records_->GetDbObject(standard, end) : nullptr;
        if (!record) return;
        ComEpmsStatisticRx* object = nullptr;
        if (FAILED(ComEpmsStatisticRx::CreateInstance(&object)) || !object) {
            TraceError("EpmsInterfacesFactory::CreateComObjects -> %s not made",
                       record->GetIdentifier().GetText().c_str());
            // Leaves the lambda only: this slot stays empty and the pass goes on with the next
            // one.
            return;
        }
        object->SetDbObject(record);
        // A plain pointer for calls on the class itself; the reference in interfaces_held_ keeps
        // it alive.
        objects_[end][standard] = object;
        // CreateInstance's reference is the one held.
        interfaces_held_[end][standard].Attach(static_cast<IEpmsStatisticRx*>(object));
    });
}

std::unique_ptr<SCtrlEpmsStatisticRx> EpmsInterfacesFactory::CreateController(int standard, int end) {
    DbEpmsStatisticRx* record = records_ ? records_->GetDbObject(standard, end) : nullptr;
    // The constructor accepts any kind, so the range is tested here. The null result is stored as
    // it is, and the other passes test for it.
    if (!record || kind_ < 0 || kind_ >= static_cast<int>(kEpmsLayerKinds.size())) return nullptr;
    return std::make_unique<SCtrlEpmsStatisticRx>(*record, configuration_, parameters_, standard, end, kind_,
                                                  second_receiver_);
}

void EpmsInterfacesFactory::CreateControllers() {
    // The new controller is complete before the assignment destroys the one it replaces.
    ForEachEnd([&](int standard, int end) { controllers_[end][standard] = CreateController(standard, end); });
}

void EpmsInterfacesFactory::AttachControllers(TestCaseHandler* handler) {
    ForEachEnd([&](int standard, int end) {
        if (auto& controller = controllers_[end][standard]) controller->AttachApplication(handler);
    });
}

void EpmsInterfacesFactory::DetachControllers() {
    ForEachEnd([&](int standard, int end) {
        if (auto& controller = controllers_[end][standard]) controller->DetachApplication();
    });
}

void EpmsInterfacesFactory::DeleteControllers() {
    // The COM objects stay, and CreateControllers can fill the slots again.
    ForEachEnd([&](int standard, int end) { controllers_[end][standard].reset(); });
}

// Needs an existing record, which both callers ensure: a held interface was made from one, and
// UnregisterComObjects looks first. The path is joined to the identifier without a separator.
std::string EpmsInterfacesFactory::KeyOf(const std::string& mountPath, int standard, int end) const {
    return mountPath + records_->GetDbObject(standard, end)->GetIdentifier().GetText();
}

void EpmsInterfacesFactory::RegisterComObjects(const std::string& mountPath) {
    ForEachEnd([&](int standard, int end) {
        // Done even without an interface manager, and before the object is published under its
        // key.
        if (auto& controller = controllers_[end][standard]) controller->ResetObjects();
        if (interfaces_ && interfaces_held_[end][standard])
            interfaces_->AddInterface(KeyOf(mountPath, standard, end), interfaces_held_[end][standard]);
    });
}

void EpmsInterfacesFactory::UnregisterComObjects(const std::string& mountPath) {
    ForEachEnd([&](int standard, int end) {
        // Goes by the record, not by the held interface, so a key is also removed where no COM
        // object was made. Keys are rebuilt, not stored: the mount path must equal the one used to
        // register.
        if (interfaces_ && records_ && records_->GetDbObject(standard, end))
            interfaces_->RemoveInterface(KeyOf(mountPath, standard, end));
    });
}

// Adds no reference; a caller that keeps the object takes its own.
ComEpmsStatisticRx* EpmsInterfacesFactory::GetComObject(int standard, int end) const {
    if (standard < 0 || standard >= kEpmsStandardCount || end < 0 || end > 1) return nullptr;
    return objects_[end][standard];
}

// Borrowed: the pointer ends with DeleteControllers or the next CreateControllers.
SCtrlEpmsStatisticRx* EpmsInterfacesFactory::GetController(int standard, int end) const {
    if (standard < 0 || standard >= kEpmsStandardCount || end < 0 || end > 1) return nullptr;
    return controllers_[end][standard].get();
}
