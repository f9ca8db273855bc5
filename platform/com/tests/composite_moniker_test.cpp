/*
 * Composes small monikers and checks names, identity and results. Named supplies pieces that know
 * only their name, and the helpers below create pieces and join them. Results are read through
 * `display_name`, or compared as pointers where the same object has to come back. Later tests bind
 * a composite and ask for relative paths and common prefixes.
 */
#include "platform/com/composite_moniker.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/task_memory.h"

using namespace quor::com;

namespace {

// A moniker that is only its name; binding reports the left moniker it got.
class Named : public ComObject<Named, MonikerBase> {
public:
    explicit Named(std::u16string name) : name_(std::move(name)) {}
    HRESULT GetClassID(CLSID* id) override {
        *id = CLSID_NULL;
        return S_OK;
    }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // Binding fails on purpose. The name of the left moniker is stored first, so a test can see
    // what the composite passed in.
    HRESULT BindToObject(IBindCtx*, IMoniker* left, REFIID, void** object) override {
        bound_left = left ? display_name(left) : u"(none)";
        *object = nullptr;
        return E_FAIL;
    }
    // The caller frees the name, so it has to come from the COM task allocator. The extra unit
    // holds the terminator: "A" needs 2 units, or 4 bytes.
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(OLECHAR)));
        std::memcpy(*name, name_.c_str(), (name_.size() + 1) * sizeof(OLECHAR));
        return S_OK;
    }
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }

    std::u16string bound_left;

private:
    std::u16string name_;
};

// The returned pointer holds its own reference, so the object survives the local `moniker`.
CComPtr<IMoniker> named(const char16_t* name) {
    CComPtr<Named> moniker;
    EXPECT_EQ(Named::CreateInstance(&moniker, name), S_OK);
    return CComPtr<IMoniker>(moniker);
}

CComPtr<IMoniker> anti() {
    CComPtr<IMoniker> moniker;
    EXPECT_EQ(CreateAntiMoniker(&moniker), S_OK);
    return moniker;
}

// The result can be null even with S_OK, when the two sides cancel out completely.
CComPtr<IMoniker> compose(IMoniker* left, IMoniker* right, HRESULT expected = S_OK) {
    CComPtr<IMoniker> composite;
    EXPECT_EQ(CreateGenericComposite(left, right, &composite), expected);
    return composite;
}

TEST(AntiMonikerTest, SaysWhatItIs) {
    CComPtr<IMoniker> moniker = anti();
    DWORD kind = MKSYS_NONE;
    EXPECT_EQ(moniker->IsSystemMoniker(&kind), S_OK);
    EXPECT_EQ(kind, MKSYS_ANTIMONIKER);
    EXPECT_EQ(display_name(moniker), u"\\..");
    CLSID id{};
    EXPECT_EQ(moniker->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_AntiMoniker);
    // The two objects were created separately, so equality goes by kind and not by address.
    EXPECT_EQ(moniker->IsEqual(anti()), S_OK);
    EXPECT_EQ(CreateAntiMoniker(nullptr), E_INVALIDARG);
}

TEST(CompositeMonikerTest, ComposesAndAnnihilates) {
    CComPtr<IMoniker> a = named(u"A"), b = named(u"B"), c = named(u"C");
    CComPtr<IMoniker> ab = compose(a, b);
    ASSERT_TRUE(ab);
    EXPECT_EQ(display_name(ab), u"AB");
    DWORD kind = MKSYS_NONE;
    EXPECT_EQ(ab->IsSystemMoniker(&kind), S_OK);
    EXPECT_EQ(kind, MKSYS_GENERICCOMPOSITE);

    CComPtr<IMoniker> abc = compose(ab, c);
    EXPECT_EQ(display_name(abc), u"ABC");
    // An anti-moniker takes away the last part; what is left is that part.
    CComPtr<IMoniker> back = compose(ab, anti());
    // A single remaining piece comes back as the object itself, not wrapped in a composite, which
    // is why pointers can be compared.
    EXPECT_EQ(back.p, a.p);
    EXPECT_EQ(display_name(compose(abc, anti())), u"AB");
    // The right side holds two anti-monikers; they remove C and then B.
    CComPtr<IMoniker> two_back = compose(abc, compose(anti(), anti()));
    EXPECT_EQ(two_back.p, a.p);
    // The call succeeds but yields no moniker, so a caller must test the pointer as well as the
    // HRESULT.
    EXPECT_FALSE(compose(a, anti())) << "nothing is left";
    // A composite on the right is worked off from its left end: the anti-moniker cancels A, and C
    // remains.
    EXPECT_EQ(display_name(compose(a, compose(anti(), c))), u"C");
    EXPECT_EQ(display_name(compose(anti(), a)), u"\\..A") << "nothing to take away";
    EXPECT_EQ(display_name(compose(anti(), anti())), u"\\..\\..") << "anti-monikers add up";

    // A null side is allowed and the other side comes back unchanged. Only a null result pointer
    // is an error.
    EXPECT_EQ(compose(nullptr, b).p, b.p);
    EXPECT_EQ(compose(a, nullptr).p, a.p);
    EXPECT_EQ(CreateGenericComposite(a, b, nullptr), E_INVALIDARG);
}

