#pragma once
// The persistence and property-page list every control object answers: a
// mixin for ComObject's list (as ConnectionPoints is), serving the stream
// and the bag through the control's one property exchange.
//
// `Self` derives from Control and names `clsid` and `property_pages` (an
// array of the CLSIDs its pages are offered in).
#include "platform/com/object.h"
#include "platform/controls/control.h"
#include "platform/controls/property_bag.h"

namespace quor::controls {

template <class Self>
class ControlPersistence : public IPersistStreamInit, public IPersistPropertyBag, public ISpecifyPropertyPages {
public:
    using com_interfaces = com::interfaces<IPersistStreamInit, IPersistPropertyBag, ISpecifyPropertyPages>;

    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = Self::clsid;
        return S_OK;
    }
    HRESULT IsDirty() override { return Own().IsModified() ? S_OK : S_FALSE; }
    HRESULT InitNew() override { return Own().ResetState(); }
    HRESULT Load(IStream* stream) override { return Own().LoadFromStream(stream); }
    HRESULT Save(IStream* stream, BOOL clear_dirty) override { return Own().SaveToStream(stream, clear_dirty); }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        size->QuadPart = Own().SavedSize();
        return S_OK;
    }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override { return Own().LoadFromBag(bag); }
    HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) override { return Own().SaveToBag(bag, clear_dirty); }
    HRESULT GetPages(CAUUID* pages) override { return AnswerPages(Self::property_pages, pages); }

private:
    Control& Own() { return static_cast<Self&>(*this); }
};

}  // namespace quor::controls
