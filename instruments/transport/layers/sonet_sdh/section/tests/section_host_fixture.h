#pragma once
// A section host built, owned and joined as the test tree does, for a line
// of the given Mapping and Standard.
#include <sstream>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"

template <class Host>
class SectionHostTest : public ControllerTest {
protected:
    SectionHostTest() {
        application.manager.SetAnswerWait(0);  // nothing answers the recording platform
        host.SetMainApp(&application);
        host.CreateDbObjects();
        host.CreateControllers();
        host.GetAppParam()->RegisterOwner(&owner);
        host.GetAppParam()->SetReserved(true);
        for (DbObject* record : host.GetInjectionObjects()) record->RegisterOwner(&owner);
    }
    ~SectionHostTest() override {
        host.DestroyControllers();
        host.DestroyDbObjects();
    }
    // The messages of the mount alone are left to take.
    void JoinAndMount(std::uint8_t mapping, std::uint8_t standard) {
        host.GetAppParam()->SetMapping(mapping);
        host.GetAppParam()->SetStandard(standard);
        host.JoinTestStructure(&handler);
        application.platform.Take();
        host.Mount("/Test/Stm16/", 0);
    }

    Host host;
};

// Each message as the module takes it: its operation byte and the key
// it names, the owner's separator shown as "/".
inline std::vector<std::string> ModuleKeys(const std::vector<std::string>& messages) {
    std::vector<std::string> keys;
    for (const std::string& message : messages) {
        std::istringstream bytes(message);
        std::string operation, byte, key;
        bytes >> operation;
        while (bytes >> byte && byte != "00") {
            const char c = static_cast<char>(std::stoi(byte, nullptr, 16));
            key += c == '\xA7' ? '/' : c == '\xB6' ? '#' : c;
        }
        keys.push_back(operation + " " + key);
    }
    return keys;
}
