// The error-message broker over the real error-definitions server, reading
// the data folder's error files from a temporary machine root.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The server module sits in the build's library folder, beside the folder
// of the test programs.
static std::string NamorelModulePath() {
    // canonical follows the /proc link to the running program, so the result doesn't depend on the
    // working directory. For a program at build/tests/x the two parent_path calls give build, and
    // the module is build/lib/libNamorel.so.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "lib" / "libNamorel.so")
        .string();
}
// The pointer is into a temporary string that dies at the end of the full expression, so the macro
// can stand directly as a call argument but must not be stored in a pointer. It has to be defined
// before the fixture's source is included below.
#define NAMOREL_MODULE NamorelModulePath().c_str()
#include "remote/error_definitions/tests/namorel_fixture.cpp"

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/exceptions.h"
#include "platform/com/guid_text.h"
#include "platform/win/clock.h"
#include "platform/win/clock_offset.h"
#include "platform/win/registry.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"
#include "remote/parser/kv_err_msg_broker.h"

using quor::remote::CKvErrMsgBroker;
using namespace quor::remote;

namespace {

// Constructed before main runs and kept until the program ends, so whatever it sets up covers each
// test.
const quor::com::ModuleResources kMessages = ExecutiveMessageResources();

const std::filesystem::path kDataFolder = std::filesystem::path(QUOR_DATA_DIR);

// What MarchSeventh looks like as a time stamp. It is 23 characters long, the number the length
// checks below count with.
constexpr char kStamp[] = "2004/03/07 09:05:03.007";

// Month, day, hour, minute, second and millisecond are all single digits, so a stamp made from
// this shows the zero padding of each field: 3 becomes 03, and 7 milliseconds become 007.
SYSTEMTIME MarchSeventh() {
    SYSTEMTIME t{};
    t.wYear = 2004;
    t.wMonth = 3;
    t.wDay = 7;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 3;
    t.wMilliseconds = 7;
    return t;
}

// An error object with a source and, unless null, a description.
CComPtr<IErrorInfo> MakeErrorInfo(const std::u16string& source, const char16_t* description) {
    CComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(source.c_str());
    // A null description leaves the field unset, which the broker treats differently from an empty
    // string.
    if (description) create->SetDescription(description);
    CComPtr<IErrorInfo> info;
    EXPECT_EQ(create.QueryInterface(&info), S_OK);
    return info;
}

// The starting values are ones no translation here gives, so a test can tell an entry that was
// never written from one that was filled.
struct Entry {
    SHORT code = 12345;
    std::string text = "untouched";
};

// Gives each test its own data files, a held event log and at most one broker. The fixture owns
// broker_: a test that makes a broker itself stores it there so that TearDown deletes it, or
// deletes it and sets the pointer back to null.
class ErrMsgBroker : public quor::remote::testing::DefinitionsTest {
protected:
    void SetUp() override {
        DefinitionsTest::SetUp();
        for (const char* name : {"KvErrorDesc.xml", "ErrorFiles.xml", "KvTelemandErrors.xml"}) CopyData(name);
        // The test holds the central event log, as the main object would.
        quor::outside::clear_event_log_records();
        ASSERT_EQ(quor::outside::create_event_log(&QuorError::CentralLog().log), S_OK);
        // Stands for the test's own hold on the log. With it the count doesn't reach zero when a
        // broker gives its hold back, so the log stays open until TearDown.
        QuorError::CentralLog().use_count = 1;
    }
    void TearDown() override {
        // The broker goes before the log, because its destructor gives back its hold on the log
        // and may close it. Deleting null is harmless when a test made no broker.
        delete broker_;
        broker_ = nullptr;
        QuorError::CentralLog().use_count = 0;
        QuorError::CentralLog().log.Release();
        DefinitionsTest::TearDown();
    }

