#pragma once
// The stock Font as a font object: a dispatch object whose Name, Size, Bold
// and Italic are the control's font. It stays linked to its control until
// the control goes; afterwards every call answers RPC_E_DISCONNECTED.
#include "platform/com/dispatch.h"
#include "platform/com/object.h"

class QFont;

namespace quor::controls {

class Control;

inline constexpr DISPID DISPID_FONT = -512;

// The font's dispatch interface, members by the stock font's DISPIDs
// (Name 0, Size 2, Bold 3, Italic 4); Size in points as currency.
struct IControlFont : IDispatch {
    static constexpr IID iid = "{BEF6E003-A874-101A-8BBA-00AA00300CAB}"_guid;
    using base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Size(CY* size) = 0;
    virtual HRESULT put_Size(CY size) = 0;
    virtual HRESULT get_Bold(VARIANT_BOOL* bold) = 0;
    virtual HRESULT put_Bold(VARIANT_BOOL bold) = 0;
    virtual HRESULT get_Italic(VARIANT_BOOL* italic) = 0;
    virtual HRESULT put_Italic(VARIANT_BOOL italic) = 0;

protected:
    ~IControlFont() = default;
};

class FontObject : public com::ComObject<FontObject, IControlFont> {
public:
    explicit FontObject(Control* control) : control_(control) {}
    void Detach() { control_ = nullptr; }

    HRESULT get_Name(BSTR* name) override;
    HRESULT put_Name(BSTR name) override;
    HRESULT get_Size(CY* size) override;
    HRESULT put_Size(CY size) override;
    HRESULT get_Bold(VARIANT_BOOL* bold) override;
    HRESULT put_Bold(VARIANT_BOOL bold) override;
    HRESULT get_Italic(VARIANT_BOOL* italic) override;
    HRESULT put_Italic(VARIANT_BOOL italic) override;

private:
    // Changes the control's font with `change`.
    template <class F>
    HRESULT Change(F change);

    Control* control_;
};

// The font that `font` (any object answering the stock font's names through
// its dispatch interface) describes, over `fallback`; false when it answers none.
bool FontOf(IDispatch* font, const QFont& fallback, QFont& result);

}  // namespace quor::controls

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<quor::controls::IControlFont>();
