/*
 * Links a control to its Qt window and carries its stock properties, timers and saved state. Qt
 * events arrive in ControlWindow, which forwards them to the control's virtual handlers while the
 * two are attached. Caption and font setters change the field, repaint and mark the control
 * modified. Font, initial size and timers set before CreateControlWindow wait in the control and
 * are applied there. Loading, saving and resetting all run the derived class's DoPropExchange, and
 * the PropExchange passed in decides the direction.
 */
#include "platform/controls/control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/com/bstr.h"
#include "platform/controls/font_object.h"

namespace quor::controls {

namespace {

constexpr char kGroupStart[] = "quorGroupStart";

}  // namespace

void ControlWindow::paintEvent(QPaintEvent*) {
    // Null once ~Control has detached the window, so an event during the widget's deletion reaches
    // no half-destroyed control.
    if (!control_) return;
    QPainter painter(this);
    control_->OnDraw(painter, rect());
}

void ControlWindow::mousePressEvent(QMouseEvent* event) {
    // Only the left button means anything to a control; the others are swallowed.
    if (control_ && event->button() == Qt::LeftButton) control_->OnLButtonDown(event->position().toPoint());
    // Accepting keeps Qt from passing the press on to the parent widget.
    event->accept();
}

void ControlWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (control_ && event->button() == Qt::LeftButton) control_->OnLButtonUp(event->position().toPoint());
    event->accept();
}

// Qt sends the second press of a double click here, not to mousePressEvent, so the control sees
// down, up, double click, up.
void ControlWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (control_ && event->button() == Qt::LeftButton) control_->OnLButtonDblClk(event->position().toPoint());
    event->accept();
}

// Space acts as a left press and release at the window's centre.
void ControlWindow::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is left out so that holding Space gives one press. In a 100 by 50 window the
    // point is (49, 24).
    if (control_ && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        control_->OnLButtonDown(rect().center());
        return;
    }
    QWidget::keyPressEvent(event);
}