    void CopyData(const char* name) const {
        std::ifstream in(kDataFolder / name, std::ios::binary);
        // ASSERT_TRUE returns from this function only; the failure is recorded for the test, but
        // SetUp goes on with the next name.
        ASSERT_TRUE(in) << name;
        std::ostringstream content;
        content << in.rdbuf();
        Write(name, content.str());
    }

    CKvErrMsgBroker& Broker() {
        // The broker is made on first use, so a test can still change the files, the registry or
        // the log beforehand. A broker the test has already put into broker_ is returned as it is,
        // with the clock it has.
        if (!broker_) {
            broker_ = CKvErrMsgBroker::Instance();
            broker_->SetClock(MarchSeventh);
        }
        return *broker_;
    }

    Entry Translate(HRESULT hr, IErrorInfo* info) {
        Entry entry;
        Broker().GetScpiErrInfo(hr, info, entry.code, entry.text);
        return entry;
    }

    CKvErrMsgBroker* broker_ = nullptr;
};

// Compares the whole text of each record, so a record that only contains the text doesn't count.
bool CentralLogHas(const std::string& text) {
    for (const auto& record : quor::outside::event_log_records())
        if (record.text == text) return true;
    return false;
}

}  // namespace

// The text is built as standard message, description, component in brackets, then the stamp.
// Without a source the brackets stay empty and the number is -300 whatever the code is.
TEST_F(ErrMsgBroker, WithoutSourceIsDeviceSpecificWithTheStandardMessage) {
    struct Case {
        const char* name;
        HRESULT hr;
        bool with_info;
        const char* expected;
    };
    const Case cases[] = {
        {"no error information, executive's own code", KV_E_UNDEFINED_HEADER, false,
         "Device-specific error;Undefined header ();"},
        {"empty source, executive's own code", KV_E_ILLEGAL_PARAMETER_VALUE, true,
         "Device-specific error;Illegal parameter value ();"},
        // Without the line end the system's table gives its texts.
        {"no error information, system code", E_POINTER, false, "Device-specific error;Invalid pointer ();"},
        // A message that wants inserts is not formatted without them.
        {"code whose message has inserts", KV_E_COMMAND_NOT_IN_TREE, false, "Device-specific error; ();"},
        {"code no table knows", static_cast<HRESULT>(0xC00BEEF1), false, "Device-specific error; ();"},
    };
    // Has a description on purpose: the expected text shows that it is dropped together with the
    // missing source, and the code's own message is used instead.
    const CComPtr<IErrorInfo> empty_source = MakeErrorInfo(u"", u"ignored without a source");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entry entry = Translate(c.hr, c.with_info ? empty_source.p : nullptr);
        EXPECT_EQ(entry.code, -300);
        EXPECT_EQ(entry.text, std::string(c.expected) + kStamp);
    }
}