TEST(CompositeMonikerTest, BindsTheLastPartWithTheRestOnItsLeft) {
    // Kept as Named, not IMoniker, so that `bound_left` can be read after binding.
    CComPtr<Named> last;
    ASSERT_EQ(Named::CreateInstance(&last, u"C"), S_OK);
    CComPtr<IMoniker> abc = compose(compose(named(u"A"), named(u"B")), CComPtr<IMoniker>(last));
    CComPtr<IBindCtx> context;
    ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
    void* object = nullptr;
    // E_FAIL is the answer of the last piece, passed on by the composite. That piece received A
    // and B joined as its left moniker.
    EXPECT_EQ(abc->BindToObject(context, nullptr, IUnknown::iid, &object), E_FAIL);
    EXPECT_EQ(last->bound_left, u"AB");
}

TEST(CompositeMonikerTest, RelativePathIsTheTarget) {
    CComPtr<IMoniker> a = named(u"A"), b = named(u"B");
    CComPtr<IMoniker> path;
    EXPECT_EQ(MonikerRelativePathTo(a, b, &path, TRUE), MK_S_HIM);
    EXPECT_EQ(path.p, b.p);
    // Emptied so that the next call starts with a null pointer and the check after it shows that
    // nothing was written.
    path.Release();
    EXPECT_EQ(MonikerRelativePathTo(a, b, &path, FALSE), E_NOTIMPL) << "the moniker's own answer";
    EXPECT_FALSE(path);
    EXPECT_EQ(MonikerRelativePathTo(nullptr, b, &path, TRUE), E_INVALIDARG);
    EXPECT_EQ(MonikerRelativePathTo(a, b, nullptr, TRUE), E_INVALIDARG);
}

}  // namespace

namespace {

TEST(CommonPrefixTest, SharedLeadingPieces) {
    const CComPtr<IMoniker> a = named(u"A");
    const CComPtr<IMoniker> ab = compose(a, named(u"B"));
    const CComPtr<IMoniker> ac = compose(a, named(u"C"));
    const CComPtr<IMoniker> z = named(u"Z");
    // The raw pointers borrow from the smart pointers above, which outlive the table.
    struct Case {
        IMoniker* first;
        IMoniker* second;
        HRESULT result;
        const char16_t* prefix;  // null: none
    };
    // The result tells whose name the prefix is: MK_S_ME when it is the whole first moniker,
    // MK_S_HIM the whole second, MK_S_US both. S_OK means a part shorter than either, as AB and AC
    // share only A.
    const Case cases[] = {{ab, ac, S_OK, u"A"},         {a, ab, MK_S_ME, u"A"},
                          {ab, a, MK_S_HIM, u"A"},       {ab, ab, MK_S_US, u"AB"},
                          {a, z, MK_E_NOPREFIX, nullptr}};
    for (const Case& c : cases) {
        CComPtr<IMoniker> prefix;
        EXPECT_EQ(MonikerCommonPrefixWith(c.first, c.second, &prefix), c.result)
            << quor::com::to_utf8(display_name(c.first));
        if (c.prefix) {
            // Stops here on null, since the next line uses the pointer.
            ASSERT_TRUE(prefix);
            EXPECT_EQ(display_name(prefix), c.prefix);
        } else {
            EXPECT_FALSE(prefix);
        }
    }
    CComPtr<IMoniker> none;
    EXPECT_EQ(MonikerCommonPrefixWith(a, nullptr, &none), E_INVALIDARG);
}

}  // namespace
