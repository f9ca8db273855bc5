#pragma once
// Control: what every control of the framework has besides its own
// interfaces: its window (a Qt widget that hands its events to the
// control), the stock Caption and Font, repainting, the modified flag, the
// container's user mode, window timers, the window-group rule and the
// persistence through one property exchange.
//
// The control owns its window; a parent that deletes the window first
// leaves the control without one.
#include <map>
#include <string>

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"
#include "platform/controls/font_object.h"
#include "platform/controls/prop_exchange.h"

struct IPropertyBag;

class QPainter;

namespace quor::controls {

class Control;

// The control's window.
class ControlWindow : public QWidget {
public:
    ControlWindow(Control& control, QWidget* parent) : QWidget(parent), control_(&control) {}
    Control* control() const { return control_; }
    void detach() { control_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Control* control_;
};

class Control {
public:
    Control() = default;
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The size the window is made at, and the window's size when there is one.
    void SetInitialSize(QSize size) { initial_size_ = size; }
    void SetControlSize(QSize size);
    // The window, made once, a child of `parent` (may be null).
    QWidget* CreateControlWindow(QWidget* parent);
    QWidget* Window() const { return window_.data(); }
    static Control* FromWindow(QWidget* window);

    void InvalidateControl();
    // Enables or disables the window in user mode, moving the focus off a
    // window being disabled; true when the window was disabled before, false
    // in design mode or without a window.
    bool EnableControlWindow(bool enable);
    void SetModifiedFlag(bool modified) { modified_ = modified; }
    bool IsModified() const { return modified_; }
    bool AmbientUserMode() const { return user_mode_; }
    void SetAmbientUserMode(bool user_mode) { user_mode_ = user_mode; }

    const std::u16string& Caption() const { return caption_; }
    void SetCaption(const std::u16string& caption);
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& font);
    // The stock Font as a font object linked to this control, and a font
    // taken from any object that answers the stock font's names.
    HRESULT GetFontObject(IDispatch** font);
    HRESULT PutFontObject(IDispatch* font);

    // Window timers by the control's own ids.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool HasTimer(int id) const { return timers_.contains(id); }

    // The group-start flag of a window (a group runs to the next such window).
    static bool GroupStart(const QWidget* window);
    static void SetGroupStart(QWidget* window, bool start);

    // Persistence: load fails with the exchange's failure and leaves the
    // reset state.
    HRESULT LoadFromStream(IStream* stream);
    HRESULT SaveToStream(IStream* stream, BOOL clear_dirty);
    // The bytes a stream save writes now.
    std::size_t SavedSize();
    HRESULT ResetState();
    HRESULT LoadFromBag(IPropertyBag* bag);
    HRESULT SaveToBag(IPropertyBag* bag, BOOL clear_dirty);

    // Window events, as the control's window reports them.
    virtual void OnCreate() {}
    virtual void OnDraw(QPainter& /*painter*/, const QRect& /*bounds*/) {}
    virtual void OnLButtonDown(const QPoint& /*point*/) {}
    virtual void OnLButtonUp(const QPoint& /*point*/) {}
    virtual void OnLButtonDblClk(const QPoint& /*point*/) {}
    virtual void OnTimer(int /*id*/) {}
    virtual void OnEnable(bool /*enabled*/) {}

protected:
    // The common steps of a control's properties: a get answers the field,
    // a put stores the value, repaints and marks the control modified.
    template <class F, class V>
    static HRESULT Get(const F& field, V* value) {
        if (!value) return E_POINTER;
        *value = field;
        return S_OK;
    }
    static HRESULT Answer(bool answer, VARIANT_BOOL* result);
    static HRESULT GetBool(bool field, VARIANT_BOOL* value) { return Answer(field, value); }
    template <class F, class V>
    HRESULT Put(F& field, V value) {
        field = value;
        InvalidateControl();
        SetModifiedFlag(true);
        return S_OK;
    }
    HRESULT GetCaptionText(BSTR* value) const;
    HRESULT PutCaptionText(BSTR value);

    // The control's exchange: the version record, ExchangeStock, its own
    // properties; false when a load fails.
    virtual bool DoPropExchange(PropExchange& exchange) = 0;
    // After a reset or a load.
    virtual void OnStateChanged() {}
    // After the exchange's reset, before OnStateChanged.
    virtual void OnResetState() {}
    bool ExchangeStock(PropExchange& exchange);

private:
    friend class ControlWindow;
    void TimerFired(int qt_id);
    HRESULT Loaded(PropExchange& load);

    QPointer<ControlWindow> window_;
    std::u16string caption_;
    QFont font_{"DejaVu Sans", 8};
    CComPtr<FontObject> font_object_;
    QSize initial_size_{100, 50};
    bool modified_ = false;
    bool user_mode_ = true;
    std::map<int, int> timers_;  // own id -> the window's timer
};

}  // namespace quor::controls
