#pragma once
// The network model's trigger and synchronisation settings: IConfigSync
// for the synchronisation routing of one card, IConfigTrigger for the BNC
// trigger routing of one unit, each addressed by its handle. A getter reads
// the live register value; a setter writes it and has the current settings
// stored at once.
//
// Each row is one setting, its getter and its setter in vtable order:
// (handle name, getter's id, getter, setter's id, setter, value type, VARTYPEs,
// the name of the setter's value).
#include "hardware_access/service/ostran_lib.h"

#define QUOR_ICONFIGSYNC_SETTINGS(X)                                                      \
    X(cardHandle, 1, GetInternalSync, 2, SetInternalSync, VARIANT_BOOL, ({VT_EMPTY, VT_BOOL}), newVal) \
    X(cardHandle, 3, GetBncOutSync, 4, SetBncOutSync, VARIANT_BOOL, ({VT_EMPTY, VT_BOOL}), newVal)     \
    X(cardHandle, 5, GetDE9OutSync, 6, SetDE9OutSync, VARIANT_BOOL, ({VT_EMPTY, VT_BOOL}), newVal)     \
    X(cardHandle, 7, GetSyncSource, 8, SelectSyncSource, CindralLib::ESyncSource, (), newSyncSource)

#define QUOR_ICONFIGTRIGGER_SETTINGS(X)                                                                   \
    X(unitHandle, 1, GetBncTrigIn, 2, SetBncTrigIn, VARIANT_BOOL, ({VT_EMPTY, VT_BOOL}), newVal)                        \
    X(unitHandle, 3, GetBncTrigOut, 4, SetBncTrigOut, VARIANT_BOOL, ({VT_EMPTY, VT_BOOL}), newVal)                      \
    X(unitHandle, 5, GetBncTrigInPolarity, 6, SelectBncTrigInPolarity, CindralLib::ETrigPolarity, (), newVal)          \
    X(unitHandle, 7, GetBncTrigOutPolarity, 8, SelectBncTrigOutPolarity, CindralLib::ETrigPolarity, (), newVal)        \
    X(unitHandle, 9, GetBncTrigInLine, 10, SelectBncTrigInLine, CindralLib::ETrigLine, (), newVal)                     \
    X(unitHandle, 11, GetBncTrigOutLine, 12, SelectBncTrigOutLine, CindralLib::ETrigLine, (), newVal)                  \
    X(unitHandle, 13, GetBncTrigLink, 14, SetBncTrigLink, VARIANT_BOOL, ({VT_EMPTY, VT_BOOL}), newVal)

#define QUOR_OSTRAN_SETTING_PURE(handle, get_id, get, set_id, set, type, vts, value) \
    virtual HRESULT get(LONG handle, type* pVal) = 0;                                \
    virtual HRESULT set(LONG handle, type value) = 0;

struct IConfigSync : IUnknown {
    static constexpr IID iid = IID_IConfigSync;
    QUOR_ICONFIGSYNC_SETTINGS(QUOR_OSTRAN_SETTING_PURE)

protected:
    ~IConfigSync() = default;
};

struct IConfigTrigger : IUnknown {
    static constexpr IID iid = IID_IConfigTrigger;
    QUOR_ICONFIGTRIGGER_SETTINGS(QUOR_OSTRAN_SETTING_PURE)

protected:
    ~IConfigTrigger() = default;
};

#undef QUOR_OSTRAN_SETTING_PURE

#define QUOR_OSTRAN_SETTING_ENTRIES(I, handle, get_id, get, set_id, set, vts, value)                 \
    quor::com::method(get_id, #get, &I::get QUOR_OSTRAN_VTS vts).help({}, #handle ", pVal"), \
        quor::com::method(set_id, #set, &I::set QUOR_OSTRAN_VTS vts).help({}, #handle ", " #value),
#define QUOR_OSTRAN_SYNC_ENTRIES(handle, get_id, get, set_id, set, type, vts, value) \
    QUOR_OSTRAN_SETTING_ENTRIES(IConfigSync, handle, get_id, get, set_id, set, vts, value)
#define QUOR_OSTRAN_TRIGGER_ENTRIES(handle, get_id, get, set_id, set, type, vts, value) \
    QUOR_OSTRAN_SETTING_ENTRIES(IConfigTrigger, handle, get_id, get, set_id, set, vts, value)

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IConfigSync>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IConfigTrigger>();

inline const quor::com::MarshalledInterfaces<IConfigSync, IConfigTrigger> kMarshalledOstranTrigSync;