void ControlWindow::keyReleaseEvent(QKeyEvent* event) {
    if (control_ && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        control_->OnLButtonUp(rect().center());
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ControlWindow::timerEvent(QTimerEvent* event) {
    if (control_) control_->TimerFired(event->timerId());
}

void ControlWindow::changeEvent(QEvent* event) {
    // Qt also sends this when a parent's state changes, so OnEnable reports the effective state,
    // not just calls to EnableControlWindow.
    if (control_ && event->type() == QEvent::EnabledChange) {
        update();
        control_->OnEnable(isEnabled());
    }
    QWidget::changeEvent(event);
}

Control::~Control() {
    // Other holders may keep the font object alive after the control, so its back pointer must be
    // cleared.
    if (font_object_) font_object_->Detach();
    // Null if a parent widget has already deleted the window, which prevents a second delete.
    if (window_) {
        window_->detach();
        delete window_.data();
    }
}

QWidget* Control::CreateControlWindow(QWidget* parent) {
    if (window_) return window_.data();
    window_ = new ControlWindow(*this, parent);
    window_->resize(initial_size_);
    window_->setFocusPolicy(Qt::StrongFocus);
    window_->setFont(font_);
    // Until now each entry held a period: SetTimer(1, 250) stored 250, which is started here and
    // replaced by Qt's id. OnCreate must come after this loop, or a timer it starts would have its
    // id taken for a period.
    for (auto& [id, qt_id] : timers_) qt_id = window_->startTimer(qt_id);
    OnCreate();
    return window_.data();
}

Control* Control::FromWindow(QWidget* window) {
    // The cast gives null for a null pointer or a foreign widget, so callers may pass any widget.
    auto* own = dynamic_cast<ControlWindow*>(window);
    return own ? own->control() : nullptr;
}

void Control::SetControlSize(QSize size) {
    if (window_) window_->resize(size);
}

bool Control::EnableControlWindow(bool enable) {
    QWidget* window = window_.data();
    if (!AmbientUserMode() || !window) return false;
    // The focus moves while the window is still enabled and hasFocus can still tell that it was
    // there.
    if (!enable && window->hasFocus() && window->parentWidget()) window->parentWidget()->setFocus();
    const bool was_disabled = !window->isEnabled();
    // A change of state comes back through ControlWindow::changeEvent, which calls OnEnable.
    window->setEnabled(enable);
    return was_disabled;
}

void Control::InvalidateControl() {
    if (window_) window_->update();
}

HRESULT Control::Answer(bool answer, VARIANT_BOOL* result) {
    if (!result) return E_POINTER;
    *result = answer ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT Control::GetCaptionText(BSTR* value) const {
    if (!value) return E_POINTER;
    *value = SysAllocStringLen(caption_.data(), static_cast<UINT>(caption_.size()));
    return S_OK;
}

HRESULT Control::PutCaptionText(BSTR value) {
    SetCaption(std::u16string(com::bstr_view(value)));
    return S_OK;
}

void Control::SetCaption(const std::u16string& caption) {
    caption_ = caption;
    InvalidateControl();
    SetModifiedFlag(true);
}

HRESULT Control::GetFontObject(IDispatch** font) {
    if (!font) return E_POINTER;
    *font = nullptr;
    // Made on first request and kept, so later callers share one object; QueryInterface gives each
    // caller its own reference.
    if (!font_object_) {
        const HRESULT made = FontObject::CreateInstance(&font_object_.p, this);
        if (FAILED(made)) return made;
    }
    return font_object_->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(font));
}

HRESULT Control::PutFontObject(IDispatch* font) {
    QFont taken;
    // The current font is the fallback, so properties the object doesn't answer stay as they are.
    if (!FontOf(font, font_, taken)) return E_INVALIDARG;
    SetFont(taken);
    return S_OK;
}

void Control::SetFont(const QFont& font) {
    font_ = font;
    if (window_) window_->setFont(font);
    InvalidateControl();
    SetModifiedFlag(true);
}

// Before the window exists a timer waits for it; the map then holds its
// period in place of the window's timer id.
void Control::SetTimer(int id, int milliseconds) {
    // Stops a timer already running under this id; otherwise its Qt id would be overwritten and it
    // could no longer be killed.
    KillTimer(id);
    timers_[id] = window_ ? window_->startTimer(milliseconds) : milliseconds;
}

void Control::KillTimer(int id) {
    const auto timer = timers_.find(id);
    if (timer == timers_.end()) return;
    if (window_) window_->killTimer(timer->second);
    timers_.erase(timer);
}

void Control::TimerFired(int qt_id) {
    for (const auto& [id, running] : timers_) {
        if (running == qt_id) {
            OnTimer(id);
            // Return at once: OnTimer may call SetTimer or KillTimer, which change the map being
            // walked.
            return;
        }
    }
}

// A window on which the flag was never set has no such property, which reads as false.
bool Control::GroupStart(const QWidget* window) { return window && window->property(kGroupStart).toBool(); }

void Control::SetGroupStart(QWidget* window, bool start) { window->setProperty(kGroupStart, start); }

bool Control::ExchangeStock(PropExchange& exchange) {
    std::u16string family = font_.family().toStdU16String();
    LONG points = font_.pointSize();
    bool bold = font_.bold();
    bool italic = font_.italic();
    // One chain serves every mode, so the order is the same in each. The font goes through locals,
    // so a failure part way leaves font_ untouched.
    if (!exchange.String(u"Caption", caption_, u"") || !exchange.String(u"FontName", family, u"DejaVu Sans") ||
        !exchange.Long(u"FontSize", points, 8) || !exchange.Bool(u"FontBold", bold, false) ||
        !exchange.Bool(u"FontItalic", italic, false)) {
        return false;
    }
    if (exchange.Mode() != ExchangeMode::kSave) {
        // A size outside 1 to 999 becomes 8: both 0 and 1000 give 8, while 12 stays 12.
        QFont font(QString::fromStdU16String(family), points > 0 && points < 1000 ? points : 8);
        font.setBold(bold);
        font.setItalic(italic);
        font_ = font;
        if (window_) window_->setFont(font_);
    }
    return true;
}

HRESULT Control::ResetState() {
    PropExchange reset(ExchangeMode::kReset);
    // Using the same exchange as load and save means a property listed there needs no reset code
    // of its own.
    DoPropExchange(reset);
    OnResetState();
    OnStateChanged();
    InvalidateControl();
    return S_OK;
}

// A failed load leaves the reset state.
HRESULT Control::Loaded(PropExchange& load) {
    // Either sign of failure counts. When the exchange returns false but recorded no failure code,
    // the caller gets E_FAIL.
    if (!DoPropExchange(load) || FAILED(load.Result())) {
        const HRESULT failure = FAILED(load.Result()) ? load.Result() : E_FAIL;
        ResetState();
        return failure;
    }
    OnStateChanged();
    InvalidateControl();
    // Cleared last, because setters called from OnStateChanged would mark the control modified
    // again.
    SetModifiedFlag(false);
    return S_OK;
}

HRESULT Control::LoadFromStream(IStream* stream) {
    if (!stream) return E_POINTER;
    std::vector<BYTE> data;
    BYTE buffer[4096];
    for (;;) {
        ULONG read = 0;
        const HRESULT result = stream->Read(buffer, sizeof buffer, &read);
        if (FAILED(result)) return result;
        data.insert(data.end(), buffer, buffer + read);
        // A short read ends the stream: 10000 bytes arrive as 4096, 4096 and 1808. Exactly 4096
        // bytes take a second read that returns none.
        if (read < sizeof buffer) break;
    }
    PropExchange load(std::move(data));
    return Loaded(load);
}

HRESULT Control::LoadFromBag(IPropertyBag* bag) {
    if (!bag) return E_POINTER;
    PropExchange load(ExchangeMode::kLoad, bag);
    return Loaded(load);
}

HRESULT Control::SaveToBag(IPropertyBag* bag, BOOL clear_dirty) {
    if (!bag) return E_POINTER;
    PropExchange save(ExchangeMode::kSave, bag);
    DoPropExchange(save);
    // Without clear_dirty the control stays modified, as when a copy is saved.
    if (clear_dirty) SetModifiedFlag(false);
    return S_OK;
}

std::size_t Control::SavedSize() {
    // Runs a whole save into memory just to count its bytes, so it costs as much as the exchange
    // itself.
    PropExchange save(ExchangeMode::kSave);
    DoPropExchange(save);
    return save.Data().size();
}

HRESULT Control::SaveToStream(IStream* stream, BOOL clear_dirty) {
    if (!stream) return E_POINTER;
    PropExchange save(ExchangeMode::kSave);
    DoPropExchange(save);
    ULONG written = 0;
    const auto& data = save.Data();
    const HRESULT result = stream->Write(data.data(), static_cast<ULONG>(data.size()), &written);
    // Returning here keeps the modified flag set after a failed write.
    if (FAILED(result)) return result;
    if (clear_dirty) SetModifiedFlag(false);
    return S_OK;
}

}  // namespace quor::controls
