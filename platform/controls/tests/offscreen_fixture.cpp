#include "platform/controls/tests/offscreen.h"

#include <QApplication>
#include <QFont>

namespace quor::controls::testing {

QApplication& OffscreenApplication() {
    static int argc = 1;
    static char name[] = "quor-gui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        QApplication::setFont(QFont("DejaVu Sans", 8));
        return made;
    }();
    return *application;
}

}  // namespace quor::controls::testing

// The system's font and display libraries keep caches for the life of the
// process; the leak checker is told to overlook them, and only them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libxcb\nleak:libX11.so\nleak:libEGL\nleak:libGLX\n";
}
