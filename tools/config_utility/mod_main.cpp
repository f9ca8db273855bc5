/*
 * Guards against a second running instance with a file lock, joins the program's arguments into
 * one text, and brings the main window up under a wait cursor.
 */
#include "tools/config_utility/mod_main.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>

#include "platform/win/machine_root.h"
#include "tools/config_utility/command_line.h"

namespace quor::config_utility {

std::unique_ptr<InstanceLock> InstanceLock::Take() {
    const std::string path = (win::run_folder() / "Bayorin.lock").string();
    // Close-on-exec keeps a started child process from inheriting the descriptor, which would hold
    // the lock after this instance ends.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A file that cannot be opened gives the same null as a held lock.
    if (descriptor < 0) return nullptr;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(descriptor));
}

// Closing the descriptor drops the lock; the file itself stays.
InstanceLock::~InstanceLock() { ::close(descriptor_); }

std::string JoinedCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

std::unique_ptr<frmMain> Main(const std::string& command_line) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const LONG app_id = ParseCommandLine(command_line, 0);
    auto window = std::make_unique<frmMain>(app_id);
    QApplication::processEvents();
    window->UpdateAfterFormLoad();
    window->show();
    QApplication::restoreOverrideCursor();
    return window;
}

}  // namespace quor::config_utility
