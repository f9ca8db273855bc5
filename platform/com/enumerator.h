#pragma once
// Enumerators over a copied collection: IEnumVARIANT, IEnumUnknown and any
// other IEnumXxx of the same shape (connection_point.h uses it for its two).
//
//     HRESULT Servers::get__NewEnum(IUnknown** out) {
//         CComPtr<IEnumVARIANT> e;
//         HRESULT hr = quor::com::CreateEnumerator(servers_, &e);   // e.g. a vector of CComPtr<IKvServer>
//         return FAILED(hr) ? hr : e.QueryInterface(out);
//     }
//
// The items are copied when the enumerator is made; clones share that copy
// and each keeps its own position. Next hands out new copies (a VARIANT
// copy, an added reference) and gives S_FALSE when fewer than asked
// remain; its count pointer may be null only when one item is asked for.
// Skip past the end gives S_FALSE.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/ccomvariant.h"
#include "platform/com/object.h"

struct IEnumVARIANT : IUnknown {
    static constexpr IID iid = "{00020404-0000-0000-C000-000000000046}"_guid;
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

protected:
    ~IEnumVARIANT() = default;
};

struct IEnumUnknown : IUnknown {
    static constexpr IID iid = "{00000100-0000-0000-C000-000000000046}"_guid;
    virtual HRESULT Next(ULONG count, IUnknown** items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumUnknown** copy) = 0;

protected:
    ~IEnumUnknown() = default;
};

inline constexpr const IID& IID_IEnumVARIANT = IEnumVARIANT::iid;
inline constexpr const IID& IID_IEnumUnknown = IEnumUnknown::iid;

namespace quor::com {

// How an enumerator keeps one item of type Out and hands a copy out.
template <class Out>
struct EnumItem;

template <>
struct EnumItem<VARIANT> {
    using Kept = CComVariant;
    static HRESULT copy_out(const Kept& kept, VARIANT* out) {
        VariantInit(out);
        return VariantCopy(out, &kept);
    }
    static void release(VARIANT* out) { VariantClear(out); }
};

template <class I>
    requires std::is_base_of_v<IUnknown, I>
struct EnumItem<I*> {
    using Kept = CComPtr<I>;
    static HRESULT copy_out(const Kept& kept, I** out) { return kept.CopyTo(out); }
    static void release(I** out) {
        if (*out) (*out)->Release();
        *out = nullptr;
    }
};

namespace detail {
template <class Next>
struct next_item;
template <class C, class Out>
struct next_item<HRESULT (C::*)(ULONG, Out*, ULONG*)> {
    using type = Out;
};
}  // namespace detail

template <class EnumI>
class Enumerator : public ComObject<Enumerator<EnumI>, EnumI> {
public:
    using Out = typename detail::next_item<decltype(&EnumI::Next)>::type;
    using Item = EnumItem<Out>;
    using Items = std::vector<typename Item::Kept>;

    explicit Enumerator(std::shared_ptr<const Items> items, std::size_t position = 0)
        : items_(std::move(items)), position_(position) {}

    HRESULT Next(ULONG count, Out* out, ULONG* fetched) override {
        if (!out || (count != 1 && !fetched)) return E_POINTER;
        if (fetched) *fetched = 0;
        std::lock_guard lock(mutex_);
        const ULONG n = static_cast<ULONG>(std::min<std::size_t>(count, items_->size() - position_));
        for (ULONG i = 0; i < n; ++i) {
            const HRESULT copied = Item::copy_out((*items_)[position_ + i], &out[i]);
            if (FAILED(copied)) {
                while (i-- > 0) Item::release(&out[i]);
                return copied;
            }
        }
        position_ += n;
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        std::lock_guard lock(mutex_);
        const std::size_t n = std::min<std::size_t>(count, items_->size() - position_);
        position_ += n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        std::lock_guard lock(mutex_);
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(EnumI** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        std::size_t position;
        {
            std::lock_guard lock(mutex_);
            position = position_;
        }
        Enumerator* made = nullptr;
        const HRESULT created = ComObject<Enumerator, EnumI>::CreateInstance(&made, items_, position);
        *copy = made;
        return created;
    }

private:
    std::mutex mutex_;
    const std::shared_ptr<const Items> items_;
    std::size_t position_;
};

// An enumerator over copies of `items`: for IEnumVARIANT anything a
// CComVariant is made from (VARIANTs, numbers, interface pointers...), for
// an enumerator of interfaces the pointers.
template <class EnumI, class Range>
HRESULT CreateEnumerator(const Range& items, EnumI** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    using E = Enumerator<EnumI>;
    std::shared_ptr<typename E::Items> kept;
    try {
        kept = std::make_shared<typename E::Items>();
        for (const auto& item : items) kept->emplace_back(item);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    E* made = nullptr;
    const HRESULT created = ComObject<E, EnumI>::CreateInstance(&made, std::move(kept));
    *out = made;
    return created;
}

}  // namespace quor::com
