#pragma once
// A window handle for a Qt widget that a container hands to a control's
// page: a generated 32-bit number, never the widget's address, valid while
// the handle and the widget live. The number is kept on the widget and
// drawn from a counter on the application, so that every module of the
// process (each with its own copy of this code) reads the same handles.
#include <QPointer>
#include <QWidget>

#include "platform/win/wintypes.h"

namespace quor::controls {

class WindowHandle {
public:
    explicit WindowHandle(QWidget& widget);
    ~WindowHandle();
    WindowHandle(const WindowHandle&) = delete;
    WindowHandle& operator=(const WindowHandle&) = delete;

    HWND Handle() const;
    // The widget of a live handle, or null.
    static QWidget* Find(HWND handle);

private:
    QPointer<QWidget> widget_;
    DWORD number_;
};

}  // namespace quor::controls
