#pragma once
// The recipient and macro records of the settings server and their
// collections (type library LINDRELLib), in slot order with their dispatch
// identifiers.
//
// A record persists itself through IKvPersistObject as one XML element:
// Load is given the record's own element ("Recipient", "Macro"), Save the
// document and the node under which it appends a new element of its own.
// The collections are made only inside the settings server: activating
// their classes gives CLASS_E_CLASSNOTAVAILABLE.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

namespace LINDRELLib {

enum ERecipientType : LONG {
    RECIPIENT_UNDEFINED = 0,
    RECIPIENT_MODULE_INSTRUMENT = 1,
    RECIPIENT_MULTI_MODULE_INSTRUMENT = 2,
    RECIPIENT_INTEGRATED_INSTRUMENT = 3,
    RECIPIENT_EXEC_ADAPTER = 4,
};

struct IKvPersistObject : IDispatch {
    static constexpr IID iid = "{D6E782CF-5813-418F-A708-1A8EC9F9D945}"_guid;
    // pUnkParent: the object's own element (an IXMLDOMNode).
    virtual HRESULT Load(IUnknown* pUnkParent) = 0;
    // pUnkDoc: the document (IXMLDOMDocument); pUnkParent: where the new
    // element is appended (IXMLDOMNode).
    virtual HRESULT Save(IUnknown* pUnkDoc, IUnknown* pUnkParent) = 0;

protected:
    ~IKvPersistObject() = default;
};

// One recipient of remote-control commands: an instrument server.
struct IKvRecipientConfig : IDispatch {
    static constexpr IID iid = "{18B621BE-FEFA-41FA-B818-082DC65C068D}"_guid;
    virtual HRESULT get_ClassId(BSTR* pVal) = 0;
    virtual HRESULT put_ClassId(BSTR newVal) = 0;
    virtual HRESULT get_Suffix(LONG* pVal) = 0;
    virtual HRESULT put_Suffix(LONG newVal) = 0;
    // VT_ARRAY | VT_I4, lower bound 0.
    virtual HRESULT get_SubSuffixList(VARIANT* pVal) = 0;
    virtual HRESULT put_SubSuffixList(VARIANT newVal) = 0;
    virtual HRESULT get_DefinedName(BSTR* pVal) = 0;
    virtual HRESULT put_DefinedName(BSTR newVal) = 0;
    virtual HRESULT get_RecipientType(ERecipientType* pVal) = 0;
    virtual HRESULT put_RecipientType(ERecipientType newVal) = 0;
    virtual HRESULT get_AutoStart(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_AutoStart(VARIANT_BOOL newVal) = 0;

protected:
    ~IKvRecipientConfig() = default;
};

// One SCPI macro: a label, the command text it stands for, its argument count.
struct IKvMacro : IDispatch {
    static constexpr IID iid = "{3551B3D5-AE85-4708-B75F-A9BDDF8187E5}"_guid;
    virtual HRESULT get_Label(BSTR* pVal) = 0;
    virtual HRESULT put_Label(BSTR newVal) = 0;
    virtual HRESULT get_Command(BSTR* pVal) = 0;
    virtual HRESULT put_Command(BSTR newVal) = 0;
    virtual HRESULT get_ArgumentCount(LONG* pVal) = 0;
    virtual HRESULT put_ArgumentCount(LONG newVal) = 0;

protected:
    ~IKvMacro() = default;
};

struct IKvRecipientConfigCollection : IDispatch {
    static constexpr IID iid = "{1FF6737B-FB30-4E6F-8F40-AA2FE233D679}"_guid;
    virtual HRESULT get_Count(LONG* pnCount) = 0;
    virtual HRESULT Add(IKvRecipientConfig* pRecip) = 0;
    virtual HRESULT RemoveAll() = 0;
    // S_FALSE and null when no entry has the suffix.
    virtual HRESULT FindBySuffix(LONG nSuffix, IKvRecipientConfig** ppRecip) = 0;
    // 1-based.
    virtual HRESULT get_Item(LONG nItem, IKvRecipientConfig** ppItem) = 0;
    virtual HRESULT get__NewEnum(IUnknown** ppEnum) = 0;

protected:
    ~IKvRecipientConfigCollection() = default;
};

struct IKvMacroCollection : IDispatch {
    static constexpr IID iid = "{D9321731-A4A8-4495-8AF2-14352F1E020D}"_guid;
    virtual HRESULT get_Count(LONG* pnCount) = 0;
    virtual HRESULT Add(IKvMacro* pMacro) = 0;
    virtual HRESULT RemoveAll() = 0;
    // 1-based.
    virtual HRESULT get_Item(LONG nItem, IKvMacro** ppItem) = 0;
    virtual HRESULT get__NewEnum(IUnknown** ppEnum) = 0;

protected:
    ~IKvMacroCollection() = default;
};

// The classes, as __uuidof names them.
struct KvRecipientConfig {
    static constexpr CLSID clsid = "{0F051D14-FEB9-437D-9F8B-3E08EA5A7CC0}"_guid;
    static constexpr CLSID iid = clsid;
};
struct KvMacro {
    static constexpr CLSID clsid = "{958F7A2F-FBF8-4132-9B35-1FA7FC4ACECB}"_guid;
    static constexpr CLSID iid = clsid;
};
struct KvRecipientConfigCollection {
    static constexpr CLSID clsid = "{81149B71-ADA2-4384-A3AD-32018AFECD59}"_guid;
    static constexpr CLSID iid = clsid;
};
struct KvMacroCollection {
    static constexpr CLSID clsid = "{E3ED793F-F16D-48F1-B22F-1C7BD88B0AE9}"_guid;
    static constexpr CLSID iid = clsid;
};

}  // namespace LINDRELLib

// ---- dispatch tables ------------------------------------------------------------

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvPersistObject>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvRecipientConfig>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvMacro>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvRecipientConfigCollection>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvMacroCollection>();

// The records and their collections cross processes with the settings.
namespace LINDRELLib {
inline const quor::com::MarshalledInterfaces<IKvPersistObject, IKvRecipientConfig, IKvMacro,
                                             IKvRecipientConfigCollection, IKvMacroCollection>
    kMarshalledRecords;
}
