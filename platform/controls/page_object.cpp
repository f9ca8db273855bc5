/*
 * Drives one property page through the calls a container makes on it. Activate builds and loads
 * the page from the objects kept by SetObjects, user edits come back through Changed, and Apply
 * writes them out. The dirty flag links these steps: Changed sets it, a successful Apply or a new
 * Activate clears it. Show and Move need an active page and answer E_UNEXPECTED without one.
 */
#include "platform/controls/page_object.h"

#include <cstring>

#include "platform/com/task_memory.h"
#include "platform/controls/window_handle.h"

namespace quor::controls {

namespace {

LPOLESTR TaskString(const char16_t* text) {
    // The extra unit is the terminating zero: a two-letter caption takes (2 + 1) * 2 = 6 bytes.
    const std::size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

QRect RectOf(const RECT& rect) { return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top); }

}  // namespace

// The guarded pointer is null once a parent window has deleted the page, so nothing is deleted
// twice.
PageObjectBase::~PageObjectBase() { delete page_.data(); }

HRESULT PageObjectBase::SetPageSite(IPropertyPageSite* site) {
    site_ = site;
    return S_OK;
}

HRESULT PageObjectBase::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (!rect) return E_POINTER;
    if (page_) return E_UNEXPECTED;
    QWidget* parent_widget = nullptr;
    if (parent && !(parent_widget = WindowHandle::Find(parent))) return E_INVALIDARG;
    std::unique_ptr<PropertyPage> page = MakePage();
    page->setParent(parent_widget);
    page->setGeometry(RectOf(*rect));
    page->SetObjects(objects_);
    page->OnInitDialog();
    page->UpdateData(false);
    // Connected after the load, so that only later edits reach Changed.
    page->SetChangeHandler([this] { Changed(); });
    dirty_ = false;
    page_ = page.release();
    return S_OK;
}

HRESULT PageObjectBase::Deactivate() {
    // Deleting the page also nulls the guarded pointer, which lets Activate run again; without a
    // page this does nothing.
    delete page_.data();
    return S_OK;
}

HRESULT PageObjectBase::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    const QSize size = DialogUnitsToPixels(0, 0, PageDialog().width, PageDialog().height).size();
    *info = PROPPAGEINFO{sizeof(PROPPAGEINFO), TaskString(PageCaption()), {size.width(), size.height()},
                         nullptr, nullptr, 0};
    return info->pszTitle ? S_OK : E_OUTOFMEMORY;
}

// A change of objects while the page shows reloads it from the new ones.
HRESULT PageObjectBase::SetObjects(ULONG count, IUnknown** objects) {
    if (count && !objects) return E_POINTER;
    // The new list is built aside, so one object without IDispatch leaves the old list and the
    // shown page as they were. A count of 0 empties the list.
    std::vector<CComPtr<IDispatch>> editing;
    for (ULONG i = 0; i < count; ++i) {
        CComPtr<IDispatch> object;
        if (!objects[i] || FAILED(objects[i]->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&object)))) {
            return E_NOINTERFACE;
        }
        editing.push_back(object);
    }
    objects_ = std::move(editing);
    if (page_) {
        page_->SetObjects(objects_);
        page_->UpdateData(false);
    }
    return S_OK;
}

HRESULT PageObjectBase::Show(UINT command) {
    if (!page_) return E_UNEXPECTED;
    page_->setVisible(command != SW_HIDE);
    return S_OK;
}

HRESULT PageObjectBase::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (!page_) return E_UNEXPECTED;
    page_->setGeometry(RectOf(*rect));
    return S_OK;
}

// S_FALSE is a success code too, so a caller must compare with S_OK rather than test for failure.
HRESULT PageObjectBase::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

// A refused entry keeps the page dirty and writes nothing.
HRESULT PageObjectBase::Apply() {
    if (!page_ || !dirty_) return S_OK;
    if (!page_->UpdateData(true)) return E_FAIL;
    dirty_ = false;
    return S_OK;
}

HRESULT PageObjectBase::Help(LPCOLESTR) { return E_NOTIMPL; }

HRESULT PageObjectBase::TranslateAccelerator(MSG* message) { return message ? S_FALSE : E_POINTER; }

void PageObjectBase::Changed() {
    dirty_ = true;
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

}  // namespace quor::controls
