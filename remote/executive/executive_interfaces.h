/*
 * Declares the COM contract between the executive and the users of its server list: a collection
 * interface whose methods take and hand out entry interfaces, and a separate setup interface. The
 * entry and the collection can be called through the vtable or by name through their dispatch
 * tables, and both are listed for marshalling, so caller and object may live in different
 * processes. Identifiers, method order and signatures therefore have to agree on both sides.
 */
#pragma once
// The executive's server-entry and server-collection interfaces (type library
// MorvaneLib) with their dispatch tables.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

namespace MorvaneLib {

inline constexpr GUID LIBID_MorvaneLib = "{AF3720A5-F14C-4704-83FD-8EC95D15BB4C}"_guid;
inline constexpr CLSID CLSID_KvMonoServerEx = "{F65E8842-526D-44B1-8D06-04258F49657E}"_guid;
inline constexpr CLSID CLSID_KvServers = "{CA1C07E6-4EB5-43F0-9050-379DA6048C73}"_guid;

// The numbers are written out so that a new name cannot shift the existing values. Zero is the
// undefined kind, which is also what zeroed storage reads as.
enum ERemoteServerType : LONG {
    RST_UNDEFINED = 0,
    RST_MODULE_INSTRUMENT = 1,
    RST_MULTI_MODULE_INSTRUMENT = 2,
    RST_INTEGRATED_INSTRUMENT = 3,
    RST_EXEC_ADAPTER = 4,
    RST_FAKE_INSTRUMENT = 5,
};

// Declaration order fixes the vtable slots and is independent of the dispatch ids: get_AutoStart
// is the sixth method here but has id 4. By COM's rules a returned BSTR belongs to the caller, who
// frees it.
struct IKvServerEx : IDispatch {
    static constexpr IID iid = "{606E1F79-3FC9-4E96-B1A8-51CACEE6D606}"_guid;
    virtual HRESULT get_ClassId(BSTR* value) = 0;
    virtual HRESULT get_LogicalIndex(LONG* value) = 0;
    virtual HRESULT put_LogicalIndex(LONG value) = 0;
    virtual HRESULT get_DefinedName(BSTR* value) = 0;
    virtual HRESULT put_DefinedName(BSTR value) = 0;
    virtual HRESULT get_AutoStart(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_AutoStart(VARIANT_BOOL value) = 0;
    virtual HRESULT get_ActiveState(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_ActiveState(VARIANT_BOOL value) = 0;
    virtual HRESULT get_ServerType(LONG* value) = 0;
    virtual HRESULT get_CanBeRemoved(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_Identifier(LONG* value) = 0;
    virtual HRESULT get_Available(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_OriginalName(BSTR* value) = 0;
    virtual HRESULT put_FakeDispatch(IDispatch* value) = 0;
    virtual HRESULT get_UserGivenName(BSTR* value) = 0;
    virtual HRESULT put_UserGivenName(BSTR value) = 0;

protected:
    // Protected and non-virtual, so deleting through an interface pointer does not compile;
    // lifetime goes through Release.
    ~IKvServerEx() = default;
};

// Derives from IUnknown and has neither a dispatch table nor a place in the marshalling list
// below, unlike the other two interfaces.
struct IKvServerSetup : IUnknown {
    static constexpr IID iid = "{AB3241BD-FAD3-44D8-981F-6A772470441F}"_guid;
    virtual HRESULT PerformStartup() = 0;
    virtual HRESULT ResetLocalProperties() = 0;
    virtual HRESULT get_DispatchObject(IDispatch** value) = 0;
    virtual HRESULT get_LocalProperty(LONG id, LONG* value) = 0;
    virtual HRESULT put_LocalProperty(LONG id, LONG value) = 0;

protected:
    ~IKvServerSetup() = default;
};

struct IKvServers : IDispatch {
    static constexpr IID iid = "{4E2267AE-286A-4885-BE09-414C82575829}"_guid;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT Add(IKvServerEx* server) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT RemoveItem(LONG item) = 0;
    virtual HRESULT RemoveObject(IKvServerEx* server) = 0;
    virtual HRESULT FindByName(BSTR name, IKvServerEx** item) = 0;
    virtual HRESULT FindByLogicalIndex(LONG index, IKvServerEx** item) = 0;
    virtual HRESULT get_Item(LONG item, IKvServerEx** server) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;

protected:
    ~IKvServers() = default;
};

}  // namespace MorvaneLib

// Declared ahead of any use, since an explicit specialization must be known before the template
// would be instantiated implicitly.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<MorvaneLib::IKvServerEx>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<MorvaneLib::IKvServers>();

// The servers' collection and its entries cross processes with the executive.
namespace MorvaneLib {
// Being inline, this is one object for the whole program, however many files include the header.
inline const quor::com::MarshalledInterfaces<IKvServerEx, IKvServers> kMarshalledServers;
}
