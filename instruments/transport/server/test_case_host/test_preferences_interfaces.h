/*
 * Lets COM clients read and set one background each for SDH HOP, SDH LOP and PDH, list the
 * backgrounds on offer, and switch the stuff column flag. The event interface beside it has no
 * events yet is declared, tabled and marshalled like the other.
 */
#pragma once
// The test preferences' interface: the SDH and PDH backgrounds and the
// STS-1 stuff columns.
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// With a fixed underlying type any LONG is a valid value of these enums, so the compiler does not
// stop a client's number from being outside the known backgrounds.
enum ESdhBackgrounds : LONG {};
enum EPdhBackgrounds : LONG {};

inline constexpr CLSID CLSID_ComTestPreferences = "{D2C9B4CD-96E4-4911-8762-3733EFB076CA}"_guid;

// IBaseConfiguration is its base in the type library; the object answers
// IBaseObject of its bases.
struct ITestPreferences : IBaseConfiguration {
    static constexpr IID iid = "{B11E0C12-109C-436F-861F-E3AA4D797700}"_guid;
    using base = IBaseObject;
    // By COM's rules the caller owns the returned list and releases it.
    virtual HRESULT GetAvailableSdhHopBackground(ISdhBackgroundList** backgrounds) = 0;
    virtual HRESULT GetAvailableSdhLopBackground(ISdhBackgroundList** backgrounds) = 0;
    virtual HRESULT GetAvailablePdhBackground(IPdhBackgroundList** backgrounds) = 0;
    virtual HRESULT get_SdhHopBackground(ESdhBackgrounds* background) = 0;
    virtual HRESULT put_SdhHopBackground(ESdhBackgrounds background) = 0;
    virtual HRESULT get_SdhLopBackground(ESdhBackgrounds* background) = 0;
    virtual HRESULT put_SdhLopBackground(ESdhBackgrounds background) = 0;
    virtual HRESULT get_PdhBackground(EPdhBackgrounds* background) = 0;
    virtual HRESULT put_PdhBackground(EPdhBackgrounds background) = 0;
    // VARIANT_TRUE is -1, not 1, so test the result against VARIANT_FALSE.
    virtual HRESULT get_Sts1StuffColumnStatus(VARIANT_BOOL* overwritten) = 0;
    virtual HRESULT put_Sts1StuffColumnStatus(VARIANT_BOOL overwritten) = 0;

protected:
    // Protected and not virtual: code holding the interface can't delete the object and has to use
    // Release.
    ~ITestPreferences() = default;
};

struct ITestPreferencesEvents : quor::com::DispInterface {
    static constexpr IID iid = "{30ECB83A-CF5E-4168-AA48-39FF2A02DD40}"_guid;

protected:
    ~ITestPreferencesEvents() = default;
};

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestPreferences>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestPreferencesEvents>();

inline const quor::com::MarshalledInterfaces<ITestPreferences, ITestPreferencesEvents> kTestPreferencesInterfaces;