TEST_F(ErrMsgBroker, SourceAndCodeAreMappedByTheErrorDefinitions) {
    struct Case {
        const char* name;
        std::u16string source;
        HRESULT hr;
        SHORT code;
        const char* expected;
    };
    // Number and component fall back separately. The third row keeps the component Telemand though
    // its code gets only -300, while the last row has no known component, so the source's name
    // appears in upper case after "compo:".
    const Case cases[] = {
        {"executive's ProgID", u"QUOR.Morvane.KvMain.1", KV_E_UNDEFINED_HEADER, -113,
         "Undefined header;raised here (Telemand);"},
        {"instrument fallback ProgID, other case", u"quor.instrumentxxxx", KV_E_INTERRUPTED_QUERY, -410,
         "Query INTERRUPTED;raised here (Telemand);"},
        {"known source, code it does not list", u"QUOR.Morvane.KvMain.1", E_FAIL, -300,
         "Device-specific error;raised here (Telemand);"},
        {"unknown source", u"Acme.Thing.1", KV_E_UNDEFINED_HEADER, -300,
         "Device-specific error;raised here (compo:ACME.THING.1);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entry entry = Translate(c.hr, MakeErrorInfo(c.source, u"raised here"));
        EXPECT_EQ(entry.code, c.code);
        EXPECT_EQ(entry.text, std::string(c.expected) + kStamp);
    }
}

TEST_F(ErrMsgBroker, DescriptionFallsBackToTheStandardMessageOnlyWhenAbsent) {
    const Entry absent = Translate(KV_E_UNDEFINED_HEADER, MakeErrorInfo(u"QUOR.Morvane.KvMain.1", nullptr));
    EXPECT_EQ(absent.text, std::string("Undefined header;Undefined header (Telemand);") + kStamp);
    // An empty description counts as present, so nothing stands between the first semicolon and
    // the component.
    const Entry empty = Translate(KV_E_UNDEFINED_HEADER, MakeErrorInfo(u"QUOR.Morvane.KvMain.1", u""));
    EXPECT_EQ(empty.text, std::string("Undefined header; (Telemand);") + kStamp);
    // Text outside ASCII reaches the entry in the ANSI code page.
    const Entry micro = Translate(KV_E_UNDEFINED_HEADER, MakeErrorInfo(u"QUOR.Morvane.KvMain.1", u"5 \u00b5s"));
    // The micro sign must arrive as the single byte B5; in UTF-8 it would take two. The escape
    // ends before the s because s is no hex digit.
    EXPECT_EQ(micro.text, std::string("Undefined header;5 \xb5s (Telemand);") + kStamp);
}

// The executive's own failure reads as the error object RaiseComError makes
// for it would, whatever failures with other inserts were read before and
// however often the same one is read.
TEST_F(ErrMsgBroker, OwnFailuresReadAsTheirErrorObjectsWhateverWasReadBefore) {
    CComBSTR source(u"QUOR.Morvane.KvMain.1");
    // The return type is deduced as a plain string, so the text is copied out before the local
    // ScpiErrorText is destroyed. The inserts are taken by value and stay alive through the call.
    const auto own = [&](HRESULT hr, std::vector<DWORD_PTR> inserts) {
        SHORT code = 0;
        ScpiErrorText text;
        Broker().GetExecutiveErrInfo(hr, source, inserts.data(), inserts.size(), code, text);
        return text.str();
    };
    // The long way round for the same failure: the message is formatted into a COM error, its
    // description is put into an error object with the same source, and that object is translated
    // like one from outside.
    const auto raised = [&](HRESULT hr, std::vector<DWORD_PTR> inserts) {
        const _com_error error = detail::ComErrorArgs(nullptr, 0, hr, inserts.data(), inserts.size());
        CComPtr<ICreateErrorInfo> create;
        CreateErrorInfo(&create);
        create->SetSource(source);
        create->SetDescription(error.Description());
        CComPtr<IErrorInfo> info;
        create.QueryInterface(&info);
        return Translate(hr, info).text;
    };
    // The second round reads the same failures again after others came between, so a text wrongly
    // kept from an earlier insert or code would show up here.
    for (int round = 0; round < 2; ++round) {
        for (const DWORD_PTR number : std::vector<DWORD_PTR>{7, 8, 4000000000u}) {
            SCOPED_TRACE(number);
            const std::string text = own(KV_E_COMMAND_NOT_IN_TREE, {number});
            // The message prints the number as a signed 32-bit value: 4000000000 appears as
            // -294967296, which is why the expected number goes through int.
            EXPECT_NE(text.find("The command number " + std::to_string(static_cast<int>(number)) + " can't"),
                      std::string::npos) << text;
            EXPECT_EQ(text, raised(KV_E_COMMAND_NOT_IN_TREE, {number}));
        }
        EXPECT_EQ(own(KV_E_UNDEFINED_HEADER, {}), raised(KV_E_UNDEFINED_HEADER, {}));
        // E_POINTER has no number of its own under this source, so it reads as device-specific,
        // yet the component is still Telemand.
        EXPECT_EQ(own(E_POINTER, {}), std::string("Device-specific error;Invalid pointer (Telemand);") + kStamp);
    }
}

TEST(ScpiErrorTextStamp, WritesEachFieldAsItsPrintfConversionWould) {
    // Field widths are minimums, as in printf. The year 12345, the month 123 and 1000 milliseconds
    // are written in full, and the fields left at zero are padded.
    SYSTEMTIME odd{};
    odd.wYear = 12345;
    odd.wMonth = 123;
    odd.wDay = 1;
    odd.wMilliseconds = 1000;
    EXPECT_EQ(ScpiErrorText::TimeStamp(MarchSeventh()), kStamp);
    EXPECT_EQ(ScpiErrorText::TimeStamp(odd), "12345/123/01 00:00:00.1000");
    EXPECT_EQ(ScpiErrorText::TimeStamp(SYSTEMTIME{}), "0000/00/00 00:00:00.000");
}

TEST_F(ErrMsgBroker, LongTextsAreCutTo251Characters) {
    // A long description takes the whole cut and ends in "...".
    const std::u16string long_description(300, u'd');
    const Entry entry = Translate(KV_E_UNDEFINED_HEADER, MakeErrorInfo(u"QUOR.Morvane.KvMain.1", long_description.c_str()));
    // The head takes 17 characters and the tail 38, that is 3 for the dots, 12 for the component
    // part and 23 for the stamp. That leaves 196 of the 300 d's.
    ASSERT_EQ(entry.text.size(), 251u);
    const std::string head = "Undefined header;";
    const std::string tail = std::string("... (Telemand);") + kStamp;
    EXPECT_EQ(entry.text.substr(0, head.size()), head);
    EXPECT_EQ(entry.text.substr(entry.text.size() - tail.size()), tail);
    // The first character after the head that is no d must be the first dot, at 17 + 196 = 213, so
    // nothing else got in between.
    EXPECT_EQ(entry.text.find_first_not_of('d', head.size()), entry.text.size() - tail.size());

    // One character short of the limit is left whole.
    const std::u16string fitting(251 - head.size() - std::string(" (Telemand);").size() - 23, u'f');
    EXPECT_EQ(Translate(KV_E_UNDEFINED_HEADER, MakeErrorInfo(u"QUOR.Morvane.KvMain.1", fitting.c_str())).text.size(),
              251u);

    // A source too long for the description to absorb: the component is cut
    // too, and the time stamp stays whole.
    const std::u16string long_source(400, u's');
    const Entry both = Translate(KV_E_UNDEFINED_HEADER, MakeErrorInfo(long_source, u"short"));
    EXPECT_EQ(both.code, -300);
    ASSERT_EQ(both.text.size(), 251u);
    // The component follows the first semicolon directly: the description "short" is gone
    // altogether, without dots of its own, before the component is cut.
    EXPECT_EQ(both.text.substr(0, 28), "Device-specific error; (comp");
    const std::string cut_tail = std::string("SSS...);") + kStamp;
    EXPECT_EQ(both.text.substr(both.text.size() - cut_tail.size()), cut_tail);
}

TEST_F(ErrMsgBroker, LocalTimeByDefault) {
    SYSTEMTIME before{};
    GetLocalTime(&before);
    Entry entry;
    CKvErrMsgBroker* broker = CKvErrMsgBroker::Instance();
    // The broker is taken from Instance and not from Broker(), which would give it the fixed
    // clock. Storing it in broker_ leaves the deletion to TearDown.
    broker_ = broker;
    broker->GetScpiErrInfo(KV_E_UNDEFINED_HEADER, nullptr, entry.code, entry.text);
    char year[8];
    std::snprintf(year, sizeof year, "%04d/", before.wYear);
    const std::string prefix = "Device-specific error;Undefined header ();";
    ASSERT_EQ(entry.text.size(), prefix.size() + 23);
    // Only the year is compared, since the finer fields may move on between the two readings of
    // the clock.
    EXPECT_EQ(entry.text.substr(prefix.size(), 5), year);
    // Date, space and time to the second take 19 characters, so the point before the milliseconds
    // is at offset 19 of the stamp.
    EXPECT_EQ(entry.text[prefix.size() + 19], '.');
}

// A text kept until it is read carries the local time of the failure, not
// that of the reading: the machine clock is set between the two.
TEST_F(ErrMsgBroker, AKeptTextIsStampedWithTheMomentOfItsFailure) {
    // The third field is the day of the week, which SetLocalTime ignores; the day of the month is
    // the fourth.
    const SYSTEMTIME failure{2004, 3, 0, 7, 9, 5, 3, 7};
    const SYSTEMTIME reading{2011, 12, 0, 31, 23, 59, 59, 999};
    ASSERT_TRUE(SetLocalTime(&failure));
    // The destructor sets the clock offset back to 0 on each way out, also when an ASSERT returns
    // early, so the moved clock doesn't leak into later tests.
    struct ClockBack {
        ~ClockBack() { quor::win::write_clock_offset(0); }
    } clock_back;
    broker_ = CKvErrMsgBroker::Instance();
    SHORT code = 0;
    ScpiErrorText translated;
    // The result is kept as a ScpiErrorText and str() is called only after the clock has been set
    // forward. A stamp taken at reading time would begin with 2011.
    broker_->GetScpiErrInfo(KV_E_UNDEFINED_HEADER, nullptr, code, translated);
    ScpiErrorText own;
    CComBSTR source(u"QUOR.Morvane.KvMain.1");
    broker_->GetExecutiveErrInfo(KV_E_UNDEFINED_HEADER, source, nullptr, 0, code, own);
    ASSERT_TRUE(SetLocalTime(&reading));
    for (const ScpiErrorText* text : {&translated, &own}) {
        const std::string& read = text->str();
        ASSERT_GE(read.size(), 23u) << read;
        // The clock runs on from the failure's setting: the seconds' last digit may have moved.
        EXPECT_EQ(read.substr(read.size() - 23, 18), "2004/03/07 09:05:0") << read;
        EXPECT_EQ(read[read.size() - 4], '.') << read;
    }
}

TEST_F(ErrMsgBroker, FailingDefinitionsLeaveTheEntryUnfilled) {
    // A component that maps a code to a number without a text makes the
    // server fail the call.
    Write("Broken.xml", quor::remote::testing::Components(quor::remote::testing::Component("Broken", {"Broken.Source.1"}, {{"0x80004005", "-999"}})));
    // The index must be written before the first use of Broker() below.
    WriteIndex({"KvTelemandErrors.xml", "Broken.xml"});
    Entry entry;
    try {
        // E_FAIL is 0x80004005, the code the broken component maps, so this call reaches the entry
        // without a text.
        Broker().GetScpiErrInfo(E_FAIL, MakeErrorInfo(u"Broken.Source.1", u"x"), entry.code, entry.text);
        ADD_FAILURE() << "no exception";
    } catch (const QuorError::ECOMError& error) {
        EXPECT_EQ(error.GetHResult(), E_FAIL);
    }
    // On a throw neither output may have been written, so a caller never sees a number without its
    // text.
    EXPECT_EQ(entry.code, 12345);
    EXPECT_EQ(entry.text, "untouched");
    // The broker still answers afterwards.
    EXPECT_EQ(Translate(KV_E_UNDEFINED_HEADER, MakeErrorInfo(u"QUOR.Morvane.KvMain.1", u"y")).code, -113);
}

TEST_F(ErrMsgBroker, OneBrokerAtATimeAndANewOneAfterDeletion) {
    CKvErrMsgBroker* first = CKvErrMsgBroker::Instance();
    // Instance doesn't count its callers: both calls give the same object, and a single delete
    // ends it for both.
    EXPECT_EQ(CKvErrMsgBroker::Instance(), first);
    delete first;
    broker_ = CKvErrMsgBroker::Instance();
    // The new broker may land at the old one's address, so comparing the pointers would prove
    // nothing.
    ASSERT_NE(broker_, nullptr);
    broker_->SetClock(MarchSeventh);
    EXPECT_EQ(Translate(KV_E_UNDEFINED_HEADER, MakeErrorInfo(u"QUOR.Morvane.KvMain.1", u"again")).code, -113);
    // Each broker held the log once and gave it back: only the test's hold is left.
    delete broker_;
    broker_ = nullptr;
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 1);
}

