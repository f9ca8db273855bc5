#pragma once
// The SCPI access object's interfaces (type library Gorsatt): IKvSCPIAccess,
// through which clients write program messages and read responses, and its
// events _IKvSCPIAccessEvents.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

namespace GorsattLib {

inline constexpr CLSID CLSID_KvSCPIAccess = "{D313F0FB-9F5F-4A71-8732-719269AD03BC}"_guid;
inline constexpr GUID LIBID_Gorsatt = "{045FB9A1-7A9E-4D1C-90C3-FEB4DD783AE2}"_guid;
inline constexpr char16_t kKvSCPIAccessProgId[] = u"Quor.Gorsatt.KvSCPIAccess";
// Creation fails with this code while the executive does not offer its SCPI
// access (not running, or its communication type is not COM).
inline constexpr HRESULT KV_E_NO_COM_ACCESS = static_cast<HRESULT>(0xC0040400);

struct IKvSCPIAccess : IDispatch {
    static constexpr IID iid = "{0E4A5995-565D-4998-96AF-0A061BC28EBB}"_guid;
    using base = IDispatch;
    virtual HRESULT DeviceClear() = 0;
    // The time-out in milliseconds of the executive's waits for a command.
    virtual HRESULT Initialize(LONG lTimeout) = 0;
    // The caller's array is only read.
    virtual HRESULT WriteBinary(SAFEARRAY** pData) = 0;
    virtual HRESULT get_Read(BSTR* pVal) = 0;
    virtual HRESULT get_ReadBinary(SAFEARRAY** ppVal) = 0;
    virtual HRESULT get_StatusByte(BYTE* pVal) = 0;
    virtual HRESULT get_RemoteState(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_RemoteState(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_LockoutState(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_LockoutState(VARIANT_BOOL newVal) = 0;
    // The text in the system code page, one byte per character of ASCII.
    virtual HRESULT Write(BSTR data) = 0;

protected:
    ~IKvSCPIAccess() = default;
};

struct _IKvSCPIAccessEvents : quor::com::DispInterface {
    static constexpr IID iid = "{B201E2A2-5229-48C5-B17A-2EFF57628819}"_guid;
};
inline constexpr DISPID DISPID_AccessReturnToLocal = 1;
inline constexpr DISPID DISPID_AccessRequestService = 2;

}  // namespace GorsattLib

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<GorsattLib::IKvSCPIAccess>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<GorsattLib::_IKvSCPIAccessEvents>();

// Clients reach the access object in a surrogate of another machine.
namespace GorsattLib {
inline const quor::com::MarshalledInterfaces<IKvSCPIAccess, _IKvSCPIAccessEvents> kMarshalledAccess;
}
