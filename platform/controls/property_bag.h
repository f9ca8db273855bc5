#pragma once
// Property bags: the named-value persistence a container offers a control
// (IPropertyBag, IPersistPropertyBag), a small in-memory bag, and the list
// of property pages a control offers (ISpecifyPropertyPages).
#include <map>
#include <span>
#include <string>

#include "platform/com/ccomvariant.h"
#include "platform/com/object.h"
#include "platform/com/stream.h"

struct IErrorLog;

struct IPropertyBag : IUnknown {
    static constexpr IID iid = "{55272A00-42CB-11CE-8135-00AA004BB851}"_guid;
    using base = IUnknown;
    // `value->vt` asks for a type (VT_EMPTY: as stored); E_INVALIDARG when
    // the bag holds no such name.
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};

struct IPersistPropertyBag : IPersist {
    static constexpr IID iid = "{37D84F60-42CB-11CE-8135-00AA004BB851}"_guid;
    using base = IPersist;
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) = 0;

protected:
    ~IPersistPropertyBag() = default;
};

struct CAUUID {
    ULONG cElems;
    GUID* pElems;  // task memory, freed by the caller with CoTaskMemFree
};

struct ISpecifyPropertyPages : IUnknown {
    static constexpr IID iid = "{B196B28B-BAB4-101A-B69C-00AA00341D07}"_guid;
    using base = IUnknown;
    virtual HRESULT GetPages(CAUUID* pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

// The system's stock font page, offered beside a control's own pages.
inline constexpr CLSID CLSID_StockFontPage = "{0BE35200-8F91-11CE-9DE3-00AA004BB851}"_guid;

namespace quor::controls {

// A bag in memory, as a container or a test holds one.
class PropertyBag : public com::ComObject<PropertyBag, IPropertyBag> {
public:
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    HRESULT Write(LPCOLESTR name, VARIANT* value) override;

    const std::map<std::u16string, CComVariant>& Values() const { return values_; }
    void Set(const std::u16string& name, const CComVariant& value) { values_[name] = value; }
    void Erase(const std::u16string& name) { values_.erase(name); }

private:
    std::map<std::u16string, CComVariant> values_;
};

// GetPages' answer: `clsids` copied into task memory.
HRESULT AnswerPages(std::span<const CLSID> clsids, CAUUID* pages);

}  // namespace quor::controls
