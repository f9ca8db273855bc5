// A client of the service that holds power: it reserves rail currents and
// a power figure under module identifier 0x1234 and opens the energy account
// of module 0.0.1.3 with currents reserved on it, says "Held", and keeps
// all of it until its standard input ends; then it exits without giving
// anything back. Exits 1 when the service refuses.
#include <cstdio>
#include <iostream>
#include <string>

#include "hardware_access/service/ostran_energy.h"
#include "platform/com/activation.h"

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    CComPtr<IReserveEnergy> energy;
    CComPtr<IReserveVPower> vpower;
    CComPtr<IModuleEnergy> accounts;
    CComPtr<IModuleReserveEnergy> account;
    const bool held =
        SUCCEEDED(CoCreateInstance(CLSID_Keldrin, nullptr, CLSCTX_LOCAL_SERVER, IReserveEnergy::iid,
                                   reinterpret_cast<void**>(&energy))) &&
        SUCCEEDED(energy->ReservePower(0x1234, 100, 200, 30, 4)) &&
        SUCCEEDED(energy->QueryInterface(IReserveVPower::iid, reinterpret_cast<void**>(&vpower))) &&
        SUCCEEDED(vpower->ReserveVPower(0x1234, 2500)) &&
        SUCCEEDED(energy->QueryInterface(IModuleEnergy::iid, reinterpret_cast<void**>(&accounts))) &&
        SUCCEEDED(accounts->CreateModuleReserveEnergy(0, 0, 1, 3, 1, &account)) &&
        SUCCEEDED(account->ReservePower(10, 20, 0, 0));
    std::cout << (held ? "Held" : "Refused") << std::endl;
    if (!held) return 1;
    for (std::string line; std::getline(std::cin, line);) {
    }
    // Gone without a word: the service gives back what is left.
    std::_Exit(0);
}
