#pragma once
// The portable platform's batteries and mains as the service's clients read
// them. Booleans are the 16-bit Automation boolean (true -1); texts are the
// caller's to free, null where the platform has none.
#include "hardware_access/service/ostran_lib.h"

#define QUOR_IPOWERMANAGEMENT_PROPERTIES(X)                      \
    X(1, DeviceQuantity, (LONG * pVal), ())                      \
    X(2, AcLineStatus, (VARIANT_BOOL * pVal), ({VT_BOOL}))       \
    X(3, CurrentCapacity, (LONG * pVal), ())                     \
    X(4, EstimatedTimeLeft, (LONG * pVal), ())                   \
    X(5, BatteryPresent, (LONG index, VARIANT_BOOL * pVal), ({VT_I4, VT_BOOL})) \
    X(6, BatteryName, (LONG index, BSTR * pVal), ())             \
    X(7, BatteryManufacturer, (LONG index, BSTR * pVal), ())     \
    X(8, BatteryChemistry, (LONG index, BSTR * pVal), ())        \
    X(9, BatteryDesignedCapacity, (LONG index, LONG * pVal), ()) \
    X(10, BatteryFullChargedCapacity, (LONG index, LONG * pVal), ()) \
    X(11, BatteryCurrentCapacity, (LONG index, LONG * pVal), ()) \
    X(12, BatteryPowerState, (LONG index, LONG * pVal), ())

struct IPowerManagement : IUnknown {
    static constexpr IID iid = IID_IPowerManagement;
#define QUOR_POWER_PURE(id, name, params, vts) virtual HRESULT get_##name params = 0;
    QUOR_IPOWERMANAGEMENT_PROPERTIES(QUOR_POWER_PURE)
#undef QUOR_POWER_PURE

protected:
    ~IPowerManagement() = default;
};

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IPowerManagement>();

inline const quor::com::MarshalledInterfaces<IPowerManagement> kMarshalledOstranPower;
