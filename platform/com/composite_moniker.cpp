/*
 * Joins monikers into one flat sequence and takes such sequences apart again. append_parts turns a
 * moniker into a list of parts, the entry points cancel or compare parts in those lists, and
 * make_composite turns what remains into a result for the caller. Lists hold a reference to each
 * part. The entry points that build lists catch std::bad_alloc and answer E_OUTOFMEMORY, so that
 * the exception does not cross the COM interface.
 */
#include "platform/com/composite_moniker.h"

#include <vector>

#include "platform/com/task_memory.h"

namespace {

using Parts = std::vector<CComPtr<IMoniker>>;

// The parts are fixed at construction: Load is refused and the methods only read them, which is
// why parts() can hand out a reference to the list itself.
class CompositeMoniker : public quor::com::ComObject<CompositeMoniker, quor::com::MonikerBase> {
public:
    explicit CompositeMoniker(Parts parts) : parts_(std::move(parts)) {}

    const Parts& parts() const noexcept { return parts_; }

    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = CLSID_CompositeMoniker;
        return S_OK;
    }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    HRESULT BindToObject(IBindCtx* context, IMoniker*, REFIID riid, void** object) override;
    HRESULT GetDisplayName(IBindCtx* context, IMoniker*, LPOLESTR* name) override;
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten, IMoniker** out) override {
        if (eaten) *eaten = 0;
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT IsSystemMoniker(DWORD* kind) override {
        if (!kind) return E_POINTER;
        *kind = MKSYS_GENERICCOMPOSITE;
        return S_OK;
    }

private:
    Parts parts_;  // two or more, none of them a composite made here
};

// What is left of `parts`: nothing, the one moniker, or a new composite.
HRESULT make_composite(Parts parts, IMoniker** out) {
    *out = nullptr;
    if (parts.empty()) return S_OK;
    // A lone part is returned as it is, which keeps the rule that a composite has two or more
    // parts. Detach passes the list's reference on to the caller.
    if (parts.size() == 1) {
        *out = parts.front().Detach();
        return S_OK;
    }
    CComPtr<CompositeMoniker> composite;
    const HRESULT hr = CompositeMoniker::CreateInstance(&composite, std::move(parts));
    if (SUCCEEDED(hr)) *out = composite.Detach();
    return hr;
}

void append_parts(IMoniker* moniker, Parts& parts) {
    DWORD kind = MKSYS_NONE;
    // Another implementation's composite reports the same kind but fails the cast, so it goes in
    // below as a single part.
    if (moniker->IsSystemMoniker(&kind) == S_OK && kind == MKSYS_GENERICCOMPOSITE) {
        // Only composites made here can be taken apart.
        if (auto* composite = dynamic_cast<CompositeMoniker*>(moniker)) {
            parts.insert(parts.end(), composite->parts().begin(), composite->parts().end());
            return;
        }
    }
    parts.emplace_back(moniker);
}

HRESULT CompositeMoniker::BindToObject(IBindCtx* context, IMoniker*, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    CComPtr<IMoniker> rest;
    // For parts A, B, C this binds C with the composite of A and B as its left moniker. For A, B
    // the left moniker is A itself. With at least two parts, `rest` is not null here.
    const HRESULT hr = make_composite(Parts(parts_.begin(), parts_.end() - 1), &rest);
    if (FAILED(hr)) return hr;
    return parts_.back()->BindToObject(context, rest, riid, object);
}

HRESULT CompositeMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    std::u16string text;
    for (const CComPtr<IMoniker>& part : parts_) {
        HRESULT hr = S_OK;
        text += quor::com::display_name(part, &hr);
        // One part without a name fails the whole call, and *name is still null at this point.
        if (FAILED(hr)) return hr;
    }
    // The terminator is counted and copied: a name of 2 units takes (2 + 1) * 2 = 6 bytes. The
    // caller frees them with CoTaskMemFree.
    const std::size_t bytes = (text.size() + 1) * sizeof(OLECHAR);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*name) return E_OUTOFMEMORY;
    std::char_traits<char16_t>::copy(*name, text.c_str(), text.size() + 1);
    return S_OK;
}

}  // namespace

HRESULT CreateGenericComposite(IMoniker* left, IMoniker* right, IMoniker** composite) try {
    if (!composite) return E_INVALIDARG;
    *composite = nullptr;
    Parts parts;
    if (left) append_parts(left, parts);
    Parts right_parts;
    if (right) append_parts(right, right_parts);
    // `next` marks the first right-hand part not used up by cancelling. With A, B on the left and
    // anti, anti, C on the right, B goes, then A, and the result is C alone. A third anti-moniker
    // in place of C would find the left side empty and stay as a part.
    auto next = right_parts.begin();
    // An anti-moniker takes away a part that is not one itself.
    for (; next != right_parts.end() && !parts.empty() && quor::com::is_anti_moniker(*next) &&
           !quor::com::is_anti_moniker(parts.back());
         ++next)
        parts.pop_back();
    parts.insert(parts.end(), next, right_parts.end());
    return make_composite(std::move(parts), composite);
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

HRESULT MonikerRelativePathTo(IMoniker* from, IMoniker* to, IMoniker** path, BOOL dont_use_this) {
    if (!path) return E_INVALIDARG;
    *path = nullptr;
    if (!from || !to) return E_INVALIDARG;
    if (!dont_use_this) return from->RelativePathTo(to, path);
    to->AddRef();
    *path = to;
    return MK_S_HIM;
}

HRESULT MonikerCommonPrefixWith(IMoniker* first, IMoniker* second, IMoniker** prefix) try {
    if (!prefix) return E_INVALIDARG;
    *prefix = nullptr;
    if (!first || !second) return E_INVALIDARG;
    Parts a;
    Parts b;
    append_parts(first, a);
    append_parts(second, b);
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && a[common]->IsEqual(b[common]) == S_OK) ++common;
    if (common == 0) return MK_E_NOPREFIX;
    // With A, B against A, B, C, two parts match: that is all of the first but not of the second,
    // so the first moniker itself is returned with MK_S_ME.
    const bool all_of_first = common == a.size();
    const bool all_of_second = common == b.size();
    if (all_of_first) {
        first->AddRef();
        *prefix = first;
        return all_of_second ? MK_S_US : MK_S_ME;
    }
    if (all_of_second) {
        second->AddRef();
        *prefix = second;
        return MK_S_HIM;
    }
    // Both sides have parts left over here. A, B, C against A, D keeps only A, and make_composite
    // returns that moniker itself, not a composite.
    a.resize(common);
    return make_composite(std::move(a), prefix);
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}
