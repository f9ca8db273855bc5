#pragma once
// The running-object provider: the outside component through which the
// executive's moniker reaches class objects and the running object table.
// The stand-in is an in-process server that hands out this process's
// activation (CoGetClassObject in every context) and its running object
// table, which is the shared table across processes once the layer for
// calls across processes has put it in place.
#include "platform/com/class_factory.h"
#include "platform/com/moniker.h"

inline constexpr CLSID CLSID_RunningObjectProvider = "{59589537-8220-4F44-A4AD-6C5E2551A49E}"_guid;

struct IRunningObjectProvider : IUnknown {
    static constexpr IID iid = "{95CCDF55-3AC1-4C8E-85A1-6F13957F540B}"_guid;
    // The class object of `clsid`, as IClassFactory.
    virtual HRESULT GetClassObject(REFCLSID clsid, IClassFactory** factory) = 0;
    virtual HRESULT GetRunningObjectTable(IRunningObjectTable** table) = 0;

protected:
    ~IRunningObjectProvider() = default;
};
