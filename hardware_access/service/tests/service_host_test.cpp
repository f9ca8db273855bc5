// The command line of Ostran: a keyword counts only as the whole rest of
// the line after a '-' or '/', without regard to case; the first match wins.
#include "hardware_access/service/service_host.h"

#include <gtest/gtest.h>

#include "hardware_access/service/ostran_lib.h"
#include "hardware_access/service/ostran_type_library.h"

namespace {

using Command = CServiceHost::Command;

TEST(ServiceHostCommandLine, AKeywordMustEndTheLine) {
    // Each '-' or '/' is tried in turn. In "-Service/RegServer" the rest after '-' is
    // "Service/RegServer", which is no keyword, and the rest after '/' is "RegServer", which is.
    // "-Embedding", which COM adds when it starts a local server, is no keyword and means a plain
    // run.
    const struct {
        const char* line;
        Command command;
    } cases[] = {
        {"-regserver", Command::reg_server},
        {"/RegServer", Command::reg_server},
        {"-Service", Command::service},
        {"/UnregServer", Command::unreg_server},
        {"-RegServer extra", Command::run},
        {"-Embedding", Command::run},
        {"", Command::run},
        {"words -x /SERVICE", Command::service},
        {"--Service", Command::service},  // the second '-' starts the keyword
        {"-Service/RegServer", Command::reg_server},
        {"-Servic", Command::run},
        {"-Services", Command::run},
    };
    // The line is added to the message, so a failure names its case.
    for (const auto& c : cases) EXPECT_EQ(CServiceHost::ParseCommandLine(c.line), c.command) << c.line;
}

// The type library carries every type of the service, in its order.
TEST(ServiceHostTypeLibrary, ListsEveryTypeInOrder) {
    EXPECT_EQ(kOstranLib.name, "OstranLib");
    // Fatal when it fails, because the next line reads the first element.
    ASSERT_EQ(kOstranLib.enumerations.size(), 1u);
    EXPECT_EQ(kOstranLib.enumerations[0].name, "ELoadConfigResult");
    std::vector<std::string> interfaces;
    for (const auto& i : kOstranLib.interfaces) interfaces.push_back(i.name);
    // Compared as whole lists, so a missing, added or moved interface fails the test.
    EXPECT_EQ(interfaces, (std::vector<std::string>{
                              "IKeldrinDispatch", "IKeldrin", "IKeldrin2", "IKeldrin3", "IKeldrin4", "IConfigSync",
                              "IConfigTrigger", "IHaTrigger", "IHaWatch", "IModuleReservation", "IReserveEnergy",
                              "IReserveVPower", "IModuleReserveEnergy", "IModuleEnergy", "IPowerManagement",
                              "ILaserLed", "IPlatformLed", "_IKeldrinEvents", "_IKeldrinSpyEvents"}));
    std::vector<std::string> coclasses;
    for (const auto& c : kOstranLib.coclasses) coclasses.push_back(c.name);
    EXPECT_EQ(coclasses, (std::vector<std::string>{"Keldrin", "ModuleReservation", "ModuleReserveEnergy"}));
    const auto* keldrin = kOstranLib.find_coclass("Keldrin");
    // The pointers are checked fatally before they are followed.
    ASSERT_NE(keldrin, nullptr);
    ASSERT_NE(keldrin->default_interface(), nullptr);
    EXPECT_EQ(keldrin->default_interface()->iid, IKeldrinDispatch::iid);
    // With true the lookup gives the default event interface instead of the one the class
    // implements.
    ASSERT_NE(keldrin->default_interface(true), nullptr);
    EXPECT_EQ(keldrin->default_interface(true)->iid, _IKeldrinEvents::iid);
}

}  // namespace
