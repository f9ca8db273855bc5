/*
 * Checks the string and variant classes that report failure by throwing. `thrown` turns an
 * exception into its HRESULT so that failures can be compared like values, and `text` copies a
 * string out for comparison. The string tests look at sharing, ownership and narrow text; the
 * variant tests look at type tags, conversions, reference counts and moves. CountedValue is the
 * object whose count shows whether references are kept in balance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/variant_t.h"

namespace {

// The HRESULT that `action` throws as _com_error, or S_OK.
template <class Action>
HRESULT thrown(Action action) {
    // Only _com_error is caught; an exception of another type goes on and fails the test.
    try {
        action();
    } catch (const _com_error& error) {
        return error.Error();
    }
    return S_OK;
}

// The view carries the length, so text after an embedded zero is kept.
std::u16string text(const _bstr_t& value) { return std::u16string(quor::com::bstr_view(value)); }

// An object counting its references.
class CountedValue final : public IDispatch {
public:
    // Answers for both interfaces because a variant holding IDispatch is later read as IUnknown
    // through this call. Each success adds a reference that the receiver has to release.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid != IUnknown::iid && riid != IDispatch::iid) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    ULONG refs = 1;
};

TEST(BstrT, NarrowTextIsWindows1252BothWays) {
    // Narrow text is Windows-1252 here, so the single byte B5 is U+00B5. CComBSTR reads narrow
    // text as UTF-8 and would need C2 B5.
    const _bstr_t micro("5 \xB5s");
    EXPECT_EQ(text(micro), u"5 \u00B5s");
    EXPECT_STREQ(static_cast<const char*>(micro), "5 \xB5s");
    // The explicit length keeps the zero in the middle; a plain literal would end at "a".
    EXPECT_EQ(text(_bstr_t(std::string("a\0b", 3))), std::u16string(u"a\0b", 3));
    EXPECT_STREQ(static_cast<const char*>(_bstr_t(u"\u4E2D\u20AC")), "?\x80");  // no byte for U+4E2D
}

TEST(BstrT, NullAndEmpty) {
    // A null string and an empty one compare equal, but only the null one is true under operator!
    // and yields null pointers when converted.
    const _bstr_t none, null_text(static_cast<const char*>(nullptr)), empty("");
    EXPECT_TRUE(!none);
    EXPECT_TRUE(!null_text);
    EXPECT_FALSE(!empty);
    EXPECT_EQ(none.length(), 0u);
    EXPECT_EQ(static_cast<const char*>(none), nullptr);
    EXPECT_EQ(static_cast<const OLECHAR*>(none), nullptr);
    EXPECT_STREQ(static_cast<const char*>(empty), "");
    EXPECT_TRUE(none == empty);
    EXPECT_EQ(none.copy(), nullptr);
}

TEST(BstrT, CopiesShareUntilChanged) {
    _bstr_t first(u"COM");
    const _bstr_t second = first;
    // A copy points to the same buffer. Appending to `first` must therefore give it a new buffer,
    // or `second` would change too.
    EXPECT_EQ(static_cast<BSTR>(first), static_cast<BSTR>(second));
    first += _bstr_t(u"1");
    EXPECT_EQ(text(first), u"COM1");
    EXPECT_EQ(text(second), u"COM");

    BSTR copied = second.copy();
    // copy() allocates a string that the caller frees. copy(false) further down returns the shared
    // buffer itself, which must not be freed.
    EXPECT_NE(copied, static_cast<BSTR>(second));
    EXPECT_EQ(quor::com::bstr_view(copied), u"COM");
    SysFreeString(copied);
    EXPECT_EQ(second.copy(false), static_cast<BSTR>(second));
}

TEST(BstrT, ConcatenationAndComparison) {
    const _bstr_t port(u"COM");
    EXPECT_EQ(text(port + _bstr_t("3")), u"COM3");
    EXPECT_EQ(text("Port " + port), u"Port COM");
    EXPECT_EQ(text(u"\u00B5" + port), u"\u00B5COM");
    // A null operand on either side counts as empty text.
    EXPECT_EQ(text(_bstr_t() + port), u"COM");
    EXPECT_EQ(text(port + _bstr_t()), u"COM");

    EXPECT_TRUE(port == u"COM");
    EXPECT_TRUE(u"COM" == port);
    EXPECT_TRUE(port == "COM");
    EXPECT_TRUE(port != u"COM1");
    // A prefix sorts before the longer text.
    EXPECT_TRUE(port < u"COM1");
    EXPECT_TRUE(_bstr_t(u"B") > _bstr_t(u"A"));
    EXPECT_TRUE(_bstr_t(u"a") > _bstr_t(u"B"));  // by code unit, not by case
    EXPECT_TRUE(_bstr_t() < port);
}

TEST(BstrT, OwnershipOfBstrs) {
    BSTR raw = SysAllocString(u"taken");
    // `false` takes over `raw` instead of copying it. As the sole owner, `owner` can hand the very
    // same pointer back in Detach.
    _bstr_t owner(raw, false);
    EXPECT_EQ(static_cast<BSTR>(owner), raw);
    EXPECT_EQ(owner.Detach(), raw);
    EXPECT_TRUE(!owner);

    _bstr_t attached;
    attached.Attach(raw);
    const _bstr_t sharer = attached;
    // `sharer` still uses `raw`, so it keeps that buffer and the test frees only the copy. `raw`
    // itself is never freed by hand after Attach.
    BSTR detached = attached.Detach();  // shared: handed over as a copy
    EXPECT_NE(detached, raw);
    EXPECT_EQ(quor::com::bstr_view(detached), u"taken");
    EXPECT_EQ(static_cast<BSTR>(sharer), raw);
    SysFreeString(detached);

    // Starts with text to show that writing through the address replaces it, in both the wide and
    // the narrow reading.
    _bstr_t out(u"old");
    *out.GetAddress() = SysAllocString(u"filled");
    EXPECT_EQ(text(out), u"filled");
    EXPECT_STREQ(static_cast<const char*>(out), "filled");

    _bstr_t assigned;
    // Assign copies its argument, so `raw` stays with `sharer`.
    assigned.Assign(raw);
    EXPECT_NE(static_cast<BSTR>(assigned), raw);
    EXPECT_TRUE(assigned == sharer);

    _bstr_t empty_ref;
    EXPECT_EQ(empty_ref.GetBSTR(), nullptr);
    // GetBSTR returns a reference to the stored pointer, so a string written through it belongs to
    // `empty_ref` from then on.
    empty_ref.GetBSTR() = SysAllocString(u"via reference");
    EXPECT_EQ(text(empty_ref), u"via reference");
}

TEST(BstrT, FromVariant) {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = -42;
    EXPECT_EQ(text(_bstr_t(number)), u"-42");

    VARIANT null_value;
    VariantInit(&null_value);
    null_value.vt = VT_NULL;
    // VT_NULL has no text form, and the constructor reports that by throwing.
    EXPECT_EQ(thrown([&] { _bstr_t converted(null_value); }), DISP_E_TYPEMISMATCH);
}

TEST(VariantT, ConstructorsChooseTheType) {
    struct Case {
        _variant_t value;
        VARTYPE vt;
    };
    // The argument type picks the tag and a second argument may relabel it. 1 << 40 does not fit
    // in 32 bits and 1 << 63 only fits unsigned, so these rows need the 64-bit tags.
    const Case cases[] = {
        {_variant_t(SHORT{-3}), VT_I2},
        {_variant_t(SHORT{1}, VT_BOOL), VT_BOOL},
        {_variant_t(LONG{7}), VT_I4},
        {_variant_t(LONG{7}, VT_INT), VT_INT},
        {_variant_t(LONG{7}, VT_ERROR), VT_ERROR},
        {_variant_t(ULONG{7}), VT_UI4},
        {_variant_t(ULONG{7}, VT_UINT), VT_UINT},
        {_variant_t(1.5f), VT_R4},
        {_variant_t(1.5), VT_R8},
        {_variant_t(36526.0, VT_DATE), VT_DATE},
        {_variant_t(true), VT_BOOL},
        {_variant_t(BYTE{200}), VT_UI1},
        {_variant_t(CHAR{'x'}), VT_I1},
        {_variant_t(USHORT{9}), VT_UI2},
        {_variant_t(LONGLONG{1} << 40), VT_I8},
        {_variant_t(ULONGLONG{1} << 63), VT_UI8},
        {_variant_t(CY{.int64 = 15000}), VT_CY},
        {_variant_t("narrow"), VT_BSTR},
        {_variant_t(u"wide"), VT_BSTR},
        {_variant_t(_bstr_t(u"shared")), VT_BSTR},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.vt, c.vt);

    // A nonzero number becomes VARIANT_TRUE, which is -1, so the 5 is not stored as it is.
    EXPECT_EQ(_variant_t(SHORT{5}, VT_BOOL).boolVal, VARIANT_TRUE);
    EXPECT_EQ(_variant_t(LONG{DISP_E_TYPEMISMATCH}, VT_ERROR).scode, DISP_E_TYPEMISMATCH);
    // A tag that does not fit the argument throws here, whereas CComVariant stores VT_ERROR. A
    // null VARIANT pointer throws as well, but null text below simply gives a null BSTR.
    EXPECT_EQ(thrown([] { _variant_t bad(LONG{1}, VT_R8); }), E_INVALIDARG);
    EXPECT_EQ(thrown([] { _variant_t bad(1.0, VT_I4); }), E_INVALIDARG);
    EXPECT_EQ(thrown([] { _variant_t bad(static_cast<const VARIANT*>(nullptr)); }), E_POINTER);
    EXPECT_EQ(_variant_t(static_cast<const char*>(nullptr)).bstrVal, nullptr);
}

TEST(VariantT, ExtractionConvertsOrThrows) {
    EXPECT_EQ(static_cast<BYTE>(_variant_t(u"255")), 255);
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(static_cast<LONG>(_variant_t(2.5)), 2);
    EXPECT_EQ(static_cast<LONG>(_variant_t(3.5)), 4);
    EXPECT_EQ(static_cast<DOUBLE>(_variant_t(u" 1.25 ")), 1.25);
    EXPECT_EQ(static_cast<ULONGLONG>(_variant_t(LONG{12})), 12u);
    EXPECT_TRUE(static_cast<bool>(_variant_t(LONG{-1})));
    EXPECT_EQ(text(static_cast<_bstr_t>(_variant_t(LONG{115200}))), u"115200");
    EXPECT_STREQ(static_cast<const char*>(static_cast<_bstr_t>(_variant_t("\xB5"))), "\xB5");

    EXPECT_EQ(thrown([] { static_cast<void>(static_cast<BYTE>(_variant_t(u"256"))); }), DISP_E_OVERFLOW);
    // 115200 is 450 * 256, so its low byte is 0. Plain truncation would return 0 without any sign
    // of trouble.
    EXPECT_EQ(thrown([] { static_cast<void>(static_cast<BYTE>(_variant_t(u"115200"))); }), DISP_E_OVERFLOW);
    EXPECT_EQ(thrown([] { static_cast<void>(static_cast<SHORT>(_variant_t(LONG{70000}))); }), DISP_E_OVERFLOW);
    // Text that is no number is a type mismatch, not an overflow.
    EXPECT_EQ(thrown([] { static_cast<void>(static_cast<LONG>(_variant_t(u"abc"))); }), DISP_E_TYPEMISMATCH);
}

TEST(VariantT, InterfacesAreCounted) {
    CountedValue object;
    {
        const _variant_t held(static_cast<IDispatch*>(&object));
        EXPECT_EQ(object.refs, 2u);
        // Extraction adds a reference for the receiver, which is why `out` is released by hand.
        IDispatch* out = held;
        EXPECT_EQ(out, &object);
        EXPECT_EQ(object.refs, 3u);
        out->Release();

        IUnknown* as_unknown = held;  // converted through QueryInterface
        EXPECT_EQ(as_unknown, static_cast<IUnknown*>(&object));
        EXPECT_EQ(object.refs, 3u);
        as_unknown->Release();

        // With `false` the variant takes over an existing reference, so one is added for it first.
        // The count stays at 3 after construction, and the end of the scope drops both variants'
        // references.
        object.AddRef();
        const _variant_t taken(static_cast<IUnknown*>(&object), false);
        EXPECT_EQ(object.refs, 3u);
    }
    EXPECT_EQ(object.refs, 1u);
}

TEST(VariantT, CopyMoveAssign) {
    _variant_t original(u"COM3");
    _variant_t copy = original;
    // Unlike _bstr_t, a variant copy gets its own string.
    EXPECT_NE(copy.bstrVal, original.bstrVal);
    EXPECT_EQ(quor::com::bstr_view(copy.bstrVal), u"COM3");

    _variant_t moved = std::move(copy);
    // The moved-from variant must be VT_EMPTY, or both would free the same string.
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(quor::com::bstr_view(moved.bstrVal), u"COM3");

    moved = LONG{5};
    EXPECT_EQ(moved.vt, VT_I4);
    moved = u"text";
    EXPECT_EQ(moved.vt, VT_BSTR);
    moved = original;
    EXPECT_EQ(quor::com::bstr_view(moved.bstrVal), u"COM3");
    // Clearing the target before reading the source would destroy the value here.
    moved = moved;
    EXPECT_EQ(quor::com::bstr_view(moved.bstrVal), u"COM3");
    moved.SetString("\xB5");
    EXPECT_EQ(quor::com::bstr_view(moved.bstrVal), u"\u00B5");
}

TEST(VariantT, ChangeTypeClearAttachDetach) {
    _variant_t value(u"42");
    value.ChangeType(VT_I4);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 42);

    const _variant_t source(u"x");
    // The source cannot become a number, so the call throws. `source` itself stays usable for the
    // next conversion.
    EXPECT_EQ(thrown([&] { value.ChangeType(VT_I4, &source); }), DISP_E_TYPEMISMATCH);
    value.ChangeType(VT_BSTR, &source);
    EXPECT_EQ(quor::com::bstr_view(value.bstrVal), u"x");

    // The returned VARIANT owns the string until Attach takes it back. Attach also resets `raw`,
    // so there is one owner at each point.
    VARIANT raw = value.Detach();
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(raw.vt, VT_BSTR);
    value.Attach(raw);
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(quor::com::bstr_view(value.bstrVal), u"x");

    VARIANT other;
    VariantInit(&other);
    other.vt = VT_I2;
    other.iVal = 3;
    // `false` moves the value instead of copying it, and the source is left empty.
    _variant_t took(other, false);
    EXPECT_EQ(took.vt, VT_I2);
    EXPECT_EQ(other.vt, VT_EMPTY);

    value.Clear();
    EXPECT_EQ(value.vt, VT_EMPTY);
}

}  // namespace
