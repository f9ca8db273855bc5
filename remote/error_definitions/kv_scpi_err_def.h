#pragma once
// The error-definitions server's interface (type library NAMORELLib): the
// SCPI error number, text and component short name of a failure, given its
// HRESULT and the ProgID of the component that raised it.
//
// GetScpiErrInfo answers S_OK with:
//   source known, hr listed by its component:   found 1, the listed number, its text, the short name
//   source known, hr not listed:                found 1, -300, the text of -300, the short name
//   source unknown:                             found 0, -300, the text of -300, "compo:" + upper-cased source
// Sources compare without regard to the case of a to z. A number without a
// text in the description file fails the call with E_FAIL, and writes
// neither string. The strings are new BSTRs that the caller frees.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

struct IKvScpiErrDef : IDispatch {
    static constexpr IID iid = "{EF36064C-E054-4319-831F-EC90A9D0D621}"_guid;
    virtual HRESULT GetScpiErrInfo(HRESULT hRes, BSTR sProgId, LONG* lScpiErrCode, BSTR* sScpiErrMsg,
                                   LONG* lProgIdFound, BSTR* sComponentShortName) = 0;

protected:
    ~IKvScpiErrDef() = default;
};

inline constexpr CLSID CLSID_KvScpiErrDef = "{C58B6B52-FF43-4B69-9288-6642836439AE}"_guid;
inline constexpr GUID LIBID_NAMORELLib = "{7E7FFFCE-EC36-446D-8B0E-D1E80C2CC9D7}"_guid;

// The SCPI number of every failure that no definition maps.
inline constexpr LONG kScpiDeviceSpecificError = -300;

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKvScpiErrDef>();

// Its clients may live in other processes.
inline const quor::com::MarshalledInterfaces<IKvScpiErrDef> kMarshalledErrorDefinitions;
