#pragma once
// One IDispatch over every dual interface of a coclass description, for an
// object that automation clients reach through a single dispatch pointer:
//
//     class Instrument : public CoclassDispatch<Instrument,
//                            ComObject<Instrument, IFirst, ISecond, ProvideClassInfo<Instrument>>> {
//         HRESULT dispatch_recorded() override { return errors_.GetLastHResult(); }
//     };
//
// The dispatch list holds one entry per implemented type of the coclass
// flagged TYPEFLAG_FDUAL, in coclass order; it is the same for every object
// of a class and made once. GetIDsOfNames asks each entry's type
// information in turn; Invoke asks the object for each entry's interface and
// goes on to the next only while the answer is DISP_E_MEMBERNOTFOUND, so a
// DISPID in two interfaces is served by the first. riid and the locale are
// not used.
//
// After each entry's call the object's hook gives the code the method
// recorded; a call that succeeded but recorded a success code of the
// interface range (low 16 bits 0x300..0xFFF) becomes DISP_E_EXCEPTION, the
// EXCEPINFO getting that code (wCode its low 16 bits, scode all of it) and
// the thread's error information. A vtable caller still sees the code
// itself.
#include <atomic>
#include <vector>

#include "platform/com/coclass.h"

namespace quor::com {

struct DispatchEntry {
    CComPtr<ITypeInfo> info;
    IID iid;
};

// The dual interfaces that `coclass` implements, in its order. A type whose
// information cannot be read is passed over; the result is that failure
// only when it was the last implemented type.
HRESULT load_dispatch_entries(ITypeInfo* coclass, std::vector<DispatchEntry>& entries);

// The IDispatch methods over a dispatch list, for the layer below.
class MultiDispatch {
public:
    explicit MultiDispatch(const std::vector<DispatchEntry>& entries) noexcept : entries_(entries) {}

    HRESULT GetTypeInfoCount(UINT* count) const;
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) const;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
    // `recorded` gives (and clears) the code the object's method recorded.
    template <class Recorded>
    HRESULT Invoke(IUnknown* outer, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error, Recorded&& recorded, ITypeInfo*& last) const {
        HRESULT done = DISP_E_MEMBERNOTFOUND;
        for (const DispatchEntry& entry : entries_) {
            if (done != DISP_E_MEMBERNOTFOUND) break;
            done = invoke_entry(entry, outer, id, flags, params, result, exception, arg_error);
            done = settle(done, recorded(), exception);
            if (SUCCEEDED(done)) last = entry.info;
        }
        return done;
    }

private:
    static HRESULT invoke_entry(const DispatchEntry& entry, IUnknown* outer, DISPID id, WORD flags,
                                DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* arg_error);
    // The call's result once the recorded code is seen.
    static HRESULT settle(HRESULT done, HRESULT recorded, EXCEPINFO* exception);

    const std::vector<DispatchEntry>& entries_;
};

// The layer over a ComObject: T is the most derived class (with T::clsid
// and T::coclass), Object the ComObject it derives from.
template <class T, class Object>
class CoclassDispatch : public Object {
public:
    HRESULT GetTypeInfoCount(UINT* count) override { return dispatch().GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override { return dispatch().GetTypeInfo(index, info); }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return dispatch().GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* arg_error) override {
        ITypeInfo* last = nullptr;
        const HRESULT done = dispatch().Invoke(this->GetUnknown(), id, flags, params, result, exception, arg_error,
                                               [this] { return dispatch_recorded(); }, last);
        if (last) last_type_info_ = last;
        return done;
    }

    // The entry that served the last call that ended without a converted
    // warning (no reference added), or null.
    ITypeInfo* last_dispatch_type_info() const noexcept { return last_type_info_; }

protected:
    // The code the last method recorded, cleared by the reading; S_OK for an
    // object that records none.
    virtual HRESULT dispatch_recorded() { return S_OK; }
    ~CoclassDispatch() = default;

private:
    static const MultiDispatch& dispatch() {
        static const std::vector<DispatchEntry> entries = [] {
            std::vector<DispatchEntry> loaded;
            load_dispatch_entries(coclass_type_info<T>(), loaded);
            return loaded;
        }();
        static const MultiDispatch layer(entries);
        return layer;
    }

    std::atomic<ITypeInfo*> last_type_info_{nullptr};
};

}  // namespace quor::com
