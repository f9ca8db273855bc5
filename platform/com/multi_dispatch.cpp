/*
 * Answers IDispatch calls from a list of type information, one entry per dual interface of a
 * coclass. load_dispatch_entries fills that list, and the methods then walk it in order without
 * changing it. For a call, invoke_entry asks the object for an entry's interface and calls through
 * it, and settle turns a recorded warning into an exception.
 */
#include "platform/com/multi_dispatch.h"


namespace quor::com {
namespace {

// A success of the interface range that a method records as a warning.
bool is_warning(HRESULT recorded) {
    // 0x00040300 is a success with low word 0x300 and counts as a warning; 0x80040300 has the same
    // low word but is a failure and does not.
    const std::uint32_t code = static_cast<std::uint32_t>(recorded) & 0xFFFFu;
    return SUCCEEDED(recorded) && code >= 0x300 && code <= 0xFFF;
}

// The attributes of a type information, released with it.
class TypeAttr {
public:
    explicit TypeAttr(ITypeInfo* info) : info_(info) {
        if (FAILED(result_ = info->GetTypeAttr(&attr_))) attr_ = nullptr;
    }
    ~TypeAttr() {
        if (attr_) info_->ReleaseTypeAttr(attr_);
    }
    TypeAttr(const TypeAttr&) = delete;
    TypeAttr& operator=(const TypeAttr&) = delete;
    // A GetTypeAttr that succeeds with a null pointer is reported as E_FAIL, so operator-> may be
    // used once this succeeds.
    HRESULT result() const { return attr_ ? S_OK : FAILED(result_) ? result_ : E_FAIL; }
    const TYPEATTR* operator->() const { return attr_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
    HRESULT result_;
};

}  // namespace

HRESULT load_dispatch_entries(ITypeInfo* coclass, std::vector<DispatchEntry>& entries) {
    if (!coclass) return E_POINTER;
    const TypeAttr attr(coclass);
    if (FAILED(attr.result())) return attr.result();
    HRESULT last = S_OK;
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        HREFTYPE ref = 0;
        CComPtr<ITypeInfo> info;
        last = coclass->GetRefTypeOfImplType(i, &ref);
        if (SUCCEEDED(last)) last = coclass->GetRefTypeInfo(ref, &info);
        if (FAILED(last) || !info) continue;
        const TypeAttr type(info);
        last = type.result();
        if (SUCCEEDED(last) && (type->wTypeFlags & TYPEFLAG_FDUAL)) entries.push_back({info, type->guid});
    }
    return SUCCEEDED(last) ? S_OK : last;
}

HRESULT MultiDispatch::GetTypeInfoCount(UINT* count) const {
    if (!count) return E_POINTER;
    *count = static_cast<UINT>(entries_.size());
    return S_OK;
}

HRESULT MultiDispatch::GetTypeInfo(UINT index, ITypeInfo** info) const {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index >= entries_.size()) return E_FAIL;
    return entries_[index].info.CopyTo(info);
}

HRESULT MultiDispatch::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
    // Stands when the list is empty; otherwise the last entry's failure is returned.
    HRESULT found = DISP_E_UNKNOWNNAME;
    for (const DispatchEntry& entry : entries_) {
        found = entry.info->GetIDsOfNames(names, count, ids);
        if (SUCCEEDED(found)) break;
    }
    return found;
}

HRESULT MultiDispatch::invoke_entry(const DispatchEntry& entry, IUnknown* outer, DISPID id, WORD flags,
                                    DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
    CComPtr<IUnknown> target;
    // A refused interface counts as a missing member, which lets the Invoke loop try the next
    // entry.
    if (FAILED(outer->QueryInterface(entry.iid, reinterpret_cast<void**>(&target))) || !target)
        return DISP_E_MEMBERNOTFOUND;
    return entry.info->Invoke(target.p, id, flags, params, result, exception, arg_error);
}

HRESULT MultiDispatch::settle(HRESULT done, HRESULT recorded, EXCEPINFO* exception) {
    // Failures pass unchanged, so DISP_E_MEMBERNOTFOUND still moves the loop on.
    if (FAILED(done) || !is_warning(recorded)) return done;
    if (exception) {
        fill_exception(exception, recorded);
        exception->wCode = static_cast<WORD>(static_cast<std::uint32_t>(recorded) & 0xFFFFu);
    }
    return DISP_E_EXCEPTION;
}

}  // namespace quor::com
