#include "instruments/transport/link/session_command.h"

bool CSessionCommand::ReleaseSession() {
    session_.reset();
    return true;
}
