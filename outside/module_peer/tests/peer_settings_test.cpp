// quor-module-peer --config refuses a file that is no peer configuration,
// naming what is missing, before it takes its address; the shipped file
// serves.
#include "outside/module_peer/peer_settings.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own and runs the real program on files written there,
// so that its exit status and its message are both checked.
class PeerSettingsTest : public ::testing::Test {
protected:
    PeerSettingsTest() {
        std::string pattern = (fs::temp_directory_path() / "quor-peer-settings-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, hence the writable string; the folder is taken
        // over only when it was made.
        if (::mkdtemp(pattern.data())) folder_ = pattern;
    }
    ~PeerSettingsTest() override {
        // With an error code remove_all reports a failed removal there and not by throwing, which
        // a destructor must not do.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Write(const std::string& text) {
        // The counter gives each text its own file, config-0.xml, config-1.xml and so on, so a
        // message naming the file belongs to that case.
        const fs::path file = folder_ / ("config-" + std::to_string(files_++) + ".xml");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the program reads it.
        std::ofstream(file) << text;
        return file.string();
    }
    // The program's exit status and what it wrote on standard error.
    std::pair<int, std::string> Run(const std::string& config) {
        const fs::path said = folder_ / "stderr.txt";
        const std::string command = std::string("'") + QUOR_MODULE_PEER + "' --address 127.0.0.1 --config '" + config +
                                    "' </dev/null >/dev/null 2>'" + said.string() + "'";
        // Blocks until the program ends. A configuration it accepts would keep it running until a
        // signal, so this helper suits refused files.
        const int status = std::system(command.c_str());
        std::ostringstream text;
        text << std::ifstream(said).rdbuf();
        // The exit status is meaningful only after a normal exit; otherwise -1 stands in, which no
        // case expects.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }

    fs::path folder_;
    int files_ = 0;
};

}  // namespace

TEST_F(PeerSettingsTest, AFileThatIsNoPeerConfigurationIsRefusedNamingWhatIsMissing) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"<x/>", "is not a module peer configuration: it has no <ModulePeer> element"},
        {"<Chassis><Slot Number=\"1\"/></Chassis>", "has no <ModulePeer> element"},
        {"<ModulePeer/>", "<ModulePeer> has no <LoginWord>, <SessionId>, <Inventory>"},
        {"<ModulePeer><LoginWord>Borel</LoginWord><Inventory>00</Inventory></ModulePeer>",
         "<ModulePeer> has no <SessionId>"},
        {"<ModulePeer><LoginWord/><SessionId>0</SessionId><Inventory/></ModulePeer>", "<LoginWord> is empty"},
        {"<ModulePeer><LoginWord>B</LoginWord><SessionId>12</SessionId><Inventory/></ModulePeer>",
         "<SessionId> \"12\" is not a session id from 0 to 9"},
        {"<ModulePeer><LoginWord>B</LoginWord><SessionId>1</SessionId><Inventory>0G 1</Inventory></ModulePeer>",
         "<Inventory> is not bytes in hexadecimal"},
        {"<ModulePeer><LoginWord>", "did not load"},
    };
    // The expected texts are searched for as parts of the message, so wording around them may
    // change. The status 1 and the file's path have to be there in each case.
    for (const auto& c : cases) {
        const std::string file = Write(c.text);
        const auto [status, said] = Run(file);
        EXPECT_EQ(status, 1) << c.text;
        EXPECT_NE(said.find("quor-module-peer: " + file), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

TEST_F(PeerSettingsTest, TheShippedFileIsAPeerConfiguration) {
    // Read by the function itself, since the program would start serving with this file and not
    // return.
    const ModulePeerSettings settings = ReadModulePeerSettings(QUOR_PEER_CONFIG);
    EXPECT_EQ(settings.loginWord, "Borel");
    EXPECT_EQ(settings.sessionId, 0);
    EXPECT_GT(settings.inventory.size(), 100u);
}
