// Ostran, the hardware access service: a Windows service and a local COM
// server in one program (service_host.h tells its command line).
#include <string>

#include "hardware_access/service/service_host.h"

int main(int argc, char** argv) {
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    CServiceHost host;
    return host.WinMain(command_line);
}
