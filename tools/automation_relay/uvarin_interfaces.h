#pragma once
// The relay's interfaces and identifiers (type library UVARINLib), shared
// by the program, its proxy module and the partners that reach it.
//
// A client sends through IUvarinObject; a responder connects a sink of
// _IUvarinObjectEvents, receives each command as a VT_ARRAY|VT_UI1 VARIANT
// and reports through IUvarinObjectResponse.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

namespace UVARINLib {

inline constexpr GUID LIBID_UVARINLib = "{6F6F3D2C-83A1-45C4-8B04-8F13E9EE1254}"_guid;
inline constexpr CLSID CLSID_UvarinObject = "{EF544F64-E8FA-47B3-8C06-0B4D6DC42C68}"_guid;
inline constexpr GUID EKvStatusGuid = "{9792BDA8-BDAA-446C-BDD3-52D730ED40E7}"_guid;

// The status of the last command.
enum EKvStatus : LONG {
    STATUS_SUCCESS = 0,
    STATUS_ERROR = 1,
    STATUS_INPROGRESS = 2,
    STATUS_ERROR_QUERY = 3,
};

struct IUvarinObject : IDispatch {
    static constexpr IID iid = "{FB216911-EA91-48B0-B58E-17298DB24935}"_guid;
    virtual HRESULT ExecuteAsyncCommand(BSTR bstrCmd) = 0;
    virtual HRESULT ReadCommandAnswer(BSTR* lAnswer) = 0;
    virtual HRESULT GetStatus(EKvStatus* lStatus) = 0;
    virtual HRESULT ExecuteAsyncBinaryCommand(VARIANT binaryCmd) = 0;
    virtual HRESULT Trigger() = 0;
    virtual HRESULT DeviceClear() = 0;

protected:
    ~IUvarinObject() = default;
};

struct IUvarinObjectResponse : IUnknown {
    static constexpr IID iid = "{90A60C5D-9614-4A02-9D07-A98955C77A8A}"_guid;
    virtual HRESULT OperationComplete() = 0;
    virtual HRESULT ResponseAvailable(VARIANT binaryCmd) = 0;
    virtual HRESULT QueryError() = 0;
    virtual HRESULT CommandError() = 0;

protected:
    ~IUvarinObjectResponse() = default;
};

struct _IUvarinObjectEvents : IUnknown {
    static constexpr IID iid = "{AEDF4A8C-44B6-48F2-B76D-D79EC34CB6A0}"_guid;
    virtual HRESULT CommandReceive(VARIANT binaryCmd) = 0;
    virtual HRESULT TerminateSend() = 0;
    virtual HRESULT Trigger() = 0;
    virtual HRESULT DeviceClear() = 0;
    virtual HRESULT ByteRequest() = 0;

protected:
    ~_IUvarinObjectEvents() = default;
};

inline constexpr const char* kProgId = "QUOR.Uvarin.UvarinObject.1";
inline constexpr const char* kVersionIndependentProgId = "QUOR.Uvarin.UvarinObject";

}  // namespace UVARINLib

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<UVARINLib::IUvarinObject>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<UVARINLib::IUvarinObjectResponse>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<UVARINLib::_IUvarinObjectEvents>();
