/*
 * Each handle takes its number from the application's counter when constructed and stores it as a
 * property on the widget, which Find later searches for among all widgets.
 */
#include "platform/controls/window_handle.h"

#include <cstdint>

#include <QApplication>

namespace quor::controls {

namespace {

constexpr char kHandleProperty[] = "quorWindowHandle";
constexpr char kCounterProperty[] = "quorNextWindowHandle";
constexpr DWORD kFirstHandle = 0x20000;

// Called on the user-interface thread only, as every window is.
DWORD NextNumber() {
    // An unset counter reads as 0, so the first call returns 0x20000 and stores 0x20001.
    const DWORD number = std::max<DWORD>(qApp->property(kCounterProperty).toUInt(), kFirstHandle);
    qApp->setProperty(kCounterProperty, number + 1);
    return number;
}

}  // namespace

WindowHandle::WindowHandle(QWidget& widget) : widget_(&widget), number_(NextNumber()) {
    widget.setProperty(kHandleProperty, number_);
}

WindowHandle::~WindowHandle() {
    // The QPointer turns null if the widget is destroyed first.
    if (widget_) widget_->setProperty(kHandleProperty, QVariant());
}

HWND WindowHandle::Handle() const { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(number_)); }

QWidget* WindowHandle::Find(HWND handle) {
    const auto number = reinterpret_cast<std::uintptr_t>(handle);
    // Null and other numbers NextNumber cannot return are rejected without scanning the widgets.
    if (number < kFirstHandle || number > UINT32_MAX) return nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
        const QVariant value = widget->property(kHandleProperty);
        if (value.isValid() && value.toUInt() == number) return widget;
    }
    return nullptr;
}

}  // namespace quor::controls
