#pragma once
// The three collection templates that every list of the server is made
// from, one per element kind. A collection is 1-based, filled once by the
// server before its interface leaves it, and read-only to clients:
//
//   ComLongCollection<T, Itf>       32-bit numbers; Item answers a LONG
//   ComBstrCollection<T, Itf>       narrow strings; Item answers a new BSTR
//   ComIDispatchCollection<T, Itf>  items, each held with one reference;
//                                   Item answers its IDispatch
//
// The enumerator that _NewEnum hands out walks the collection's own storage
// and holds a reference on it: nothing is copied. Item, Count and _NewEnum
// leave no error information. The storage has no lock: it is filled by one
// thread before the collection is published and only read afterwards.
#include <list>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "instruments/transport/object_model/com_base.h"
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/generic_copy.h"
#include "platform/com/storage_enumerator.h"

namespace quor::transport {

// The CLSID of the collection class whose interface is Itf, given for each
// row of the collection table (com_collections.h).
template <class Itf>
struct collection_class_id;

// Whether the collection whose interface is Itf hands out its class
// information. Every list does but the module inventory's, whose clients
// reach them only through the inventory object (com_collections.h).
template <class Itf>
inline constexpr bool collection_gives_class_info = true;

template <class T, class Itf>
using CollectionRoot = std::conditional_t<collection_gives_class_info<Itf>,
                                          ComBase<T, collection_class_id<Itf>::value, Itf>,
                                          WithoutClassInfo<ComBase<T, collection_class_id<Itf>::value, Itf>>>;

// What the three kinds share: the storage, Count, _NewEnum and the index
// rules of Item. The element's own copy to the client is `copy_item`.
template <class T, class Itf, class Stored>
class ComCollectionOf : public CollectionRoot<T, Itf> {
public:
    using interface_type = Itf;
    using element_type = typename Itf::element_type;

    HRESULT get__NewEnum(IUnknown** items) override {
        return com::CreateStorageEnumerator(this->GetUnknown(), storage_, nullptr, items);
    }
    HRESULT get_Item(LONG index, element_type* item) override {
        if (!item) return E_POINTER;
        *item = element_type{};
        if (index < 1) return E_INVALIDARG;
        if (static_cast<std::size_t>(index) > storage_.size()) return E_FAIL;
        return copy_item(storage_[static_cast<std::size_t>(index) - 1], item);
    }
    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(storage_.size());
        return S_OK;
    }

protected:
    ComCollectionOf() = default;

    std::vector<Stored> storage_;

private:
    static HRESULT copy_item(LONG value, LONG* item) {
        *item = value;
        return S_OK;
    }
    static HRESULT copy_item(const std::string& text, BSTR* item) {
        return GenericCopy<BSTR, std::string>::copy(item, &text);
    }
    static HRESULT copy_item(const CComPtr<IDispatch>& object, IDispatch** item) {
        return object->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(item));
    }
};

template <class T, class Itf>
class ComLongCollection : public ComCollectionOf<T, Itf, LONG> {
public:
    // Each appends every element in the container's order; unsigned
    // elements are zero-extended, short ones sign-extended (an unsigned
    // 0xFFFFFFFF reads as -1).
    virtual HRESULT AddValues(std::set<LONG> values) { return append(values); }
    virtual HRESULT AddValues(std::set<USHORT> values) { return append(values); }
    virtual HRESULT AddValues(std::set<BYTE> values) { return append(values); }
    virtual HRESULT AddValues(std::set<SHORT> values) { return append(values); }
    virtual HRESULT AddValues(std::set<ULONG> values) { return append(values); }
    virtual HRESULT AddValues(std::list<LONG> values) { return append(values); }
    virtual HRESULT AddValues(std::list<USHORT> values) { return append(values); }
    virtual HRESULT AddValues(std::list<BYTE> values) { return append(values); }
    virtual HRESULT AddValues(std::list<SHORT> values) { return append(values); }
    virtual HRESULT AddValues(std::list<ULONG> values) { return append(values); }

private:
    template <class Container>
    HRESULT append(const Container& values) {
        for (const auto value : values) this->storage_.push_back(static_cast<LONG>(value));
        return S_OK;
    }
};

template <class T, class Itf>
class ComBstrCollection : public ComCollectionOf<T, Itf, std::string> {
public:
    virtual HRESULT AddStrings(std::set<std::string> strings) { return append(strings); }
    virtual HRESULT AddStrings(std::list<std::string> strings) { return append(strings); }

private:
    template <class Container>
    HRESULT append(const Container& strings) {
        this->storage_.insert(this->storage_.end(), strings.begin(), strings.end());
        return S_OK;
    }
};

template <class T, class Itf>
class ComIDispatchCollection : public ComCollectionOf<T, Itf, CComPtr<IDispatch>> {
public:
    // No data lock: a collection has no connection points.
    HRESULT FinalConstruct() override { return S_OK; }
    void FinalRelease() override { Clear(); }

    // Appends `item` with a reference of its own; a null item is refused.
    virtual HRESULT Add(IDispatch* item) {
        if (!item) return E_POINTER;
        this->storage_.emplace_back(item);
        return S_OK;
    }
    // Releases the item at the 1-based `index`.
    virtual HRESULT Remove(LONG index) {
        if (index < 1 || static_cast<std::size_t>(index) > this->storage_.size()) return E_INVALIDARG;
        this->storage_.erase(this->storage_.begin() + (index - 1));
        return S_OK;
    }
    virtual HRESULT Clear() {
        this->storage_.clear();
        return S_OK;
    }
};

}  // namespace quor::transport
