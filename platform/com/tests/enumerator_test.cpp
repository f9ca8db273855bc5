/*
 * Checks the enumerators that CreateEnumerator builds over a vector, first of VARIANT values and
 * then of interface pointers. The tests move through them with Next, Skip, Reset and Clone, and
 * compare the result, the fetched count and where the next read lands. For interface pointers the
 * reference counts show who holds an object at that moment, so the order of those steps matters.
 */
#include "platform/com/enumerator.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/ccomvariant.h"

using namespace quor::com;

namespace {

CComPtr<IEnumVARIANT> numbers(std::vector<CComVariant> items) {
    CComPtr<IEnumVARIANT> e;
    EXPECT_EQ(CreateEnumerator(items, &e), S_OK);
    return e;
}

TEST(EnumVariant, NextAndSkipFollowTheCountRules) {
    CComPtr<IEnumVARIANT> e = numbers({CComVariant(LONG{1}), CComVariant(u"two"), CComVariant(LONG{3})});
    std::array<CComVariant, 2> out;
    ULONG fetched = 99;
    ASSERT_EQ(e->Next(2, out.data(), &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[0].lVal, 1);
    ASSERT_EQ(out[1].vt, VT_BSTR);
    EXPECT_EQ(bstr_view(out[1].bstrVal), u"two");
    // Next fills its slots as out parameters, so the string from the first call is freed before
    // the array is used again.
    for (auto& v : out) v.Clear();

    EXPECT_EQ(e->Next(2, out.data(), &fetched), S_FALSE) << "fewer than asked";
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(out[0].lVal, 3);
    EXPECT_EQ(e->Next(1, out.data(), nullptr), S_FALSE) << "the count may be null for one item";
    EXPECT_EQ(e->Next(2, out.data(), nullptr), E_POINTER) << "but not for more";
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);

    ASSERT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(2), S_OK);
    // One item was left after Skip(2), so asking for five runs to the end and the Next below finds
    // nothing.
    EXPECT_EQ(e->Skip(5), S_FALSE) << "past the end";
    EXPECT_EQ(e->Next(1, out.data(), &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Skip(0), S_OK);
}

TEST(EnumVariant, ClonesShareTheItemsNotThePosition) {
    CComPtr<IEnumVARIANT> e = numbers({CComVariant(LONG{1}), CComVariant(LONG{2}), CComVariant(LONG{3})});
    ASSERT_EQ(e->Skip(1), S_OK);
    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    e.Release();  // the clone keeps the items

    CComVariant item;
    ASSERT_EQ(clone->Next(1, &item, nullptr), S_OK);
    EXPECT_EQ(item.lVal, 2);
    CComPtr<IEnumVARIANT> second;
    // Taken with the position after 2; the Reset of its source must not move it, so it goes on
    // with 3.
    ASSERT_EQ(clone->Clone(&second), S_OK);
    ASSERT_EQ(clone->Reset(), S_OK);
    item.Clear();
    ASSERT_EQ(second->Next(1, &item, nullptr), S_OK);
    EXPECT_EQ(item.lVal, 3);
    EXPECT_EQ(clone->Clone(nullptr), E_POINTER);

    CComPtr<IEnumVARIANT> empty = numbers({});
    ULONG fetched = 1;
    EXPECT_EQ(empty->Next(3, &item, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

struct IThing : IUnknown {
    static constexpr IID iid = "{3C0D5E61-7A28-4B9F-9E0D-1A2B3C4D5E01}"_guid;

protected:
    ~IThing() = default;
};
class Thing : public ComObject<Thing, IThing> {};

// Reads the count by raising it and returning what Release leaves, so the object must be alive on
// entry.
ULONG enumerator_references(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

TEST(EnumUnknown, HoldsAndHandsOutReferences) {
    CComPtr<Thing> a, b;
    ASSERT_EQ(Thing::CreateInstance(&a), S_OK);
    ASSERT_EQ(Thing::CreateInstance(&b), S_OK);
    std::vector<IUnknown*> items{a->GetUnknown(), b->GetUnknown()};
    CComPtr<IEnumUnknown> e;
    ASSERT_EQ(CreateEnumerator(items, &e), S_OK);
    // One reference is the test's `a`, the other the enumerator's; the raw pointers in `items` add
    // none.
    EXPECT_EQ(enumerator_references(a->GetUnknown()), 2u);

    IUnknown* out[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(e->Next(3, out, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(out[0], a->GetUnknown());
    EXPECT_EQ(out[1], b->GetUnknown());
    // The third reference came with out[0], and the caller has to release it.
    EXPECT_EQ(enumerator_references(a->GetUnknown()), 3u);
    out[0]->Release();
    out[1]->Release();
    e.Release();
    EXPECT_EQ(enumerator_references(a->GetUnknown()), 1u);

    // An IEnumVARIANT over interface pointers holds them as VT_UNKNOWN.
    std::vector<CComPtr<IThing>> things{a.p, b.p};
    CComPtr<IEnumVARIANT> variants;
    ASSERT_EQ(CreateEnumerator(things, &variants), S_OK);
    CComVariant first;
    ASSERT_EQ(variants->Next(1, &first, nullptr), S_OK);
    EXPECT_EQ(first.vt, VT_UNKNOWN);
}

}  // namespace