TEST_F(ErrMsgBroker, WithoutTheDefinitionsServerNoBrokerIsMade) {
    const std::string key = "CLSID\\" + quor::com::to_string(CLSID_KvScpiErrDef);
    // Without its CLSID key the server's class can't be created, which makes Instance fail.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str()), ERROR_SUCCESS);
    EXPECT_THROW(
        {
            try {
                CKvErrMsgBroker::Instance();
            } catch (const QuorError::CBaseException& error) {
                EXPECT_STREQ(error.what(), "CKvErrMsgBroker::Instance() failed with an unexpected exception.");
                // Rethrows the same exception object, so the text can be checked here and the type
                // by EXPECT_THROW outside.
                throw;
            }
        },
        QuorError::CBaseException);
    EXPECT_TRUE(CentralLogHas("CKvErrMsgBroker::Instance() failed with an unexpected exception."));
    // The failed attempt left no hold behind: only the one from SetUp is counted.
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 1);

    // Registered again, the next call makes the broker.
    HMODULE module = LoadLibraryA(NamorelModulePath().c_str());
    ASSERT_NE(module, nullptr);
    // A function pointer must have its real type again when it is called; the step through void
    // (*)() is only a stop on the way from the type GetProcAddress returns.
    auto do_register = reinterpret_cast<HRESULT (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
    ASSERT_NE(do_register, nullptr);
    EXPECT_EQ(do_register(), S_OK);
    // do_register points into the module and must not be called after this. The registration is in
    // the registry and outlasts the unloading.
    FreeLibrary(module);
    EXPECT_EQ(Translate(KV_E_UNDEFINED_HEADER, MakeErrorInfo(u"QUOR.Morvane.KvMain.1", u"back")).code, -113);
}

