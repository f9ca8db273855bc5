#pragma once
// A property page as a COM object (IPropertyPage), as a container reaches a
// control's page by its CLSID: the container gives it a site, the objects
// it edits, and a parent window and rectangle to show it in; the page tells
// the site when an edit makes it dirty, and Apply saves it to the objects
// (E_FAIL and nothing written when an entry is refused).
//
// Apartment-threaded: every call comes on the container's user-interface
// thread.
#include <memory>
#include <vector>

#include <QPointer>

#include "platform/com/object.h"
#include "platform/controls/property_page.h"
#include "platform/win/window.h"

struct RECT {
    LONG left, top, right, bottom;
};
using LPCRECT = const RECT*;

struct SIZE {
    LONG cx, cy;
};

struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle;  // task memory, freed by the caller
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
inline constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;
inline constexpr UINT SW_HIDE = 0;

struct IPropertyPageSite : IUnknown {
    static constexpr IID iid = "{B196B28C-BAB4-101A-B69C-00AA00341D07}"_guid;
    using base = IUnknown;
    virtual HRESULT OnStatusChange(DWORD flags) = 0;
    virtual HRESULT GetLocaleID(LCID* locale) = 0;
    virtual HRESULT GetPageContainer(IUnknown** container) = 0;
    virtual HRESULT TranslateAccelerator(MSG* message) = 0;

protected:
    ~IPropertyPageSite() = default;
};

struct IPropertyPage : IUnknown {
    static constexpr IID iid = "{B196B28D-BAB4-101A-B69C-00AA00341D07}"_guid;
    using base = IUnknown;
    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    // `parent`: a handle of the container's window, or null for a window of its own.
    virtual HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
    virtual HRESULT Show(UINT command) = 0;
    virtual HRESULT Move(LPCRECT rect) = 0;
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(LPCOLESTR help_folder) = 0;
    virtual HRESULT TranslateAccelerator(MSG* message) = 0;

protected:
    ~IPropertyPage() = default;
};

namespace quor::controls {

// What every page object does, whichever page it makes: a mixin for
// ComObject's list.
class PageObjectBase : public IPropertyPage {
public:
    using com_interfaces = com::interfaces<IPropertyPage>;

    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT Show(UINT command) override;
    HRESULT Move(LPCRECT rect) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR help_folder) override;
    HRESULT TranslateAccelerator(MSG* message) override;

protected:
    ~PageObjectBase();
    virtual std::unique_ptr<PropertyPage> MakePage() const = 0;
    virtual const DialogTemplate& PageDialog() const = 0;
    virtual const char16_t* PageCaption() const = 0;

private:
    void Changed();

    CComPtr<IPropertyPageSite> site_;
    std::vector<CComPtr<IDispatch>> objects_;
    QPointer<PropertyPage> page_;  // while active; its parent window may delete it first
    bool dirty_ = false;
};

// The COM object of the page class `Page` (its `clsid`, `Dialog()` and `caption`).
template <class Page>
class PropertyPageObject : public com::ComObject<PropertyPageObject<Page>, PageObjectBase> {
public:
    static constexpr CLSID clsid = Page::clsid;

private:
    std::unique_ptr<PropertyPage> MakePage() const override { return std::make_unique<Page>(); }
    const DialogTemplate& PageDialog() const override { return Page::Dialog(); }
    const char16_t* PageCaption() const override { return Page::caption; }
};

}  // namespace quor::controls
