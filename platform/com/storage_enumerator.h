#pragma once
// An IEnumVARIANT over a collection's own storage: nothing is copied when
// it is made; it holds a reference on the collection, which keeps the
// storage alive, and its own position. Each Next converts the elements it
// hands out:
//   integers        VT_I4 (their value as a 32-bit LONG)
//   std::string     VT_BSTR, a new BSTR from the Windows-1252 text, or
//                   VT_ERROR holding E_OUTOFMEMORY when none can be made
//   dispatch refs   VT_DISPATCH with a reference for the caller
// The collection gives the lock that guards its storage, if it changes
// while enumerators live; a storage grown shorter ends the walk early.
//
//     HRESULT Numbers::get__NewEnum(IUnknown** out) {
//         return CreateStorageEnumerator(GetUnknown(), values_, &lock_, out);
//     }
#include <algorithm>
#include <concepts>
#include <mutex>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/enumerator.h"

namespace quor::com {

namespace detail {
template <std::integral T>
void element_to_variant(T value, VARIANT* out) {
    out->vt = VT_I4;
    out->lVal = static_cast<LONG>(value);
}
void element_to_variant(const std::string& text, VARIANT* out);
void element_to_variant(IDispatch* object, VARIANT* out);
template <class I>
    requires std::is_base_of_v<IDispatch, I>
void element_to_variant(const CComPtr<I>& object, VARIANT* out) {
    element_to_variant(static_cast<IDispatch*>(object.p), out);
}
}  // namespace detail

template <class Storage>
class StorageEnumerator : public ComObject<StorageEnumerator<Storage>, IEnumVARIANT> {
public:
    StorageEnumerator(IUnknown* owner, const Storage& storage, std::recursive_mutex* guard, std::size_t position = 0)
        : owner_(owner), storage_(storage), guard_(guard), position_(position) {}

    HRESULT Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        if (!out || (count != 1 && !fetched)) return E_POINTER;
        if (fetched) *fetched = 0;
        std::lock_guard lock(mutex_);
        ULONG n = 0;
        {
            Guard held(guard_);
            const std::size_t size = storage_.size();
            const std::size_t left = position_ < size ? size - position_ : 0;
            n = static_cast<ULONG>(std::min<std::size_t>(count, left));
            for (ULONG i = 0; i < n; ++i) {
                VariantInit(&out[i]);
                detail::element_to_variant(storage_[position_ + i], &out[i]);
            }
        }
        position_ += n;
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        std::lock_guard lock(mutex_);
        std::size_t size;
        {
            Guard held(guard_);
            size = storage_.size();
        }
        const std::size_t left = position_ < size ? size - position_ : 0;
        const std::size_t n = std::min<std::size_t>(count, left);
        position_ += n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        std::lock_guard lock(mutex_);
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        std::size_t position;
        {
            std::lock_guard lock(mutex_);
            position = position_;
        }
        StorageEnumerator* made = nullptr;
        const HRESULT created =
            ComObject<StorageEnumerator, IEnumVARIANT>::CreateInstance(&made, owner_.p, storage_, guard_, position);
        *copy = made;
        return created;
    }

private:
    // The collection's lock, when it has one.
    struct Guard {
        explicit Guard(std::recursive_mutex* guard) : guard_(guard) {
            if (guard_) guard_->lock();
        }
        ~Guard() {
            if (guard_) guard_->unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        std::recursive_mutex* guard_;
    };

    CComPtr<IUnknown> owner_;
    const Storage& storage_;
    std::recursive_mutex* const guard_;
    std::mutex mutex_;
    std::size_t position_;
};

// A new enumerator over `storage`, which `owner` keeps alive, asked for
// IUnknown as _NewEnum hands it out. `guard` may be null.
template <class Storage>
HRESULT CreateStorageEnumerator(IUnknown* owner, const Storage& storage, std::recursive_mutex* guard,
                                IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!owner) return E_POINTER;
    StorageEnumerator<Storage>* made = nullptr;
    const HRESULT created =
        ComObject<StorageEnumerator<Storage>, IEnumVARIANT>::CreateInstance(&made, owner, storage, guard);
    if (FAILED(created)) return created;
    *out = static_cast<IEnumVARIANT*>(made);
    return S_OK;
}

}  // namespace quor::com
