#pragma once
// The instrument object's own interfaces in the server's type library: the
// protocol instrument's one method that hands out every layer object, the
// default interface of the class, its events of firmware update and
// power-up restoration, and their two enumerations.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

namespace quor::transport {

inline constexpr CLSID CLSID_ComPirrow = "{B878E721-97F6-4701-B525-73CF0CD711AC}"_guid;

enum EOperationState : LONG {
    OperationCompleted = 0,
    OperationInProgress = 1,
    OperationHardwareFailure = 2,
    OperationCommunicationTimeout = 3,
    OperationMissingFileFailure = 4,
    OperationFileCompareFailed = 5,
    OperationAnalyzingRequest = 6,
    OperationNoUpdate = 7,
};

enum EPowerUpOperationState : LONG {
    PowerUpOperationCompleted = 0,
    PowerUpOperationValidation = 1,
    PowerUpOperationInProgress = 2,
};

struct IBaseProtocolInstrument : IDispatch {
    static constexpr IID iid = "{4557F255-26CB-4EFD-B898-BD3D98AEA3E9}"_guid;
    // The layer object registered under `interfaceKey`, or null for a key
    // that is not; refused while the instrument is not ready.
    virtual HRESULT GetInterfaceInstance(BSTR interfaceKey, IDispatch** ppIDispatch) = 0;

protected:
    ~IBaseProtocolInstrument() = default;
};

struct IPirrow : IBaseProtocolInstrument {
    static constexpr IID iid = "{E2C921FE-3901-48EC-924F-E6797D17BF3E}"_guid;
    using base = IBaseProtocolInstrument;

protected:
    ~IPirrow() = default;
};

struct IPirrowEvents : quor::com::DispInterface {
    static constexpr IID iid = "{5F8B604C-E107-462E-AC04-607F28BA0AE7}"_guid;

protected:
    ~IPirrowEvents() = default;
};

inline constexpr DISPID DISPID_GetInterfaceInstance = 1;
inline constexpr DISPID DISPID_NotifyFwUpdateProgress = 25;
inline constexpr DISPID DISPID_NotifyPwUpUpdateProgress = 26;

}  // namespace quor::transport

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<quor::transport::IBaseProtocolInstrument>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<quor::transport::IPirrow>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<quor::transport::IPirrowEvents>();

namespace quor::transport {
inline const quor::com::MarshalledInterfaces<IBaseProtocolInstrument, IPirrow, IPirrowEvents> kPirrowInterfaces;
}
