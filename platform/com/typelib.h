#pragma once
// Type library descriptions: what a type library of the original carried
// (its enumerations, aliases, interfaces and coclasses), written as data in
// the module that owns it:
//
//     const quor::com::TypeLibrary kHardwareTypes{
//         .libid = "{...}"_guid, .major = 1, .minor = 0,
//         .name = "CindralLib", .help_string = "QUOR Cindral 1.0 Type Library",
//         .enumerations = {{.name = "ECardType", .guid = "{...}"_guid,
//                           .values = {{"ctUnknown", 0}, {"ctOptical", 1}}}},
//     };
//     const quor::com::TypeLibraryAnnouncement kAnnounced{kHardwareTypes};
//
// The announcement makes the description known to the process while the
// module is loaded. Registration (with the module's path) writes
//   HKCR\TypeLib\{libid}\<major>.<minor>           default = help string
//   HKCR\TypeLib\{libid}\<major>.<minor>\FLAGS     default = library flags
//   HKCR\TypeLib\{libid}\<major>.<minor>\HELPDIR   default = the module's folder
//   HKCR\TypeLib\{libid}\<major>.<minor>\<lcid>\linux   default = the module's path
// (version numbers and the locale in hexadecimal, as the original writes
// them) and, for every dual, Automation or dispatch interface,
//   HKCR\Interface\{iid}  default = name, ProxyStubClsid32 (and ProxyStubClsid)
//                         = {00020424-0000-0000-C000-000000000046},
//                         TypeLib = {libid} with value Version = "<major>.<minor>".
// load_registered_type_library finds a description by LIBID and version the
// way LoadRegTypeLib does: among the registered versions with the same major
// number, the highest minor at least the one asked for; the module named
// under that version is loaded (and kept loaded) so that it announces its
// description.
//
// A description is read as a browser reads a type library, through ITypeLib
// (OpenTypeLibrary, LoadRegTypeLib): its entries are, in this order, the
// enumerations and aliases (in the library's order), the interfaces and the
// coclasses (unless type_order places them), each an ITypeInfo of its kind
// (TKIND_ENUM, TKIND_ALIAS, TKIND_DISPATCH or TKIND_INTERFACE, TKIND_COCLASS)
// with its GUID, name and help string; an enumeration's values are its VARDESCs (VAR_CONST, VT_I4),
// named by GetNames and GetDocumentation. The type information that a table
// gives an object's IDispatch finds its interface's help string, and its
// library, in the description announced for its IID.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/typeinfo.h"

// The library flags of a registered type library (the FLAGS key).
inline constexpr WORD LIBFLAG_FRESTRICTED = 0x1;
inline constexpr WORD LIBFLAG_FCONTROL = 0x2;
inline constexpr WORD LIBFLAG_FHIDDEN = 0x4;
inline constexpr WORD LIBFLAG_FHASDISKIMAGE = 0x8;

enum SYSKIND {
    SYS_WIN16 = 0,
    SYS_WIN32 = 1,
    SYS_MAC = 2,
    SYS_WIN64 = 3,
};

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};

struct ITypeLib : IUnknown {
    static constexpr IID iid = "{00020402-0000-0000-C000-000000000046}"_guid;
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** attr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;
    // index -1: the library itself.
    virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) = 0;
    virtual HRESULT IsName(LPOLESTR name, ULONG hash, BOOL* found) = 0;
    virtual HRESULT FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids, USHORT* found) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;

protected:
    ~ITypeLib() = default;
};
using LPTYPELIB = ITypeLib*;
inline constexpr const IID& IID_ITypeLib = ITypeLib::iid;

// The class whose proxies serve Automation interfaces.
inline constexpr CLSID CLSID_PSOAInterface = "{00020424-0000-0000-C000-000000000046}"_guid;

namespace quor::com {

struct EnumValue {
    std::string name{};
    LONG value{};
};

struct EnumDescription {
    std::string name{};
    GUID guid{};
    std::vector<EnumValue> values{};
    std::string help_string{};

    const EnumValue* find(std::string_view value_name) const;  // case-insensitive
    const EnumValue* find(LONG value) const;                     // the first with that value
};

// `typedef <type> <name>`: the aliased type is a base type or, with
// VT_USERDEFINED, the type of the library named `referenced`.
struct AliasDescription {
    std::string name{};
    GUID guid{};
    VARTYPE type = VT_EMPTY;
    std::string referenced{};
    std::string help_string{};
};

struct InterfaceDescription {
    IID iid{};
    std::string name{};
    TYPEKIND kind = TKIND_INTERFACE;  // TKIND_DISPATCH for a dispinterface
    WORD flags = 0;                   // TYPEFLAG_*
    const DispatchTable* dispatch = nullptr;  // the members of a dual or dispatch interface
    std::string help_string{};

