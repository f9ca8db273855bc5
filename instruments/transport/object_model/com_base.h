#pragma once
// The COM identity that every object of the transport server shares: the
// reference count and interface map of ComObject, class information, error
// information for the class's own interface, a connection-point container
// and the dual interface Itf, plus the error-report member and the method
// frame. A class is declared over it as
//
//     class ComFramingList : public ComBase<ComFramingList, CLSID_ComFramingList, IFramingList> { ... };
//
// and runs each COM method body in Frame(IID of the declaring interface, body).
//
// `Points` is the container's connection-point mixin (ConnectionPoints<>
// for classes without events); `Extra` lists further interfaces or mixins.
#include <string>
#include <string_view>

#include "instruments/transport/object_model/com_error_handlers.h"
#include "instruments/transport/object_model/com_instrument_error_info.h"
#include "platform/com/coclass.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/win/sync.h"

namespace quor::transport {

// The LIBID of the server's type library, the default of every template.
inline constexpr GUID LIBID_PirrowLib = "{FB84FFD7-E437-4A20-98B3-3F5439A7DFFB}"_guid;

// The ProgID of a layer class: "Quor.Pirrow." + class name + ".1".
std::string MakeLayerProgId(std::string_view className);

// The ProgID of class T by that rule, made once.
template <class T>
const char* LayerProgId() {
    static const std::string progId = MakeLayerProgId(quor::com::detail::type_name<T>());
    return progId.c_str();
}

// The class's name as a source text (the row-3 warnings name it).
template <class T>
const char* ClassNameOf() {
    static const std::string name(quor::com::detail::type_name<T>());
    return name.c_str();
}

template <class T, CLSID Clsid, class Itf, IID Iid = Itf::iid, GUID Libid = LIBID_PirrowLib,
          class Points = quor::com::ConnectionPoints<>, class... Extra>
class ComBase : public quor::com::ComObject<T, Itf, ISupportErrorInfo, quor::com::ProvideClassInfo<T>, Points,
                                            Extra...> {
public:
    static constexpr CLSID clsid = Clsid;
    static constexpr GUID libid = Libid;
    using coclass = quor::com::Coclass<quor::com::Implements<Itf, IMPLTYPEFLAG_FDEFAULT>>;

    // Error information is promised for the class's own interface only.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == Iid ? S_OK : S_FALSE; }

    virtual HRESULT FinalConstruct() {
        InitializeCriticalSection(&dataLock_);
        lockMade_ = true;
        return S_OK;
    }
    virtual void FinalRelease() {
        if (lockMade_) DeleteCriticalSection(&dataLock_);
        lockMade_ = false;
    }
    ~ComBase() override = default;

    // The source of the error information of the class's methods; null
    // names the object by its registered ProgID or its CLSID.
    virtual const char* GetProgId() { return nullptr; }

    // The type information of Itf, with a reference for the caller.
    virtual HRESULT GetLastDispatchTypeInfo(ITypeInfo** info) {
        if (!info) return E_POINTER;
        *info = quor::com::interface_type_info<Itf>();
        if (!*info) return E_FAIL;
        (*info)->AddRef();
        return S_OK;
    }

    ComInstrumentErrorInfo& ErrorReport() noexcept { return errorReport_; }

protected:
    ComBase() = default;

    // Runs a COM method body (void or HRESULT) with the class's CLSID and
    // ProgID and the IID of the interface that declares the method.
    template <class Body>
    HRESULT Frame(REFIID methodIid, Body&& body) {
        return RunComMethod(Clsid, GetProgId(), methodIid, std::forward<Body>(body));
    }

    // A request that the present configuration cannot serve: the success
    // code 0x00040503 (for `code` 0x503) with error information naming the
    // class and the interface.
    HRESULT ReportWarning(REFIID methodIid, HRESULT code) {
        return errorReport_.ReportError(ClassNameOf<T>(), methodIid, false, code);
    }

    // Held while the connection list changes.
    CRITICAL_SECTION& DataLock() noexcept { return dataLock_; }

private:
    ComInstrumentErrorInfo errorReport_;
    CRITICAL_SECTION dataLock_{};
    bool lockMade_ = false;
};

// `Base` answering its interface map alone: the class information stays
// implemented but is not handed out.
template <class Base>
class WithoutClassInfo : public Base {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object && (riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return Base::QueryInterface(riid, object);
    }
    using Base::QueryInterface;

protected:
    WithoutClassInfo() = default;
};

}  // namespace quor::transport
