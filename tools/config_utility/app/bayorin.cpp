// Bayorin: the configuration utility's program.
#include <QApplication>
#include <QGuiApplication>
#include <cstdio>

#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "platform/win/damaged_files.h"
#include "platform/win/program_help.h"
#include "tools/config_utility/mod_main.h"

namespace {

constexpr quor::win::ProgramHelp kHelp{
    "usage: Bayorin [/RUNAPPID:<n>]",
    "The configuration utility: edits the communication settings of the running executive\n"
    "(communication type, platform start-up, GPIB and RS-232) and saves them on Apply.\n"
    "/RUNAPPID:<n> hands the platform's application stub the identifier n. One instance\n"
    "runs at a time. Example: QT_QPA_PLATFORM=offscreen Bayorin /RUNAPPID:12\n",
};

}  // namespace

int main(int argc, char** argv) {
    using namespace quor::config_utility;
    // Answered before Qt starts, so that it needs no display.
    quor::win::answer_help(argc, argv, kHelp);
    // Its own arguments are "/KEY:value" and never stop it; an option
    // ("-x", "--name") is no argument of this program.
    for (int i = 1; i < argc; ++i) {
        if (quor::win::is_option(argv[i])) return quor::win::usage_error(kHelp);
    }
    // A second instance ends at once, touching nothing; one line on standard
    // error (no message box) says why, since no window will come.
    const auto lock = InstanceLock::Take();
    if (!lock) {
        std::fprintf(stderr,
                     "Bayorin: the configuration utility runs already in this machine root (QUOR_ROOT); this one "
                     "ends. Use the window that is open, or close it first.\n");
        return 0;
    }
    quor::win::report_damage_on_standard_error(kProgramName);
    QApplication application(argc, argv);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The executive another process serves is found in the shared table.
    quor::com::share_running_object_table();
    frmMain::setInteractive(QGuiApplication::platformName() != "offscreen");
    int code = 0;
    {
        std::unique_ptr<frmMain> window = Main(JoinedCommandLine(argc, argv));
        code = application.exec();
    }
    CoUninitialize();
    return code;
}
