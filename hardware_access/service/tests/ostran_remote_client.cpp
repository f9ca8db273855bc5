// A client on another machine, as the service's tests play it: over a
// remote-access link to <host:port>, proving the machine's secret, it
// creates "Quor.Ostran.Keldrin", reserves the module of the handle given (in
// hexadecimal) and says "Reserved" or the failure's code. It then waits for
// its standard input to close and ends, and its link with it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hardware_access/service/ostran_lib.h"
#include "platform/com/remote_access.h"
#include "platform/win/machine_root.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ostran_remote_client HOST:PORT MODULE-HANDLE\n");
        return 1;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
    const auto path = quor::win::map_path(quor::com::remote_access_settings().secret_file);
    std::string secret;
    if (!path || FAILED(quor::com::read_secret_file(*path, &secret))) {
        std::printf("No secret\n");
        return 2;
    }
    IKeldrin4* keldrin = nullptr;
    HRESULT hr = quor::com::create_remote_instance(argv[1], secret, CLSID_Keldrin, IKeldrin4::iid,
                                                   reinterpret_cast<void**>(&keldrin));
    if (SUCCEEDED(hr))
        hr = keldrin->ReserveModule(LONG(std::strtoul(argv[2], nullptr, 16)), CindralLib::RES_STS_IN_USE);
    if (SUCCEEDED(hr))
        std::printf("Reserved\n");
    else
        std::printf("Failed 0x%08X\n", static_cast<unsigned>(hr));
    std::fflush(stdout);
    // Held until the test lets go; the process's end closes the link.
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    }
    std::_Exit(SUCCEEDED(hr) ? 0 : 1);
}
