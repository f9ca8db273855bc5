#pragma once
// ITypeInfo, and type information built from dispatch tables: each interface
// with a table (dispatch.h) describes itself, and a coclass (coclass.h)
// lists its interfaces; a type library (typelib.h) adds its enumerations and
// aliases. What is answered: GetTypeAttr, GetFuncDesc, GetVarDesc (and their
// releases), GetRefTypeOfImplType, GetRefTypeInfo, GetImplTypeFlags,
// GetIDsOfNames, Invoke, GetDocumentation, GetNames and
// GetContainingTypeLib. The rest gives E_NOTIMPL.
//
// Help strings: a member's is its table row's; a type's is its
// description's or, where that has none (the type information of a table),
// the one the type library announced for the same GUID says.
//
// A dual interface's dispatch view (TKIND_DISPATCH) and interface view
// (TKIND_INTERFACE) reach each other through GetRefTypeOfImplType(-1). An
// interface pointer whose interface a library of the process describes is
// a VT_PTR to that VT_USERDEFINED type, which GetRefTypeInfo resolves. An
// enumeration is the VT_USERDEFINED of the entry of its name (an
// enumeration or an alias) in the library that holds the type itself, and
// VT_I4 where that library has none; a SAFEARRAY whose row names its
// element is a VT_SAFEARRAY of it.
//
// Names of a member (GetNames): the member's, then its parameters' in order,
// as the table row names them. As Automation does, a dispatch interface's
// member (TKIND_DISPATCH) has no [out, retval] parameter (it is the result),
// so that name is left out, while an interface's (TKIND_INTERFACE) lists it;
// the value a property put or putref assigns is never named.
#include <functional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

struct ITypeComp;
struct ITypeLib;
struct ARRAYDESC;

using HREFTYPE = DWORD;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

enum TYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
    TKIND_MAX = 8,
};

enum INVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

inline constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FLICENSED = 0x4;
inline constexpr WORD TYPEFLAG_FPREDECLID = 0x8;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FCONTROL = 0x20;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FRESTRICTED = 0x200;
inline constexpr WORD TYPEFLAG_FAGGREGATABLE = 0x400;
inline constexpr WORD TYPEFLAG_FREPLACEABLE = 0x800;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;
inline constexpr WORD TYPEFLAG_FREVERSEBIND = 0x2000;
inline constexpr WORD TYPEFLAG_FPROXY = 0x4000;

inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;
inline constexpr INT IMPLTYPEFLAG_FRESTRICTED = 0x4;
inline constexpr INT IMPLTYPEFLAG_FDEFAULTVTABLE = 0x8;

struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;
        ARRAYDESC* lpadesc;
        HREFTYPE hreftype;
    };
    VARTYPE vt;
};

struct IDLDESC {
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
};

inline constexpr USHORT PARAMFLAG_NONE = 0x0;
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FLCID = 0x4;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x8;
inline constexpr USHORT PARAMFLAG_FOPT = 0x10;
inline constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;

struct PARAMDESCEX;
struct PARAMDESC {
    PARAMDESCEX* pparamdescex;
    USHORT wParamFlags;
};

struct ELEMDESC {
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
};

enum FUNCKIND {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL = 1,
    FUNC_NONVIRTUAL = 2,
    FUNC_STATIC = 3,
    FUNC_DISPATCH = 4,
};

enum CALLCONV {
    CC_FASTCALL = 0,
    CC_CDECL = 1,
    CC_PASCAL = 2,
    CC_MACPASCAL = 3,
    CC_STDCALL = 4,
};

struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};

enum VARKIND {
    VAR_PERINSTANCE = 0,
    VAR_STATIC = 1,
    VAR_CONST = 2,
    VAR_DISPATCH = 3,
};

struct VARDESC {
    MEMBERID memid;
    LPOLESTR lpstrSchema;
    union {
        ULONG oInst;
        VARIANT* lpvarValue;
    };
    ELEMDESC elemdescVar;
    WORD wVarFlags;
    VARKIND varkind;
};

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};
using LPTYPEATTR = TYPEATTR*;

struct ITypeInfo : IUnknown {
    static constexpr IID iid = "{00020401-0000-0000-C000-000000000046}"_guid;
    virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** desc) = 0;
    virtual HRESULT GetNames(MEMBERID id, BSTR* names, UINT max_names, UINT* count) = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
    virtual HRESULT Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* arg_error) = 0;
    virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) = 0;
    virtual HRESULT GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR* dll, BSTR* name, WORD* ordinal) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
    virtual HRESULT AddressOfMember(MEMBERID id, INVOKEKIND kind, PVOID* address) = 0;
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, PVOID* object) = 0;
    virtual HRESULT GetMops(MEMBERID id, BSTR* mops) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
    virtual void ReleaseVarDesc(VARDESC* desc) = 0;

protected:
    ~ITypeInfo() = default;
};
using LPTYPEINFO = ITypeInfo*;
inline constexpr const IID& IID_ITypeInfo = ITypeInfo::iid;

namespace quor::com {

class DispatchTable;
struct EnumDescription;

// The MEMBERID of an enumeration's value: the first, then one more for each.
inline constexpr MEMBERID kFirstEnumValueId = 0x40000000;

// What one ITypeInfo built here describes. The type infos it refers to are
// reached through functions so that descriptions may refer to each other
// in any order of construction.
struct TypeDescription {
    struct ImplType {
        std::function<CComPtr<ITypeInfo>()> type_info;
        INT flags;  // IMPLTYPEFLAG_*
    };
    GUID guid;
    std::string name;
    TYPEKIND kind;
    WORD flags;                          // TYPEFLAG_*
    const DispatchTable* table;          // the members; null for none
    // Base interface, or a coclass's interfaces; for an alias of
    // VT_USERDEFINED, the one type it names (an alias implements nothing).
    std::vector<ImplType> impl_types;
    std::string help_string{};           // empty: the announced library's, if any
    const EnumDescription* enumeration = nullptr;  // TKIND_ENUM: the values
    VARTYPE alias_type = VT_EMPTY;                 // TKIND_ALIAS: the type it stands for
    // A dual interface's other view: the dispatch view's interface view and
    // back, which GetRefTypeOfImplType(-1) reaches; null for other types.
    const TypeDescription* other_view = nullptr;
};

// A type's description and, for a dual interface's dispatch view, the
// interface view beside it: the same members, each returning HRESULT with
// every parameter listed ([out, retval] included), derived from the base's
// interface view. Each names the other; neither moves.
class TypeViews {
public:
    explicit TypeViews(TypeDescription description);
    TypeViews(const TypeViews&) = delete;
    TypeViews& operator=(const TypeViews&) = delete;

    const TypeDescription& description() const { return description_; }

private:
    TypeDescription description_;
    TypeDescription interface_view_{};
};

// An ITypeInfo over `description`, which must outlive it. Invoke calls the
// table's members on the interface pointer it is given. A type library's
// own type information names the library (which it keeps, and which keeps
// the description) and its index there.
HRESULT CreateTypeInfo(const TypeDescription& description, ITypeInfo** info, ITypeLib* library = nullptr,
                       UINT index = 0);

namespace detail {
// What the type libraries announced in this process say of the type with
// `guid` (typelib.cpp): its help string (empty when none says), and the
// library that holds it with its index there.
std::string announced_help(REFGUID guid);
HRESULT containing_type_library(REFGUID guid, ITypeLib** library, UINT* index);
}  // namespace detail

// The type information of IUnknown and IDispatch themselves.
ITypeInfo* unknown_type_info();
ITypeInfo* dispatch_type_info();

}  // namespace quor::com
