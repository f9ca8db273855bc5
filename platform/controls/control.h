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

#include "platform/com/stream.h"
#include "platform/controls/prop_exchange.h"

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

    // The window, made once, a child of `parent` (may be null).
    QWidget* CreateControlWindow(QWidget* parent);
    QWidget* Window() const { return window_.data(); }
    static Control* FromWindow(QWidget* window);

    void InvalidateControl();
    void SetModifiedFlag(bool modified) { modified_ = modified; }
    bool IsModified() const { return modified_; }
    bool AmbientUserMode() const { return user_mode_; }
    void SetAmbientUserMode(bool user_mode) { user_mode_ = user_mode; }

    const std::u16string& Caption() const { return caption_; }
    void SetCaption(const std::u16string& caption);
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& font);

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
    HRESULT ResetState();

    // Window events, as the control's window reports them.
    virtual void OnCreate() {}
    virtual void OnDraw(QPainter& /*painter*/, const QRect& /*bounds*/) {}
    virtual void OnLButtonDown(const QPoint& /*point*/) {}
    virtual void OnLButtonUp(const QPoint& /*point*/) {}
    virtual void OnLButtonDblClk(const QPoint& /*point*/) {}
    virtual void OnTimer(int /*id*/) {}
    virtual void OnEnable(bool /*enabled*/) {}

protected:
    // The control's exchange: the version record, ExchangeStock, its own
    // properties; false when a load fails.
    virtual bool DoPropExchange(PropExchange& exchange) = 0;
    // After a reset or a load.
    virtual void OnStateChanged() {}
    bool ExchangeStock(PropExchange& exchange);

private:
    friend class ControlWindow;
    void TimerFired(int qt_id);

    QPointer<ControlWindow> window_;
    std::u16string caption_;
    QFont font_{"DejaVu Sans", 8};
    bool modified_ = false;
    bool user_mode_ = true;
    std::map<int, int> timers_;  // own id -> the window's timer
};

}  // namespace quor::controls
