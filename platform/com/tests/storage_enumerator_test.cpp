// The enumerator that walks a collection's own storage.
#include "platform/com/storage_enumerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/bstr.h"

using namespace quor::com;

namespace {

// Adds no method to IUnknown; it gives Holder an interface of its own to implement.
struct IHolder : IUnknown {
    static constexpr IID iid = "{2E9B4D63-1C58-4A7F-B0E2-8D3C6F1A9B71}"_guid;

protected:
    ~IHolder() = default;
};

// A collection: its elements and whether it is still alive.
template <class Element>
class Holder : public ComObject<Holder<Element>, IHolder> {
public:
    std::vector<Element> values;
    // Points to a flag outside the object, so a test can still read it after the holder is
    // destroyed.
    bool* gone = nullptr;
    std::recursive_mutex lock;
    ~Holder() {
        if (gone) *gone = true;
    }
    // The enumerator is given the holder's identity along with the vector and its lock. Both are
    // members of the holder, so they stay valid only while the enumerator keeps the holder
    // referenced.
    CComPtr<IEnumVARIANT> enumerate() {
        CComPtr<IUnknown> made;
        EXPECT_EQ(CreateStorageEnumerator(this->GetUnknown(), values, &lock, &made), S_OK);
        CComPtr<IEnumVARIANT> e;
        EXPECT_EQ(made->QueryInterface(&e), S_OK);
        return e;
    }
};

template <class Element>
CComPtr<Holder<Element>> holder(std::vector<Element> values) {
    CComPtr<Holder<Element>> made;
    EXPECT_EQ(Holder<Element>::CreateInstance(&made), S_OK);
    made->values = std::move(values);
    return made;
}

// Collects from the current position to the end, so a caller that has moved the enumerator must
// reset it first. Asking for one item at a time allows the null count, and a VT_I4 item owns
// nothing that would need clearing.
std::vector<LONG> numbers(IEnumVARIANT* e) {
    std::vector<LONG> seen;
    VARIANT item;
    while (e->Next(1, &item, nullptr) == S_OK) {
        EXPECT_EQ(item.vt, VT_I4);
        seen.push_back(item.lVal);
    }
    return seen;
}

TEST(StorageEnumerator, WalksTheStorageItselfAndKeepsItsCollectionAlive) {
    bool gone = false;
    CComPtr<IEnumVARIANT> e;
    {
        // The block drops the test's own reference to the holder, which leaves the enumerator's as
        // the last one; releasing that must then set gone.
        auto numbers_holder = holder<int>({1, 2});
        numbers_holder->gone = &gone;
        e = numbers_holder->enumerate();
        // Nothing was copied: an element added later is seen.
        numbers_holder->values.push_back(3);
    }
    EXPECT_FALSE(gone);
    EXPECT_EQ(numbers(e), (std::vector<LONG>{1, 2, 3}));
    e.Release();
    EXPECT_TRUE(gone);
}

TEST(StorageEnumerator, CountsPositionsAsEnumeratorsDo) {
    auto numbers_holder = holder<int>({10, 20, 30, 40});
    CComPtr<IEnumVARIANT> e = numbers_holder->enumerate();
    ASSERT_EQ(e->Skip(2), S_OK);
    CComPtr<IEnumVARIANT> clone;
    // The clone starts at position 2 like its source, and from then on each moves alone.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    VARIANT items[3];
    ULONG fetched = 9;
    // Two of the three items asked for are left, so the call hands out 30 and 40 and answers
    // S_FALSE. fetched starts at 9 to show that it is really written.
    EXPECT_EQ(e->Next(3, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(items[0].lVal, 30);
    EXPECT_EQ(items[1].lVal, 40);
    EXPECT_EQ(e->Next(1, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(clone->Skip(5), S_FALSE);
    ASSERT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(numbers(clone), (std::vector<LONG>{10, 20, 30, 40}));
    // The count may be left out only when a single item is asked for.
    EXPECT_EQ(e->Next(2, items, nullptr), E_POINTER);
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
    // A storage grown shorter ends the walk.
    ASSERT_EQ(clone->Reset(), S_OK);
    // Puts the clone at position 3, which lies past the end once the storage shrinks to two
    // elements.
    ASSERT_EQ(clone->Skip(3), S_OK);
    numbers_holder->values.resize(2);
    EXPECT_EQ(clone->Next(1, items, &fetched), S_FALSE);
    EXPECT_EQ(clone->Skip(1), S_FALSE);
}

TEST(StorageEnumerator, ConvertsEachKindOfElement) {
    EXPECT_EQ(numbers(holder<short>({-1})->enumerate()), (std::vector<LONG>{-1}));
    EXPECT_EQ(numbers(holder<unsigned short>({0xFFFF})->enumerate()), (std::vector<LONG>{65535}));
    // An unsigned int keeps its 32 bits, so 0xFFFFFFFF reads back as -1, while the narrower
    // unsigned types above and below widen without a sign.
    EXPECT_EQ(numbers(holder<unsigned int>({0xFFFFFFFFu})->enumerate()), (std::vector<LONG>{-1}));
    EXPECT_EQ(numbers(holder<unsigned char>({0xB5})->enumerate()), (std::vector<LONG>{0xB5}));

    // The byte 0xB5 is expected to become the single character U+00B5.
    CComPtr<IEnumVARIANT> texts = holder<std::string>({"\xB5m", ""})->enumerate();
    VARIANT items[2];
    ULONG fetched = 0;
    ASSERT_EQ(texts->Next(2, items, &fetched), S_OK);
    ASSERT_EQ(items[0].vt, VT_BSTR);
    EXPECT_EQ(bstr_view(items[0].bstrVal), u"\u00B5m");
    ASSERT_EQ(items[1].vt, VT_BSTR);
    EXPECT_NE(items[1].bstrVal, nullptr);  // empty, not null
    EXPECT_EQ(SysStringLen(items[1].bstrVal), 0u);
    // The strings handed out belong to the caller, who has to clear them.
    VariantClear(&items[0]);
    VariantClear(&items[1]);
}

// The least that can stand as an IDispatch element: the test looks only at its pointer and its
// reference count.
class Element : public ComObject<Element, IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

TEST(StorageEnumerator, HandsOutDispatchElementsWithAReference) {
    CComPtr<Element> element;
    ASSERT_EQ(Element::CreateInstance(&element), S_OK);
    CComPtr<IDispatch> as_dispatch;
    ASSERT_EQ(element->QueryInterface(&as_dispatch), S_OK);
    auto items = holder<CComPtr<IDispatch>>({as_dispatch});
    CComPtr<IEnumVARIANT> e = items->enumerate();
    VARIANT item;
    ASSERT_EQ(e->Next(1, &item, nullptr), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    EXPECT_EQ(item.pdispVal, as_dispatch.p);
    // The pair exists to read the count: AddRef takes it to five and Release answers four.
    element->AddRef();
    EXPECT_EQ(element->Release(), 4u);  // ours, the query's, the storage's and the item's
    VariantClear(&item);
}

}  // namespace
