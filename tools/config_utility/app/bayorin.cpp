// Bayorin: the configuration utility's program.
#include <QApplication>
#include <QGuiApplication>

#include "platform/com/activation.h"
#include "platform/win/damaged_files.h"
#include "tools/config_utility/mod_main.h"

int main(int argc, char** argv) {
    using namespace quor::config_utility;
    // A second instance ends at once, silently, touching nothing.
    const auto lock = InstanceLock::Take();
    if (!lock) return 0;
    quor::win::report_damage_on_standard_error(kProgramName);
    QApplication application(argc, argv);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    frmMain::setInteractive(QGuiApplication::platformName() != "offscreen");
    int code = 0;
    {
        std::unique_ptr<frmMain> window = Main(JoinedCommandLine(argc, argv));
        code = application.exec();
    }
    CoUninitialize();
    return code;
}
