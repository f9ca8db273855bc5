// The settings file: defaults, Load and Save of real files in the machine
// root, through an object activated from the registered server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/win/damaged_files.h"
#include "platform/win/tests/file_size_limit.h"
#include "remote/settings/tests/lindrel_root.h"
#include "remote/settings/tests/settings_values.h"

using namespace LINDRELLib;
using namespace quor::lindrel::testing;

namespace {

// Adds to the root fixture the step that most tests here begin with: bytes go to the settings
// path, and a new object loads them.
class LindrelSettingsFile : public LindrelRoot {
protected:
    // Loads `content` (the settings file's bytes) into a new object.
    HRESULT load_text(const std::string& content, CComPtr<IKvSubsystemConfig>& object) {
        // The file has to be in place before Load runs. The caller's pointer is replaced, so a
        // second call in one test starts from a new object and drops what the former one held in
        // memory, its unsaved changes included.
        write_file(settings_file(), content);
        object = create_settings();
        // A failed activation comes back as E_FAIL instead of a call through a null pointer.
        return object ? object->Load() : E_FAIL;
    }
};

// The default file on one line, as an operator may write it: the reader
// takes both forms.
std::string flat_default_file() {
    // Tests replace and cut literal pieces of this text, which is simpler when no line break or
    // indentation stands between two elements.
    std::string text;
    for (std::size_t i = 0; kDefaultFile[i]; ++i) {
        // A line break goes together with the spaces that indent the next line, so a break, two
        // spaces and <Comm> become <Comm>. The inner loop stops on the last space and the outer
        // step moves past it. Spaces that don't follow a line break stay.
        if (kDefaultFile[i] == '\n') {
            while (kDefaultFile[i + 1] == ' ') ++i;
            continue;
        }
        text += kDefaultFile[i];
    }
    return text;
}

// The element of one group with the restored defaults.
std::string group_of(const std::string& name) {
    // The name must be that of a group in the default file, since neither search is checked. The
    // closing tag is the name plus three characters, so for Comm the end lies 7 characters after
    // the place where </Comm> begins, and the piece includes both tags.
    const std::string text = flat_default_file();
    const auto begin = text.find("<" + name + ">");
    const auto end = text.find("</" + name + ">") + name.size() + 3;
    return text.substr(begin, end - begin);
}

// The default file with one literal replacement.
std::string default_file_with(const std::string& from, const std::string& to) {
    // The text to replace is looked for in the flat form, so it must be written without line
    // breaks or indentation. The first match is replaced and later ones stay.
    std::string text = flat_default_file();
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A text that isn't found has already failed the test by name. The file is then returned
    // unchanged, because replace at npos would throw and hide that message.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(LindrelSettingsFile, NewRestoredAndMissingFileValues) {
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    ASSERT_TRUE(object);
    // The values of a new object have their own expectation, apart from the restored defaults:
    // construction and restore are two separate states.
    EXPECT_EQ(read_settings(object), constructed_settings());

    EXPECT_EQ(object->RestoreAllDefaults(), S_OK);
    EXPECT_EQ(read_settings(object), restored_settings());
    EXPECT_FALSE(fs::exists(settings_file())) << "a restore writes nothing";

    // A second object is needed here. The first one already holds the restored defaults and would
    // pass even if Load did nothing.
    const CComPtr<IKvSubsystemConfig> loaded = create_settings();
    EXPECT_EQ(loaded->Load(), S_OK) << "a missing file is no failure";
    EXPECT_EQ(read_settings(loaded), restored_settings());
}

TEST_F(LindrelSettingsFile, SaveNeedsAPathFromLoad) {
    // Save has no path of its own: it uses the one that Load took from the store. With no Load
    // before it, the call fails and creates no file.
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    EXPECT_EQ(object->Save(), E_INVALIDARG);
    EXPECT_EQ(error_source(), "QUOR.Lindrel.LindrelObject.1");
    EXPECT_FALSE(fs::exists(settings_file()));
    EXPECT_NE(read_file(quor::win::machine_root() / "logs" / "Felmark.log").find("EXCEPTION LOG"), std::string::npos)
        << "the failure is recorded in the exception-log viewer";

    // Here the store exists but lacks the key, which Load reports as a failure, unlike a path
    // whose file is missing. This Load leaves no usable path, so Save refuses just as it did
    // before.
    write_store("HelpFilePath=x\n");
    EXPECT_EQ(object->Load(), E_FAIL) << "no ConfigFilePath in the store";
    EXPECT_EQ(object->Save(), E_INVALIDARG) << "the empty path of that Load";
}

TEST_F(LindrelSettingsFile, LoadOfAMissingFileThenSaveWritesTheDefaultFile) {
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    CComPtr<IKvCommConfig> comm;
    ASSERT_EQ(object.QueryInterface(&comm), S_OK);
    // Moves the object away from the defaults before the Load. If a missing file left the memory
    // as it was, Save would write -1 for AutoStart and the comparison with the default file would
    // fail.
    comm->put_AutoStart(VARIANT_TRUE);
    ASSERT_EQ(object->Load(), S_OK);
    ASSERT_EQ(object->Save(), S_OK);
    EXPECT_EQ(read_file(settings_file()), kDefaultFile);
    EXPECT_EQ(read_settings(object), restored_settings()) << "Save changes nothing in memory";
}

TEST_F(LindrelSettingsFile, NonDefaultSettingsRoundTrip) {
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    // No file exists yet, so this Load sets the defaults and, above all, gives Save its path.
    ASSERT_EQ(object->Load(), S_OK);
    CComPtr<IKvRs232Config> rs232;
    CComPtr<IKvCommConfig> comm;
    CComPtr<IKvMonitoringConfig> monitoring;
    CComPtr<IKvGpibConfig> gpib;
    // The four group interfaces belong to one object. A value put through one of them is therefore
    // part of what Save, called on the main interface, writes.
    ASSERT_EQ(object.QueryInterface(&rs232), S_OK);
    ASSERT_EQ(object.QueryInterface(&comm), S_OK);
    ASSERT_EQ(object.QueryInterface(&monitoring), S_OK);
    ASSERT_EQ(object.QueryInterface(&gpib), S_OK);
    EXPECT_EQ(comm->put_ActiveType(COMM_RS232), S_OK);
    EXPECT_EQ(comm->put_AutoStart(VARIANT_TRUE), S_OK);
    EXPECT_EQ(rs232->put_ComPort(3), S_OK);
    // The file holds the enumerator's number, not the line speed: BAUD_RATE_9600 appears below as
    // 3.
    EXPECT_EQ(rs232->put_BaudRate(BAUD_RATE_9600), S_OK);
    EXPECT_EQ(rs232->put_FlowControlType(FLOW_CONTROL_XON_XOFF), S_OK);
    EXPECT_EQ(monitoring->put_ActiveLog(5), S_OK) << "no switch is normalised";
    EXPECT_EQ(monitoring->put_MonitorClassId(CComBSTR(u"Other.Viewer")), S_OK);
    // 40000 doesn't fit in a signed 16-bit number, yet Pad must survive the round trip. The Gpib
    // Timeout with the same number is refused in TheFirstFailureEndsAGroupsReader, so the two
    // elements have different ranges.
    EXPECT_EQ(gpib->put_PrimaryAddress(40000), S_OK);
    EXPECT_EQ(gpib->put_HighSpeed488(VARIANT_TRUE), S_OK);
    // Taken before the Save, so the reloaded object is compared with the values that were put.
    const Settings saved = read_settings(object);
    ASSERT_EQ(object->Save(), S_OK);

    const std::string text = read_file(settings_file());
    // A true switch is written as -1, the number of VARIANT_TRUE, while the 5 put into ActiveLog
    // must come out as 5. Checking the text as well as the reload catches a writer and a reader
    // that agree on a wrong form.
    for (const char* written : {"<ComPort>3</ComPort>", "<Baud>3</Baud>", "<FlowCtrl>3</FlowCtrl>",
                                "<AutoStart>-1</AutoStart>", "<Type>2</Type>", "<Log>5</Log>", "<Pad>40000</Pad>",
                                "<Hs488>-1</Hs488>", "<MonitorClsid>Other.Viewer</MonitorClsid>"})
        EXPECT_NE(text.find(written), std::string::npos) << written;

    // A new object has none of the put values in memory, so what it shows after Load can come only
    // from the file.
    const CComPtr<IKvSubsystemConfig> again = create_settings();
    EXPECT_EQ(again->Load(), S_OK);
    EXPECT_EQ(read_settings(again), saved);
}

TEST_F(LindrelSettingsFile, ARootOtherThanDocumentFails) {
    CComPtr<IKvSubsystemConfig> object;
    // The Comm group is complete and its values are in range, so the root's name alone causes the
    // failure. The defaults expected below show that groups under another root aren't picked up.
    EXPECT_EQ(load_text("<Settings><Comm><AutoStart>-1</AutoStart><Type>2</Type><Prior>3</Prior></Comm></Settings>",
                        object),
              E_FAIL);
    EXPECT_EQ(error_source(), "QUOR.Lindrel.LindrelObject.1");
    EXPECT_EQ(read_settings(object), restored_settings());
}

TEST_F(LindrelSettingsFile, ATypeOutsideEightBitsKeepsTheGroupsDefaults) {
    CComPtr<IKvSubsystemConfig> object;
    // 256 is the first number past eight bits, and cut to a byte it would pass as 0. The reader
    // takes AutoStart before Type and Prior after it, so the -1 arrives and the 5 does not.
    EXPECT_EQ(load_text(default_file_with("<Comm><AutoStart>0</AutoStart><Type>1</Type><Prior>3</Prior>",
                                          "<Comm><AutoStart>-1</AutoStart><Type>256</Type><Prior>5</Prior>"),
                        object),
              S_FALSE);
    EXPECT_EQ(error_source(), "<none>") << "a success code leaves no error information";
    Settings expected = restored_settings();
    expected["AutoStart"] = "-1";
    EXPECT_EQ(read_settings(object), expected) << "AutoStart from the file; Type and Prior their defaults";
}

// The first failure ends a group's reader: what it read before stays, the
// rest of the group keeps its defaults, and the other groups are read.
TEST_F(LindrelSettingsFile, TheFirstFailureEndsAGroupsReader) {
    // One change to the default file and the values that differ from the defaults after loading
    // it.
    struct Case {
        const char* what;
        std::string from, to;
        Settings changes;  // beside the file's other values, which are all restored defaults but Pad
    };
    // What counts as read before the failure follows the reader's order, not the file's. In the
    // MsgExch case InBSizeK, OutQSizeK and ErrQSize stand in the file with new values, but the
    // reader asks for PonClearRegs first, so they keep their defaults. In the Baud case four
    // values arrive, 115200 ends the group, and Parity stays at its default although the file says
    // 2.
    const Case cases[] = {
        {"Monitoring without Monitor",
         "<Log>0</Log><DebugLog>0</DebugLog><Monitor>-1</Monitor>", "<Log>1</Log><DebugLog>2</DebugLog>",
         {{"Log", "1"}, {"DebugLog", "2"}}},
        {"MsgExch without PonClearRegs",
         "<LongForm>0</LongForm><AuxForm>0</AuxForm><LegacyCmds>0</LegacyCmds><InBSizeK>128</InBSizeK>"
         "<OutQSizeK>256</OutQSizeK><ErrQSize>20</ErrQSize><PonClearRegs>0</PonClearRegs>",
         "<LongForm>-1</LongForm><AuxForm>1</AuxForm><LegacyCmds>-1</LegacyCmds><InBSizeK>64</InBSizeK>"
         "<OutQSizeK>32</OutQSizeK><ErrQSize>5</ErrQSize>",
         {{"LongForm", "-1"}, {"AuxForm", "1"}, {"LegacyCmds", "-1"}}},
        {"an empty Eos", "<Eos>1</Eos>", "<Eos></Eos>", {}},
        {"a Baud beyond eight bits", "<ComPort>1</ComPort><FlowCtrl>0</FlowCtrl><Data>8</Data><Stop>0</Stop>"
                                     "<Baud>8</Baud><Parity>0</Parity>",
         "<ComPort>4</ComPort><FlowCtrl>2</FlowCtrl><Data>7</Data><Stop>2</Stop><Baud>115200</Baud><Parity>2</Parity>",
         {{"ComPort", "4"}, {"FlowCtrl", "2"}, {"Data", "7"}, {"Stop", "2"}}},
        {"a Gpib Timeout beyond sixteen bits", "<Timeout>4</Timeout><BusTiming>1</BusTiming>",
         "<Timeout>40000</Timeout><BusTiming>2</BusTiming>", {}},
        {"no Gpib group", "<Gpib>", "<GpibX>", {{"Pad", "12"}}},
        {"a Log that is no number", "<Log>0</Log><DebugLog>0</DebugLog>", "<Log>abc</Log><DebugLog>3</DebugLog>", {}},
    };
    for (const Case& c : cases) {
        // Pad serves as a marker in every case: a 7 in the result shows that the Gpib group was
        // read although another group failed. In the Timeout case it shows that Pad comes before
        // Timeout in the reader's order.
        std::string text = default_file_with("<Pad>12</Pad>", "<Pad>7</Pad>");
        text = text.replace(text.find(c.from), c.from.size(), c.to);
        // The closing tag is renamed with the opening one to keep the file well-formed. A file
        // that isn't well-formed would load as plain defaults with S_OK, not the S_FALSE expected
        // here.
        if (c.from == "<Gpib>") text.replace(text.find("</Gpib>"), 7, "</GpibX>");
        CComPtr<IKvSubsystemConfig> object;
        EXPECT_EQ(load_text(text, object), S_FALSE) << c.what;
        Settings expected = restored_settings();
        expected["Pad"] = "7";
        // Applied after the marker so that a case can overrule it: without a Gpib group, Pad goes
        // back from 7 to its default 12.
        for (const auto& [name, value] : c.changes) expected[name] = value;
        EXPECT_EQ(read_settings(object), expected) << c.what;
    }
}

TEST_F(LindrelSettingsFile, OrderAndExtraElementsDoNotMatter) {
    // The elements of Rs232 and Comm stand in an order other than the default file's, with unknown
    // elements at both levels. The second Comm group holds zeros, so a reader that took the last
    // group or merged the two would give other values than those expected below.
    const std::string text = "<?xml version=\"1.0\"?>\n<!-- operator's copy -->\n<Document>\n  <Extra>1</Extra>\n"
                             "  <Rs232><Eos>0</Eos><Parity>1</Parity><Baud>5</Baud><Stop>1</Stop><Data>7</Data>"
                             "<FlowCtrl>2</FlowCtrl><ComPort>9</ComPort><Unknown/></Rs232>\n"
                             "  <Comm><Prior>4</Prior><Type>3</Type><AutoStart>1</AutoStart></Comm>\n"
                             "  <Comm><Prior>0</Prior><Type>0</Type><AutoStart>0</AutoStart></Comm>\n" +
                             group_of("MsgExch") + group_of("Gpib") + group_of("Monitoring") + "\n</Document>\n";
    CComPtr<IKvSubsystemConfig> object;
    EXPECT_EQ(load_text(text, object), S_OK);
    Settings expected = restored_settings();
    // The Prior of the Comm group goes by the name CommPrior in the settings map. Groups taken
    // from group_of add nothing here, since they hold the defaults.
    for (const auto& [name, value] : Settings{{"Eos", "0"},       {"Parity", "1"},  {"Baud", "5"},
                                              {"Stop", "1"},      {"Data", "7"},    {"FlowCtrl", "2"},
                                              {"ComPort", "9"},   {"CommPrior", "4"}, {"Type", "3"},
                                              {"AutoStart", "1"}})
        expected[name] = value;
    EXPECT_EQ(read_settings(object), expected) << "the first of two groups counts";
}

TEST_F(LindrelSettingsFile, LoadReplacesUnsavedChanges) {
    write_file(settings_file(), kDefaultFile);
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    CComPtr<IKvGpibConfig> gpib;
    ASSERT_EQ(object.QueryInterface(&gpib), S_OK);
    // Changed in memory and not saved, so the Load below has to overwrite it with what the file
    // holds.
    gpib->put_BoardIndex(3);
    EXPECT_EQ(object->Load(), S_OK);
    EXPECT_EQ(read_settings(object), restored_settings());
}

// A file that Load cannot use is kept aside before the next Save writes the
// settings, so that the operator's file is never lost.
TEST_F(LindrelSettingsFile, AnUnusableFileIsKeptAsideBeforeSave) {
    // The two kinds of unusable file. The first leaves elements open and loads as defaults with
    // S_OK; the second is well-formed with another root and gives E_FAIL. The result of Load
    // differs, but both must be kept aside.
    const std::string broken = "<Document><Comm><AutoStart>-1</AutoStart>";
    const std::string foreign = "<Settings/>";
    CComPtr<IKvSubsystemConfig> object;
    EXPECT_EQ(load_text(broken, object), S_OK) << "not well-formed: the defaults";
    EXPECT_EQ(read_settings(object), restored_settings());
    EXPECT_EQ(read_file(settings_file()), broken) << "Load only reads";
    // The Save, not the Load, puts the operator's bytes aside under .bad before the new file takes
    // the name.
    ASSERT_EQ(object->Save(), S_OK);
    EXPECT_EQ(read_file(settings_file()), kDefaultFile);
    const fs::path kept = settings_file().string() + ".bad";
    EXPECT_EQ(read_file(kept), broken);

    // After its own Save the object no longer regards the file as unusable. Otherwise each further
    // Save would leave another kept copy of a good file.
    ASSERT_EQ(object->Save(), S_OK) << "the file now is the object's own";
    EXPECT_FALSE(fs::exists(settings_file().string() + ".bad.1"));

    // Puts a second unusable file at the same path and loads it with a new object. As .bad is
    // taken, the next Save has to choose .bad.1.
    EXPECT_EQ(load_text(foreign, object), E_FAIL) << "well-formed, but no Document";
    ASSERT_EQ(object->Save(), S_OK);
    EXPECT_EQ(read_file(kept), broken) << "an earlier kept file stays";
    EXPECT_EQ(read_file(settings_file().string() + ".bad.1"), foreign);
    EXPECT_EQ(read_file(settings_file()), kDefaultFile);
}

// A file that loads but holds a value that does not convert, or a settings
// path that is a directory: the result is as before, and a message names the
// file, the element and the value on standard error and in the event log.
TEST_F(LindrelSettingsFile, AnUnusableValueOrPathIsNamedOnStandardErrorAndInTheEventLog) {
    // The message is looked for as part of a line, so some cases stop at the word "not". They fix
    // how a value is shown: a line break inside it becomes a question mark, which keeps the
    // message on one line, and 60 nines are cut to 40 with three dots after them.
    const struct {
        const char* what;
        std::string from, to;  // in the default file; an empty `from` makes the path a directory
        HRESULT result;
        std::string message;
    } cases[] = {
        {"a Type that is no number", "<Type>1</Type>", "<Type>abc</Type>", S_FALSE,
         "Comm/Type holds \"abc\", not a whole number from 0 to 255; Type and Prior keep their defaults"},
        {"an AutoStart that is a word", "<AutoStart>0</AutoStart>", "<AutoStart>yes</AutoStart>", S_FALSE,
         "Comm/AutoStart holds \"yes\", not a whole number from -32768 to 32767; AutoStart, Type and Prior keep "
         "their defaults"},
        {"the last value of a group", "<Eos>1</Eos>", "<Eos>-1</Eos>", S_FALSE,
         "Rs232/Eos holds \"-1\", not a whole number from 0 to 255; Eos keeps its default"},
        {"a value over two lines", "<Type>1</Type>", "<Type>2\n</Type>", S_FALSE, "Comm/Type holds \"2?\", not"},
        {"a long value", "<Type>1</Type>", "<Type>" + std::string(60, '9') + "</Type>", S_FALSE,
         "Comm/Type holds \"" + std::string(40, '9') + "...\", not"},
        {"a directory", "", "", S_OK, "the settings path names a directory, not a file; the default settings stand"},
    };
    // The name given here is the prefix expected before each message on standard error. The line
    // in the event log is checked without it.
    quor::win::report_damage_on_standard_error("lindrel-test");
    const fs::path event_log = quor::win::machine_root() / "logs" / "EventLog.log";
    for (const auto& c : cases) {
        // The path may hold the file of the case before, or nothing on the first round. remove_all
        // accepts either, and the directory case needs the name free.
        fs::remove_all(settings_file());
        CComPtr<IKvSubsystemConfig> object;
        ::testing::internal::CaptureStderr();
        HRESULT result = E_FAIL;
        if (c.from.empty()) {
            fs::create_directory(settings_file());
            object = create_settings();
            result = object->Load();
        } else {
            result = load_text(default_file_with(c.from, c.to), object);
        }
        const std::string error = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.what;
        const std::string line = settings_file().string() + ": " + c.message;
        EXPECT_NE(error.find("lindrel-test: " + line), std::string::npos) << c.what << "\n" << error;
        // The log isn't emptied between the cases. Their messages differ in the element or the
        // value, so a line from an earlier case can't stand in for a missing one.
        EXPECT_NE(read_file(event_log).find(line), std::string::npos) << c.what;
    }
    quor::win::report_damage_on_standard_error(nullptr);
}

TEST_F(LindrelSettingsFile, ASaveThatCannotWriteReports) {
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    // The folder doesn't exist. For Load this is just a missing file, and the path is still kept,
    // so the failure shows up at the Save.
    write_store("ConfigFilePath=C:\\Missing\\Folder\\Remote.xml\n");
    EXPECT_EQ(object->Load(), S_OK);
    EXPECT_TRUE(FAILED(object->Save()));
    EXPECT_EQ(error_source(), "QUOR.Lindrel.LindrelObject.1");
}

// A disk that cannot take the new file: the save fails with the disk's
// error and its text, and the old file stays whole, with no temporary
// beside it.
TEST_F(LindrelSettingsFile, ASaveOntoAFullDiskKeepsTheOldFile) {
    CComPtr<IKvSubsystemConfig> object;
    // Gives the object its path and leaves a usable file in place, whose bytes are the ones that
    // must survive.
    ASSERT_EQ(load_text(kDefaultFile, object), S_OK);
    const std::string before = read_file(settings_file());
    HRESULT saved = S_OK;
    {
        // The default file is longer than 64 bytes, so the write breaks off partway. The inner
        // block ends the limit right after the Save, before the checks do their own work.
        quor::win::testing::FileSizeLimit full(64);
        saved = object->Save();
    }
    EXPECT_EQ(saved, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    const ErrorText error = error_info();
    EXPECT_EQ(error.source, "QUOR.Lindrel.LindrelObject.1");
    EXPECT_EQ(error.description, "There is not enough space on the disk.");
    EXPECT_EQ(read_file(settings_file()), before);
    // Save writes under a .tmp- name and renames it at the end, so a failed one has to remove its
    // own temporary.
    for (const auto& entry : fs::directory_iterator(settings_file().parent_path()))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

// The temporaries that saves killed before their rename left are removed
// at the next Load and Save; one a save still writes (locked), and every
// other name, stays.
TEST_F(LindrelSettingsFile, TheTemporariesOfKilledSavesAreRemoved) {
    const fs::path folder = settings_file().parent_path();
    const std::string name = settings_file().filename().string();
    // Stands in for a save that was killed: a file with an unfinished document, whose path is
    // returned for the checks.
    const auto leave = [&](const std::string& file) {
        write_file(folder / file, "<Document>");
        return folder / file;
    };
    // Near misses. A leftover's name is the settings file's name, .tmp- and six letters or digits;
    // here the ending has four or seven characters, contains a dot or is absent, or the name
    // belongs to another file.
    const std::vector<std::string> others = {name + ".tmp-ab12", name + ".tmp-abc1234", name + ".tmp-ab.12Z",
                                             "Other.xml.tmp-abc123", name + ".tmp"};
    for (const std::string& other : others) leave(other);
    // The name fits the pattern in full, but it is a directory and must stay.
    fs::create_directory(folder / (name + ".tmp-dir123"));
    const fs::path held = leave(name + ".tmp-held12");
    // A flock lock belongs to the open file description, so a second open of the file meets it
    // even within this process. That lets the test play the part of a save still running
    // elsewhere.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    CComPtr<IKvSubsystemConfig> object;
    // Load has to come first, as it creates the object and gives it the path that Save needs. The
    // leftover is made anew for both steps, because the Load has already removed the first one.
    for (const char* step : {"Load", "Save"}) {
        const fs::path killed = leave(name + ".tmp-Kx9q2Z");
        const HRESULT result = step[0] == 'L' ? load_text(kDefaultFile, object) : object->Save();
        EXPECT_EQ(result, S_OK) << step;
        EXPECT_FALSE(fs::exists(killed)) << step;
        EXPECT_TRUE(fs::exists(held)) << step;
        EXPECT_TRUE(fs::is_directory(folder / (name + ".tmp-dir123"))) << step;
        for (const std::string& other : others) EXPECT_TRUE(fs::exists(folder / other)) << step << " " << other;
    }
    ::close(holder);
}

TEST_F(LindrelSettingsFile, PathsOutsideTheMachineRootAreNotUsed) {
    // A network path has no place under the machine root. Load treats it like a missing file,
    // while Save has nowhere to write and must fail.
    write_store("ConfigFilePath=\\\\server\\share\\Remote.xml\n");
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    EXPECT_EQ(object->Load(), S_OK) << "no file to load";
    EXPECT_TRUE(FAILED(object->Save()));
}

}  // namespace
