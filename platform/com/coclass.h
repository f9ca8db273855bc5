#pragma once
// Coclass descriptions: what a class says about itself in type information
// and through IProvideClassInfo/IProvideClassInfo2.
//
//     class KvServer : public ComObject<KvServer, IKvServer, IKvServerEx, ProvideClassInfo<KvServer>,
//                                       ConnectionPoints<_IKvServerEvents>> {
//     public:
//         static constexpr CLSID clsid = "{...}"_guid;
//         using coclass = Coclass<Implements<IKvServer, IMPLTYPEFLAG_FDEFAULT>, Implements<IKvServerEx>,
//                                 Implements<_IKvServerEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE>>;
//     };
//
// The class's type information (TKIND_COCLASS) lists the interfaces with
// their flags; each interface's own type information comes from its table
// (a source dispinterface needs a table of events). The default source
// interface is the one flagged FDEFAULT|FSOURCE, or else the first FSOURCE.
// The one IDispatch of an object with several dual interfaces is ComObject's
// (it tries each interface's table in turn).
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/typeinfo.h"

struct IProvideClassInfo : IUnknown {
    static constexpr IID iid = "{B196B283-BAB4-101A-B69C-00AA00341D07}"_guid;
    virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;

protected:
    ~IProvideClassInfo() = default;
};

struct IProvideClassInfo2 : IProvideClassInfo {
    static constexpr IID iid = "{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}"_guid;
    using base = IProvideClassInfo;
    virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;

protected:
    ~IProvideClassInfo2() = default;
};

inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;
inline constexpr const IID& IID_IProvideClassInfo = IProvideClassInfo::iid;
inline constexpr const IID& IID_IProvideClassInfo2 = IProvideClassInfo2::iid;

namespace quor::com {

template <class I, INT Flags = 0>
struct Implements {
    using iface = I;
    static constexpr INT flags = Flags;
};

template <class... Entries>
struct Coclass {
    static constexpr WORD type_flags = TYPEFLAG_FCANCREATE;

    // GUID_NULL when the class has no source interface.
    static constexpr GUID default_source() {
        constexpr GUID iids[] = {Entries::iface::iid...};
        constexpr INT flags[] = {Entries::flags...};
        constexpr INT source_default = IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FDEFAULT;
        for (std::size_t i = 0; i < sizeof...(Entries); ++i)
            if ((flags[i] & source_default) == source_default) return iids[i];
        for (std::size_t i = 0; i < sizeof...(Entries); ++i)
            if (flags[i] & IMPLTYPEFLAG_FSOURCE) return iids[i];
        return GUID_NULL;
    }

    static TypeDescription describe(REFCLSID clsid, std::string name) {
        return {clsid, std::move(name), TKIND_COCLASS, type_flags, nullptr,
                {{&interface_type_info<typename Entries::iface>, Entries::flags}...}};
    }
};

// The type information of class T (from T::clsid and T::coclass), made once;
// no reference added.
template <class T>
ITypeInfo* coclass_type_info() {
    static const TypeDescription description = T::coclass::describe(T::clsid, std::string(detail::type_name<T>()));
    static const CComPtr<ITypeInfo> info = [] {
        CComPtr<ITypeInfo> made;
        CreateTypeInfo(description, &made);
        return made;
    }();
    return info;
}

// The mixin for ComObject that answers IProvideClassInfo2 (and
// IProvideClassInfo) from T's coclass description.
template <class T>
class ProvideClassInfo : public IProvideClassInfo2 {
public:
    using com_interfaces = interfaces<IProvideClassInfo2>;

    HRESULT GetClassInfo(ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = coclass_type_info<T>();
        if (!*info) return E_OUTOFMEMORY;
        (*info)->AddRef();
        return S_OK;
    }
    HRESULT GetGUID(DWORD kind, GUID* guid) override {
        if (!guid) return E_POINTER;
        *guid = GUID_NULL;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
        constexpr GUID source = T::coclass::default_source();
        if (source == GUID_NULL) return E_FAIL;
        *guid = source;
        return S_OK;
    }

protected:
    ~ProvideClassInfo() = default;
};

}  // namespace quor::com
