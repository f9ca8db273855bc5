#pragma once
// The controllers and COM objects of one receive application's error
// performance records: made per standard, near end then far end, for each
// record that exists; the COM objects entered in the interface manager
// under the mount path followed by their record's identifier text while
// the application is mounted.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "instruments/transport/test_case/epms/epms_standard.h"
#include "platform/com/com_ptr.h"

class DbAppParamBase;
class DbObject;
class EpmsFactory;
class SCtrlEpmsStatisticRx;
class TestCaseHandler;
struct IEpmsStatisticRx;

namespace quor::transport {
class ComEpmsStatisticRx;
class ComInterfaceManager;
}  // namespace quor::transport

class EpmsInterfacesFactory {
public:
    // `configuration` is the layer's "Configuration" record or null;
    // `secondReceiver` 1 for the second receiver of a dual pair.
    EpmsInterfacesFactory(int layerKind, EpmsFactory* records, quor::transport::ComInterfaceManager* interfaces,
                          DbAppParamBase& parameters, DbObject* configuration, std::uint32_t secondReceiver);
    EpmsInterfacesFactory(const EpmsInterfacesFactory&) = delete;
    EpmsInterfacesFactory& operator=(const EpmsInterfacesFactory&) = delete;
    // The controllers go; each COM object is unbound from its record before
    // its reference is released, so that a client still holding it is
    // answered E_POINTER instead of reaching a record about to be deleted.
    virtual ~EpmsInterfacesFactory();

    // An object that cannot be made is traced and left out.
    void CreateComObjects();
    void CreateControllers();
    // Null without a record or for a kind above 11.
    std::unique_ptr<SCtrlEpmsStatisticRx> CreateController(int standard, int end);
    void AttachControllers(TestCaseHandler* handler);
    void DetachControllers();
    void DeleteControllers();
    // Each record reset, then its object entered under path + identifier
    // text; a key already present keeps its first entry.
    void RegisterComObjects(const std::string& mountPath);
    // Every existing record's key removed, entered or not.
    void UnregisterComObjects(const std::string& mountPath);

    quor::transport::ComEpmsStatisticRx* GetComObject(int standard, int end) const;
    SCtrlEpmsStatisticRx* GetController(int standard, int end) const;

private:
    template <class Visit>
    void ForEachEnd(Visit visit);
    std::string KeyOf(const std::string& mountPath, int standard, int end) const;

    int kind_;
    EpmsFactory* records_;
    quor::transport::ComInterfaceManager* interfaces_;
    DbAppParamBase& parameters_;
    DbObject* configuration_;
    std::uint32_t second_receiver_;
    std::array<std::array<std::unique_ptr<SCtrlEpmsStatisticRx>, kEpmsStandardCount>, 2> controllers_;
    std::array<std::array<quor::transport::ComEpmsStatisticRx*, kEpmsStandardCount>, 2> objects_{};
    std::array<std::array<CComPtr<IEpmsStatisticRx>, kEpmsStandardCount>, 2> interfaces_held_;
};
