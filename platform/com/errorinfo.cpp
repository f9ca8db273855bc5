/*
 * Keeps one COM error object per thread, so that a failing call can leave a description behind its
 * HRESULT for the caller to pick up. An error object is filled through ICreateErrorInfo and read
 * through IErrorInfo, two faces of the same instance with one reference count. SetErrorInfo puts
 * an object in the calling thread's slot, replacing the one there, and GetErrorInfo takes it out
 * again, so each error is fetched at most once. set_error_info runs the whole sequence of create,
 * fill and store in one call.
 */
#include "platform/com/errorinfo.h"

#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "platform/com/bstr.h"

namespace {

// The one error object class. Its fields may be set by one thread and read by
// another after a hand-over, so every access takes the lock.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // IUnknown is answered through the IErrorInfo base whichever interface is asked, so that
        // comparing IUnknown pointers identifies the object; a bare cast to IUnknown would be
        // ambiguous with two bases.
        if (riid == IUnknown::iid || riid == IErrorInfo::iid) {
            *object = static_cast<IErrorInfo*>(this);
        } else if (riid == ICreateErrorInfo::iid) {
            *object = static_cast<ICreateErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return get(source_, out); }
    HRESULT GetDescription(BSTR* out) override { return get(description_, out); }
    HRESULT GetHelpFile(BSTR* out) override { return get(help_file_, out); }
    HRESULT GetHelpContext(DWORD* help_context) override {
        if (!help_context) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *help_context = help_context_;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override {
        std::lock_guard lock(mutex_);
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(LPCOLESTR text) override { return set(source_, text); }
    HRESULT SetDescription(LPCOLESTR text) override { return set(description_, text); }
    HRESULT SetHelpFile(LPCOLESTR text) override { return set(help_file_, text); }
    HRESULT SetHelpContext(DWORD help_context) override {
        std::lock_guard lock(mutex_);
        help_context_ = help_context;
        return S_OK;
    }

private:
    using Text = std::optional<std::u16string>;

    // A field that was never set, or was set to null, gives S_OK with a null string; a null string
    // for a field that has text is reported as E_OUTOFMEMORY.
    HRESULT get(const Text& field, BSTR* out) {
        if (!out) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *out = nullptr;
        if (!field) return S_OK;
        *out = quor::com::bstr_from_utf16(*field);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT set(Text& field, LPCOLESTR text) {
        std::lock_guard lock(mutex_);
        if (text)
            field.emplace(text);
        else
            field.reset();
        return S_OK;
    }

    // Starts at 1 for the creator: CreateErrorInfo hands that reference to its caller without an
    // AddRef.
    std::atomic<ULONG> refs_{1};
    std::mutex mutex_;
    GUID guid_{};
    Text source_, description_, help_file_;
    DWORD help_context_ = 0;
};

// The thread's error object; released when the thread ends.
struct ThreadSlot {
    IErrorInfo* error = nullptr;
    ~ThreadSlot() {
        if (error) error->Release();
    }
};
thread_local ThreadSlot t_slot;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** error) {
    if (!error) return E_INVALIDARG;
    auto* object = new (std::nothrow) ErrorObject;
    *error = object;
    return object ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* error) {
    if (reserved != 0) return E_INVALIDARG;
    // Taken before the old object is released, so storing the object already in the slot is
    // harmless: a count of 1 goes to 2 and back to 1 instead of reaching 0.
    if (error) error->AddRef();
    IErrorInfo* previous = t_slot.error;
    t_slot.error = error;
    // Released last: its destructor might itself leave error information.
    if (previous) previous->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** error) {
    if (reserved != 0 || !error) return E_INVALIDARG;
    *error = t_slot.error;
    // The slot's reference passes to the caller, hence no AddRef here; a second call finds the
    // slot empty and gives S_FALSE with a null pointer.
    t_slot.error = nullptr;
    return *error ? S_OK : S_FALSE;
}

namespace quor::com {

HRESULT set_error_info(REFIID iid, std::u16string_view source, std::u16string_view description,
                       HRESULT result) {
    ICreateErrorInfo* create = nullptr;
    // Returns the caller's own result even when no error object can be made; the slot then keeps
    // what it held.
    if (FAILED(CreateErrorInfo(&create))) return result;
    create->SetGUID(iid);
    create->SetSource(std::u16string(source).c_str());
    create->SetDescription(std::u16string(description).c_str());
    IErrorInfo* error = nullptr;
    if (SUCCEEDED(create->QueryInterface(&error))) {
        SetErrorInfo(0, error);
        // The count is 3 here (creation, QueryInterface, slot); this Release and the one below
        // leave 1, owned by the slot.
        error->Release();
    }
    create->Release();
    return result;
}

}  // namespace quor::com