    // Whether it is registered under HKCR\Interface (what Automation marshals).
    bool automation() const;
};

struct CoclassInterface {
    IID iid{};
    INT flags = 0;  // IMPLTYPEFLAG_*
};

struct CoclassDescription {
    CLSID clsid{};
    std::string name{};
    WORD flags = TYPEFLAG_FCANCREATE;  // TYPEFLAG_*
    std::vector<CoclassInterface> interfaces{};
    std::string help_string{};

    // The interface marked default (and source, when `source`), or null.
    const CoclassInterface* default_interface(bool source = false) const;
};

struct TypeLibrary {
    GUID libid{};
    WORD major = 1;
    WORD minor = 0;
    LCID lcid = 0;
    std::string name{};
    std::string help_string{};
    // The help file the library names (a file name, not a path of this machine).
    std::string help_file{};
    WORD flags = 0;  // LIBFLAG_*
    std::vector<EnumDescription> enumerations{};
    std::vector<AliasDescription> aliases{};
    std::vector<InterfaceDescription> interfaces{};
    std::vector<CoclassDescription> coclasses{};
    // The names of the enumerations and aliases in the library's own order,
    // where the two kinds are interleaved; empty: the enumerations, then the
    // aliases. It may name interfaces and coclasses too, where the library
    // interleaves those: ITypeLib walks the entries it names in its order,
    // then the others in the order above.
    std::vector<std::string> type_order{};

    // The names of the enumerations and aliases in the library's order.
    std::vector<std::string> type_entries() const;

    // Lookups by name compare without regard to case, as Automation does.
    const EnumDescription* find_enumeration(std::string_view name) const;
    const EnumDescription* find_enumeration(REFGUID guid) const;
    const AliasDescription* find_alias(std::string_view name) const;
    const InterfaceDescription* find_interface(REFIID iid) const;
    const InterfaceDescription* find_interface(std::string_view name) const;
    const CoclassDescription* find_coclass(REFCLSID clsid) const;
    const CoclassDescription* find_coclass(std::string_view name) const;
};

// Makes a description known to the process for as long as the object
// lives; a module keeps one at namespace scope next to its description.
class TypeLibraryAnnouncement {
public:
    explicit TypeLibraryAnnouncement(const TypeLibrary& library);
    ~TypeLibraryAnnouncement();
    TypeLibraryAnnouncement(const TypeLibraryAnnouncement&) = delete;
    TypeLibraryAnnouncement& operator=(const TypeLibraryAnnouncement&) = delete;

private:
    const TypeLibrary& library_;
};

// Writes the registry entries above for `library`, carried by the module at
// `module_path`.
HRESULT register_type_library(const TypeLibrary& library, std::string_view module_path);
// Removes its version key (the LIBID's key too when no version is left) and
// the Interface keys that name this library.
HRESULT unregister_type_library(const TypeLibrary& library);

// TYPE_E_LIBNOTREGISTERED when no suitable version is registered;
// TYPE_E_CANTLOADLIBRARY when the registered module does not load or does
// not announce the library. The description stays valid for the life of
// the process.
HRESULT load_registered_type_library(REFGUID libid, WORD major, WORD minor, LCID lcid,
                                     const TypeLibrary** library);

// ITypeLib over `library`. An announced description has one for as long
// as it is announced; any other must outlive what is made here.
HRESULT OpenTypeLibrary(const TypeLibrary& library, ITypeLib** opened);

// A library version as the registry lists it, with the locale its module is
// registered for (the version's subkey named by a hexadecimal number).
struct RegisteredTypeLibrary {
    GUID libid{};
    WORD major = 0;
    WORD minor = 0;
    LCID lcid = 0;
};
// Every version of every library under HKCR\TypeLib, as a browser lists them.
std::vector<RegisteredTypeLibrary> registered_type_libraries();
// The library that HKCR\Interface\{iid}\TypeLib names for an interface, at
// its registered locale; TYPE_E_LIBNOTREGISTERED when none is named.
HRESULT load_interface_type_library(REFIID iid, ITypeLib** library);

}  // namespace quor::com

// The registered library of that LIBID and version (see
// load_registered_type_library), read through ITypeLib.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** library);
