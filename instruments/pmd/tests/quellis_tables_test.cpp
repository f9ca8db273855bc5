/*
 * Checks the analyser's fixed lookups and conversions by calling them directly, with no instrument
 * object made: result codes to HRESULTs, message and state texts, the values kept for a band mask,
 * local time to a date, and option text to start settings. The tests share no fixture and compare
 * literal inputs with literal outputs, so a changed table entry shows up as the code, mask or
 * option text that no longer matches.
 */
#include "ErrorHandling/Common/exceptions.h"
#include "instruments/pmd/InstrumentInfo.h"
#include "instruments/pmd/quellis_resources.h"
#include "instruments/pmd/tests/quellis_fixture.h"
#include "platform/com/format_message.h"
#include "platform/com/module.h"

namespace Quellis::testing {

// The sign bit does not decide the class: 0x4520000A is positive as a LONG yet fails, while
// 0xC5200100 is negative yet gives S_FALSE. Neighbouring codes differ too, as 0xC5200101 fails
// between two codes that give S_FALSE.
TEST(QuellisTables, InterpretResultClassesEachCode) {
    const DWORD accepted[] = {0, 0x45200001, 0x45200004, 0x45200008, 0x4520000B, 0x4520000C};
    const DWORD no_measurement[] = {0xC5200100, 0xC5200102, 0xC5200103};
    const DWORD failures[] = {0x4520000A, 0x4520000D, 0x4520000E, 0x4520000F, 0x85200009, 0xC5200101,
                              0xC5200104, 0x80004005, 0xC5300000, 0xC5000000, 0x45200009};
    for (DWORD code : accepted) EXPECT_EQ(InterpretResult(static_cast<LONG>(code)), S_OK) << std::hex << code;
    for (DWORD code : no_measurement) EXPECT_EQ(InterpretResult(static_cast<LONG>(code)), S_FALSE) << std::hex << code;
    for (DWORD code : failures) EXPECT_EQ(InterpretResult(static_cast<LONG>(code)), E_FAIL) << std::hex << code;
}

TEST(QuellisTables, MessagesFormatWithoutALineBreakAndStateTextsFallBack) {
    UseQuellisResources();
    const auto format = [](DWORD code) {
        return quor::com::format_message(FORMAT_MESSAGE_FROM_HMODULE, quor::com::this_module(), code);
    };
    EXPECT_EQ(format(0xC5000003), std::u16string());
    // The trailing space belongs to the expected text; only a line break must be absent.
    EXPECT_EQ(format(0xC5000004), u"Unable to lock flash memory ");
    EXPECT_EQ(format(0xC5000012), u"Light is detected.  Can't perform offset nulling.");
    EXPECT_EQ(format(0x0530000E), u"Fichier export\u00e9 de PMD-Kx47");
    const auto text = [](LONG state) {
        BSTR made = CInstrumentInfo::StateText(state);
        // The text is copied out before the BSTR is freed, because StateText leaves its release to
        // the caller.
        std::string utf8 = quor::com::to_utf8(quor::com::bstr_view(made));
        SysFreeString(made);
        return utf8;
    };
    EXPECT_EQ(text(3), "Busy");
    EXPECT_EQ(text(1), "Initialisation in progress");
    // Numbers on either side of the known states, 9 and -1, get the fallback text instead of an
    // error.
    EXPECT_EQ(text(9), "Uninitialized");
    EXPECT_EQ(text(-1), "Uninitialized");
}

TEST(QuellisTables, BandRowsAndAMaskOutsideTheTable) {
    for (LONG mask : {1, 2, 63}) {
        EXPECT_EQ(CInstrumentInfo::GetSpeedMotor(mask), 570);
        EXPECT_EQ(CInstrumentInfo::GetPLLNumerator(mask), 11);
        EXPECT_EQ(CInstrumentInfo::GetPLLDenominator(mask), 16);
        EXPECT_EQ(CInstrumentInfo::GetAcqFrequency(mask), VARIANT_TRUE);
    }
    // 48 is 16 + 32 and 60 is 4 + 8 + 16 + 32; these combined masks give the same row values as
    // their single bits.
    for (LONG mask : {4, 8, 16, 32, 48, 60}) {
        EXPECT_EQ(CInstrumentInfo::GetSpeedMotor(mask), 492);
        EXPECT_EQ(CInstrumentInfo::GetPLLNumerator(mask), 13);
        EXPECT_EQ(CInstrumentInfo::GetPLLDenominator(mask), 16);
        EXPECT_EQ(CInstrumentInfo::GetAcqFrequency(mask), VARIANT_FALSE);
    }
    // The mask is not resolved bit by bit: 1 and 2 are each found, but their sum 3 has no row and
    // throws.
    try {
        CInstrumentInfo::Band(3);
        ADD_FAILURE() << "mask 3 found";
    } catch (const QuorError::ECOMError& error) {
        EXPECT_EQ(error.GetHResult(), E_INVALIDARG);
    }
}

TEST(QuellisTables, TheDateOfALocalTimeKeepsItsMilliseconds) {
    // SYSTEMTIME puts the day of the week before the day, so 5, 5, 2 reads May, Friday, the 2nd.
    SYSTEMTIME time{2003, 5, 5, 2, 15, 13, 38, 250};
    bool valid = false;
    EXPECT_DOUBLE_EQ(COleDate::FromSystemTime(time, &valid), 37743.634467592594 + 250.0 / 86400000.0);
    EXPECT_TRUE(valid);
    // 250 ms is about 2.9e-6 of a day, so a tolerance of 1e-9 would still catch dropped
    // milliseconds.
    EXPECT_NEAR(COleDate::FromSystemTime(time, &valid), 37743.63447048611, 1e-9);
}

TEST(QuellisTables, OptionWordsCountAnywhereInTheirOwnCase) {
    const std::string code = "{5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}";
    struct Case {
        const char* options;
        CLSID controller;
        bool calibration;
        bool engineering;
    };
    // Words are found as case-sensitive substrings, with no separator needed: SIMULATENO_CALIB
    // sets both options, Simulate sets none. Calibration stays on unless NO_CALIB appears, and the
    // engineering code must match in letter case as well.
    const Case cases[] = {
        {"", CLSID_ModuleKx47, true, false},
        {"SIMULATE,NO_CALIB", CLSID_ModuleKx47Simulation, false, false},
        {"NO_CALIB SIMULATE", CLSID_ModuleKx47Simulation, false, false},
        {"SIMULATENO_CALIB", CLSID_ModuleKx47Simulation, false, false},
        {"xxSIMULATEyy", CLSID_ModuleKx47Simulation, true, false},
        {"Simulate", CLSID_ModuleKx47, true, false},
        {"a{5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}b", CLSID_ModuleKx47, true, true},
        {"{5d21c7e4-9a3b-4f60-b8d2-71e0c4a93f58}", CLSID_ModuleKx47, true, false},
    };
    for (const Case& c : cases) {
        const InitOptions chosen = ParseOptions(c.options, code);
        EXPECT_EQ(chosen.controller, c.controller) << c.options;
        EXPECT_EQ(chosen.useCalibration, c.calibration) << c.options;
        EXPECT_EQ(chosen.engineering, c.engineering) << c.options;
    }
    EXPECT_EQ(AnsiText(nullptr), "");
}

}  // namespace Quellis::testing