TEST_F(ErrMsgBroker, WorksWithoutACentralEventLog) {
    // No hold but the broker's own, and no log class registered in this root.
    QuorError::CentralLog().use_count = 0;
    QuorError::CentralLog().log.Release();
    EXPECT_EQ(Translate(KV_E_UNDEFINED_HEADER, MakeErrorInfo(u"QUOR.Morvane.KvMain.1", u"alone")).code, -113);
    // The broker is still alive at this point: a log that couldn't be opened is not counted as
    // held.
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 0);
    EXPECT_FALSE(QuorError::CentralLog().log);
}

// The event-log stand-in that this program links.
extern "C" HRESULT DllRegisterServer();

TEST_F(ErrMsgBroker, TheFirstHolderOpensTheCentralLogAndTheLastClosesIt) {
    QuorError::CentralLog().use_count = 0;
    QuorError::CentralLog().log.Release();
    // Registers the log's class in this test's registry, so that here, unlike in the test before,
    // the broker can create the log.
    ASSERT_EQ(DllRegisterServer(), S_OK);

    broker_ = CKvErrMsgBroker::Instance();
    ASSERT_TRUE(QuorError::CentralLog().log);
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 1);
    CComPtr<QUORLOGLib::ICentralizedEventLog> centralized;
    ASSERT_EQ(QuorError::CentralLog().log.QueryInterface(&centralized), S_OK);
    // Starts as false, so the true below must come from the log: opening it also switched it to
    // centralized use.
    VARIANT_BOOL used = VARIANT_FALSE;
    ASSERT_EQ(centralized->get_UseCentralizedLog(&used), S_OK);
    EXPECT_EQ(used, VARIANT_TRUE);
    // The test drops its own reference before the broker closes the log.
    centralized.Release();

    delete broker_;
    broker_ = nullptr;
    EXPECT_EQ(QuorError::CentralLog().use_count.load(), 0);
    EXPECT_FALSE(QuorError::CentralLog().log);
}
