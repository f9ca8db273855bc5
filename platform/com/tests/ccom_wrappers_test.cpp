/*
 * Builds string and variant wrappers, changes them, and compares what they hold with raw BSTR and
 * VARIANT values. The string tests separate null from empty text, append, and pass raw BSTRs in
 * and out of the wrapper. The variant tests cover the type tag a constructor picks, reference
 * counts, conversion and equality. Counted plays the COM object whose count shows how many
 * references the wrappers hold.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"

using namespace quor::com;

namespace {

TEST(CComBSTR, ConstructsFromEveryTextForm) {
    const std::string utf8 = "\xC2\xB5m";
    // Every form spells the same two UTF-16 units. Narrow text is read as UTF-8, so the three
    // bytes C2 B5 6D give length 2. The last form takes a count and keeps only the first 2 of 5
    // units.
    const CComBSTR forms[] = {CComBSTR(u"\u00B5m"), CComBSTR("\xC2\xB5m"), CComBSTR(utf8),
                              CComBSTR(std::u16string(u"\u00B5m")), CComBSTR(2, u"\u00B5mXYZ")};
    for (const auto& b : forms) {
        EXPECT_EQ(b.Length(), 2u);
        EXPECT_EQ(b, u"\u00B5m");
    }
    EXPECT_TRUE(!CComBSTR());
    // The cast picks the narrow-text overload. A null pointer gives a null string, while "" gives
    // a real string of length 0, and operator! tells them apart.
    EXPECT_TRUE(!CComBSTR(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(!CComBSTR(""));
}

TEST(CComBSTR, NullAndEmptyCompareEqualButStayDistinct) {
    // Comparison by content treats null as empty, but comparison with nullptr looks at whether a
    // string is held at all.
    CComBSTR null_text, empty(u"");
    EXPECT_EQ(null_text, empty);
    EXPECT_TRUE(null_text == nullptr);
    EXPECT_FALSE(empty == nullptr);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_LT(CComBSTR(u"abc"), CComBSTR(u"abd"));
    EXPECT_NE(CComBSTR(u"a"), CComBSTR(u"b"));
}

TEST(CComBSTR, AppendIncludingItself) {
    CComBSTR text;
    ASSERT_EQ(text.Append(u"ab"), S_OK);
    // The source is the very string being replaced, so its text has to be read before the old
    // buffer goes away.
    ASSERT_EQ(text.Append(text), S_OK);
    EXPECT_EQ(text, u"abab");
    // The count limits the source: only the "x" of "xyz" is added.
    ASSERT_EQ(text.Append(u"xyz", 1), S_OK);
    ASSERT_EQ(text.Append("\xC2\xB5"), S_OK);
    text += CComBSTR(u"!");
    EXPECT_EQ(text, u"ababx\u00B5!");
    // Calls that are refused must leave the text alone. Null with a count of 3 is an error, yet
    // null without a count appends nothing and succeeds, so the length is still 7 at the end.
    EXPECT_EQ(text.Append(u"x", -1), E_INVALIDARG);
    EXPECT_EQ(text.Append(nullptr, 3), E_INVALIDARG);
    EXPECT_EQ(text.Append(static_cast<LPCOLESTR>(nullptr)), S_OK);
    EXPECT_EQ(text.Length(), 7u);
}

TEST(CComBSTR, OwnershipTransfers) {
    CComBSTR a(u"value");
    BSTR copy = a.Copy();
    EXPECT_NE(copy, a.m_str);
    BSTR out = nullptr;
    ASSERT_EQ(a.CopyTo(&out), S_OK);
    EXPECT_EQ(a.CopyTo(static_cast<BSTR*>(nullptr)), E_POINTER);
    CComBSTR b;
    // Attach takes over `copy`, so it must not be freed separately. Detach hands the string back
    // and leaves `b` null, which makes the test responsible for freeing it.
    b.Attach(copy);
    EXPECT_EQ(b, a);
    BSTR detached = b.Detach();
    EXPECT_TRUE(!b);
    SysFreeString(detached);
    SysFreeString(out);

    // A move empties the source, whereas the copy assignment below gives each wrapper a string of
    // its own.
    CComBSTR moved(std::move(a));
    EXPECT_TRUE(!a);
    CComBSTR assigned;
    assigned = moved;
    EXPECT_NE(assigned.m_str, moved.m_str);
    assigned = u"other";
    assigned = "third";
    EXPECT_EQ(assigned, u"third");
    assigned.Empty();
    EXPECT_TRUE(!assigned);

    // The wrapper starts out null because a plain write through the pointer frees nothing by
    // itself.
    CComBSTR filled;
    *(&filled) = SysAllocString(u"out");  // as an out parameter
    EXPECT_EQ(filled, u"out");
    EXPECT_EQ(SysStringLen(filled), 3u);  // usable as a BSTR
}

// Lives on the stack, so Release only counts and never deletes. `refs` starts at 1 for the test's
// own reference, and a return to 1 means the wrappers have dropped theirs. QueryInterface refuses
// every interface, so the counts move by AddRef and Release alone.
class Counted final : public IDispatch {
public:
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

TEST(CComVariant, ConstructorsPickTheType) {
    CY cy;
    cy.int64 = 12345;
    // The C++ type of the argument picks the tag, hence the exact braces such as SHORT{-2}. A
    // second argument relabels the same storage where it fits: LONG as VT_INT or VT_ERROR, ULONG
    // as VT_UINT, double as VT_DATE.
    const struct {
        CComVariant value;
        VARTYPE vt;
    } cases[] = {
        {CComVariant(), VT_EMPTY},
        {CComVariant(true), VT_BOOL},
        {CComVariant(CHAR{-3}), VT_I1},
        {CComVariant(BYTE{200}), VT_UI1},
        {CComVariant(SHORT{-2}), VT_I2},
        {CComVariant(USHORT{2}), VT_UI2},
        {CComVariant(LONG{5}), VT_I4},
        {CComVariant(5), VT_I4},
        {CComVariant(LONG{5}, VT_INT), VT_INT},
        {CComVariant(LONG{5}, VT_ERROR), VT_ERROR},
        {CComVariant(ULONG{5}), VT_UI4},
        {CComVariant(ULONG{5}, VT_UINT), VT_UINT},
        {CComVariant(LONGLONG{-5}), VT_I8},
        {CComVariant(ULONGLONG{5}), VT_UI8},
        {CComVariant(1.5f), VT_R4},
        {CComVariant(1.5), VT_R8},
        {CComVariant(36526.0, VT_DATE), VT_DATE},
        {CComVariant(cy), VT_CY},
        {CComVariant(u"text"), VT_BSTR},
        {CComVariant("text"), VT_BSTR},
        {CComVariant(CComBSTR(u"text")), VT_BSTR},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.vt, c.vt);
    EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
    EXPECT_EQ(CComVariant(u"text"), CComVariant("text"));
    // A type the constructor cannot hold is reported the ATL way.
    const CComVariant wrong(LONG{5}, VT_R8);
    // The constructor does not throw. The failure is stored as the value itself, so a caller has
    // to look at `vt` to notice it.
    EXPECT_EQ(wrong.vt, VT_ERROR);
    EXPECT_EQ(wrong.scode, E_INVALIDARG);
}

TEST(CComVariant, ObjectsAndArraysAreReferencedOrCopied) {
    Counted object;
    {
        // The cast decides between VT_DISPATCH and VT_UNKNOWN. The inner scope destroys all three
        // variants before the count is read again: 1 for the test, 2 with `a`, 3 with `b`, and
        // back to 1.
        CComVariant a(static_cast<IDispatch*>(&object));
        EXPECT_EQ(a.vt, VT_DISPATCH);
        EXPECT_EQ(object.refs, 2u);
        CComVariant b = a;
        EXPECT_EQ(object.refs, 3u);
        EXPECT_EQ(a, b);
        CComVariant c(static_cast<IUnknown*>(&object));
        EXPECT_EQ(c.vt, VT_UNKNOWN);
        EXPECT_NE(a, c);  // different types
    }
    EXPECT_EQ(object.refs, 1u);

    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
    CComVariant holder(array);
    EXPECT_EQ(holder.vt, VT_ARRAY | VT_BSTR);
    // The variant holds its own copy of the array, so the caller still has to destroy the
    // original.
    EXPECT_NE(holder.parray, array);
    SafeArrayDestroy(array);
}

TEST(CComVariant, ChangeTypeCopyAttachDetach) {
    CComVariant v(u"42");
    // Without a source the conversion happens in place. With one, as below, the source stays as it
    // was and the result lands in the target.
    ASSERT_EQ(v.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(v, CComVariant(42));
    CComVariant text;
    ASSERT_EQ(text.ChangeType(VT_BSTR, &v), S_OK);
    EXPECT_EQ(text, CComVariant(u"42"));
    const CComVariant too_big(u"256");
    // VT_UI1 ends at 255. The failed call leaves the target VT_EMPTY, so its earlier "42" is lost.
    EXPECT_EQ(text.ChangeType(VT_UI1, &too_big), DISP_E_OVERFLOW);
    EXPECT_EQ(text.vt, VT_EMPTY);

    ASSERT_EQ(text.Copy(&v), S_OK);
    EXPECT_EQ(text, v);
    EXPECT_EQ(text.Copy(nullptr), E_INVALIDARG);

    VARIANT raw;
    VariantInit(&raw);
    // The string moves from the temporary to `raw` and then to `owner`. Attach resets `raw` to
    // VT_EMPTY, which keeps a single owner.
    ASSERT_EQ(CComVariant(u"moved").Detach(&raw), S_OK);
    EXPECT_EQ(raw.vt, VT_BSTR);
    CComVariant owner;
    ASSERT_EQ(owner.Attach(&raw), S_OK);
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(owner, CComVariant(u"moved"));
    EXPECT_EQ(owner.Attach(nullptr), E_POINTER);
    EXPECT_EQ(owner.Detach(nullptr), E_POINTER);

    owner = 3.5;
    EXPECT_EQ(owner, CComVariant(3.5));
    owner = u"again";
    EXPECT_EQ(owner.vt, VT_BSTR);
    EXPECT_EQ(owner.Clear(), S_OK);
    EXPECT_EQ(owner.vt, VT_EMPTY);
}

TEST(CComVariant, EqualityComparesValues) {
    EXPECT_EQ(CComVariant(), CComVariant());
    EXPECT_NE(CComVariant(1), CComVariant(2));
    // Equality does not convert: the same number 1 as VT_I4 and as VT_UI4 is unequal.
    EXPECT_NE(CComVariant(1), CComVariant(ULONG{1}));
    // These two differ in their bits, so doubles have to be compared as numbers and not as bytes.
    EXPECT_EQ(CComVariant(0.0), CComVariant(-0.0));
    CComVariant null_text(static_cast<LPCOLESTR>(nullptr));
    EXPECT_EQ(null_text.vt, VT_BSTR);
    EXPECT_EQ(null_text, CComVariant(u""));
}

}  // namespace
