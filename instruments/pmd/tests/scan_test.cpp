// Scans from start to results over the stand-ins: the module's settings,
// the data handed on, the records kept or discarded, and what the clients
// are told.
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "instruments/pmd/quellis_resources.h"
#include "instruments/pmd/tests/scan_fixture.h"

namespace Quellis::testing {
namespace {

using Lines = std::vector<std::string>;
// The top bit is set, so as a LONG this is negative and counts as a failure; the unsigned literal
// needs the cast.
constexpr LONG kNoValidMeasurement = static_cast<LONG>(0xC5200100);
constexpr LONG kSaturated = static_cast<LONG>(0xC5200103);
// The top bit is clear, so this passes SUCCEEDED although it isn't S_OK.
constexpr LONG kWarning = static_cast<LONG>(0x45200003);

}  // namespace

TEST_F(ScanTest, ANormalScanProgramsTheBandAndEndsWithItsResultsInTheRecord) {
    ASSERT_EQ(Scan(), S_OK);
    // The four settings must reach the module before Scan. Its mode goes back to 0 once the
    // acquisition has ended, ahead of the reading of the scan information and the raw data.
    EXPECT_EQ(Log(module_), (Lines{"put_MotorSpeed 570", "put_PLLNum 11", "put_PLLDen 16",
                                   "put_HighestSamplingFrequency -1", "Scan", "put_ScanMode 0", "ScanInfo",
                                   "AcquisitionData"}));
    // The default record: frequency 7, speed 1000, identifier "5123" (HeNe).
    EXPECT_EQ(Log(analysis_), (Lines{"put_AnalysisMode 0", "SetData 65536", "SetElectricalData 1.25 -0.5 1.5 0.25 1000",
                                     "put_UserCouplingMode 0", "put_UserWavelengthBand 2", "SetHeNeParam 7",
                                     "Compute", "get_Pmd", "PmdEnvelop", "SignalWavlength", "get_PeakMagnetude",
                                     "get_GaussianComplianceFactor"}));
    // Ready is told before the analysis end, so a client that hears the end can start the next
    // scan at once.
    EXPECT_EQ(Events(), (Lines{"state 3", "acquisition 0", "state 2", "analysis 0"}));
    const std::string dump = Dump();
    EXPECT_NE(dump.find("1 \"DUT-7\" parameters:"), std::string::npos) << dump;
    for (const char* kept : {"PMDDelay=0.35", "Validity=0", "Data=[1024]", "WaveCenter=1550", "PeakMagnitude=0.875",
                             "GaussianFactor=0.96", "AnalogicScale1=200", "PowerLevel=-10.5", "HeNeFrequency=7",
                             "Speed=1000"})
        EXPECT_NE(dump.find(kept), std::string::npos) << kept << " in " << dump;
    // This scan ran in analysis mode 0, and the averaging count is kept in modes 1 and 2.
    EXPECT_EQ(dump.find("AveragingCount"), std::string::npos);
    EXPECT_EQ(State(), Tavrick::IS_READY);
}

TEST_F(ScanTest, TheBandDecidesTheModuleSettingsAndAnUnknownBandSendsNothing) {
    // Another band changes the speed, the PLL numerator and the sampling frequency, while the PLL
    // denominator stays at 16.
    Set(parameters_, u"WavelengthBand", CComVariant(LONG{60}));
    ASSERT_EQ(Scan(), S_OK);
    const Lines log = Log(module_);
    // The range taken below needs five lines to exist.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 5),
              (Lines{"put_MotorSpeed 492", "put_PLLNum 13", "put_PLLDen 16", "put_HighestSamplingFrequency 0", "Scan"}));

    const std::string before = Dump();
    Set(parameters_, u"WavelengthBand", CComVariant(LONG{5}));
    EXPECT_EQ(Scan("DUT-8"), E_INVALIDARG);
    // The band is checked before the first write, so a refused one leaves no partial settings in
    // the module.
    EXPECT_TRUE(Log(module_).empty());
    EXPECT_EQ(Dump(), before);  // the DUT the start appended is gone
    EXPECT_EQ(State(), Tavrick::IS_READY);
}

TEST_F(ScanTest, AFailedModuleWriteStopsTheStartAndTakesItsDUTBack) {
    // The first of the settings is refused, so neither the other three nor Scan may follow it.
    Fail(module_, u"put_MotorSpeed", E_ACCESSDENIED, 1);
    EXPECT_EQ(Scan(), E_ACCESSDENIED);
    EXPECT_EQ(Log(module_), (Lines{"put_MotorSpeed 570"}));
    EXPECT_EQ(Dump(), "");
    EXPECT_EQ(State(), Tavrick::IS_READY);
    // The error goes back as the start's own return value. The busy state was not told yet, so
    // there is no ready state to tell after it.
    EXPECT_TRUE(Events().empty());
}

TEST_F(ScanTest, TheScanInformationRecordIsReadByteForByte) {
    // The fields aren't aligned. The HeNe frequency is read from byte 1, the first analogic scale
    // from byte 7, the first electrical value as a float from byte 9, the speed from bytes 30 to
    // 33 and the two VCSEL values from bytes 38 and 39.
    std::vector<BYTE> record(44, 0);
    record[1] = 7;
    record[7] = 0xC8;
    // A float can't hold 0.1 exactly. Widened to double it prints as 0.10000000149011612, the text
    // expected below.
    const float tenth = 0.1f;
    std::memcpy(&record[9], &tenth, 4);
    // Four bytes of ones make 4294967295 where the record keeps the speed unsigned, and -1 where
    // the analysis takes it signed.
    for (int i = 30; i < 34; ++i) record[i] = 0xFF;
    record[38] = 9;
    record[39] = 250;
    record[40] = 0xAB;  // past the record: ignored
    struct Case {
        const char* identifier;
        Lines record;
        Lines analysis;
    };
    // The identifier picks the laser kind: 5123 means HeNe, and the other three lead to VCSEL.
    // 0x1402 is 5122, so the numbers on both sides of 5123 are tried, along with a text that is no
    // number at all.
    const Case cases[] = {
        {"5123", {"SetHeNeParam 7 4294967295"}, {"SetHeNeParam 7"}},
        {"0x1402", {"SetVcselParam 9 250 4294967295"}, {"SetVcselParam 9 250"}},
        {"5124", {"SetVcselParam 9 250 4294967295"}, {"SetVcselParam 9 250"}},
        {"not a number", {"SetVcselParam 9 250 4294967295"}, {"SetVcselParam 9 250"}},
    };
    for (const Case& c : cases) {
        Set(module_, u"Identifier", CComVariant(c.identifier));
        Set(module_, u"ScanInfo", CComVariant());  // put back between rounds below
        CComVariant bytes;
        // Lower bound 1: offsets still count from the first element.
        SAFEARRAYBOUND bound{static_cast<ULONG>(record.size()), 1};
        bytes.parray = SafeArrayCreate(VT_UI1, 1, &bound);
        bytes.vt = VT_ARRAY | VT_UI1;
        void* data = nullptr;
        ASSERT_EQ(SafeArrayAccessData(bytes.parray, &data), S_OK);
        std::memcpy(data, record.data(), record.size());
        // The array must be unlocked again, since a locked one can't be destroyed.
        SafeArrayUnaccessData(bytes.parray);
        Set(module_, u"ScanInfo", bytes);
        // The identifier reaches the module information at initialisation only.
        CComPtr<IUnknown> information;
        ASSERT_EQ(object_->get_ModuleInformation(&information), S_OK);
        CComQIPtr<RESULTSKX47Lib::IModuleInformation> info(information);
        ASSERT_EQ(info->put_Identifier(CComBSTR(quor::com::to_utf16(c.identifier).c_str())), S_OK);

        ASSERT_EQ(Scan(), S_OK) << c.identifier;
        const Lines log = Log(inspection_);
        // The three zeros come from the untouched bytes after the first float.
        EXPECT_TRUE(Has(log, "SetElectricalData 0.10000000149011612 0 0 0")) << c.identifier;
        EXPECT_TRUE(Has(log, "put_AnalogicScale1 200"));
        EXPECT_TRUE(Has(log, c.record[0])) << c.identifier;
        EXPECT_TRUE(Has(Log(analysis_), "SetElectricalData 0.10000000149011612 0 0 0 -1"));
        EXPECT_TRUE(Has(Log(analysis_), c.analysis[0])) << c.identifier;
        // Checked for each identifier, so a VCSEL module that also received the HeNe call would
        // fail.
        EXPECT_EQ(Has(Log(analysis_), "SetHeNeParam 7"), std::string(c.identifier) == "5123");
    }
}

TEST_F(ScanTest, AShortOrMissingScanRecordFailsBeforeTheRecordIsWritten) {
    // One byte short: the last field stands at offset 39, so a record needs 40 bytes.
    const std::vector<BYTE> short_record(39, 1);
    for (const CComVariant& given : {ArrayOf(VT_UI1, short_record.data(), 39),
                                     CComVariant(), ArrayOf(VT_UI1, nullptr, 0)}) {
        CComVariant value = given;
        // The test above passes an empty variant to put the simulation's value back, so a missing
        // record is given as VT_NULL instead.
        if (value.vt == VT_EMPTY) value.vt = VT_NULL;
        Set(module_, u"ScanInfo", value);
        ASSERT_EQ(Scan(), S_OK);
        // The start itself had succeeded, so the failure is told as the acquisition's end. The
        // state returns to 2, since a record that can't be read doesn't make the module defective.
        EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "acquisition 80004005"}));
        EXPECT_FALSE(Has(Log(inspection_), "SetElectricalData")) << Log(inspection_).size();
        EXPECT_EQ(Dump(), "");
        EXPECT_TRUE(Has(LogTexts(), "CScanManager::AnalyseResult"));
    }
}

// The ends of a scan, by the module's and the analysis's codes, a cancel,
// and a record that already holds a PMD delay (analysis mode 2 reuses the
// DUT's last record, written by a first scan).
struct EndCase {
    const char* name;
    // The code that the module ends its acquisition with; a negative one is a failure.
    LONG acquisition;
    bool cancelInAcquisition;
    bool reused;
    LONG analysis;
    bool cancelInAnalysis;
    Lines events;
    // For a reused record this asks whether the earlier PMD delay survives, otherwise whether the
    // new DUT and its record do.
    bool recordKept;
};

class ScanEnds : public ScanTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ScanEnds, DecideTheRecordTheStateAndTheEvent) {
    const EndCase& c = GetParam();
    std::string before;
    if (c.reused) {
        ASSERT_EQ(Scan(), S_OK);
        // Mode 2 together with a start on the same DUT makes the coming scan continue the record
        // just written.
        ASSERT_EQ(object_->put_AnalysisMode(2), S_OK);
        before = Dump();
    }
    // Set after the first scan, which must end normally to leave its PMD delay behind.
    Set(module_, u"AcquisitionResult", CComVariant(c.acquisition));
    Set(analysis_, u"AnalysisResult", CComVariant(c.analysis));
    ClearLogs();
    // Both components hold back their ends, so that a cancel falls at a known stage instead of
    // racing with the scan.
    ASSERT_EQ(module_->HoldEvents(VARIANT_TRUE), S_OK);
    ASSERT_EQ(analysis_->HoldEvents(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Start("DUT-7", c.reused), S_OK);
    if (c.cancelInAcquisition) {
        ASSERT_EQ(object_->Cancel(), S_OK);
    }
    ASSERT_EQ(module_->HoldEvents(VARIANT_FALSE), S_OK);
    // Once this returns the acquisition's end has been handled, while that of the analysis is
    // still held. A cancel at this point therefore falls in the analysis.
    ASSERT_EQ(module_->WaitForEvents(5000), S_OK);
    if (c.cancelInAnalysis) {
        ASSERT_EQ(object_->Cancel(), S_OK);
    }
    ASSERT_EQ(analysis_->HoldEvents(VARIANT_FALSE), S_OK);
    Settle();
    EXPECT_EQ(Events(), c.events);
    // Among these cases E_FAIL from the module is what makes the instrument defective; an abort,
    // saturation or a failed analysis leaves it ready.
    EXPECT_EQ(State(), c.acquisition == E_FAIL ? Tavrick::IS_DEFECTIVE : Tavrick::IS_READY);
    if (c.reused && c.recordKept) {
        EXPECT_NE(Dump().find("PMDDelay=0.35"), std::string::npos);
    } else if (c.reused) {
        EXPECT_EQ(Dump(), "");  // the reused DUT held that one record only
    } else {
        // An empty dump shows that the DUT appended by this start went together with its record.
        EXPECT_EQ(Dump().empty(), !c.recordKept) << Dump();
    }
    // A cancel or a negative code keeps the data from the analysis, with saturation as the
    // exception: it is negative but is analysed all the same. The warning is positive and passes
    // the first test.
    const bool transferred = (!c.cancelInAcquisition && c.acquisition >= 0) || c.acquisition == kSaturated;
    // Mode 2 is what the reused cases write, mode 0 the others.
    EXPECT_EQ(Has(Log(analysis_), "put_AnalysisMode 0") || Has(Log(analysis_), "put_AnalysisMode 2"), transferred);
}

// Some cases differ in the reuse alone. After a cancel or an invalid measurement, a fresh record
// holds no PMD delay and is discarded, while a continued one still has the delay of the first scan
// and is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanEnds,
    ::testing::Values(
        EndCase{"Warning", kWarning, false, false, 0, false,
                {"state 3", "acquisition 45200003", "state 2", "analysis 0"}, true},
        EndCase{"ModuleFailure", E_FAIL, false, false, 0, false, {"state 3", "state 5", "acquisition 80004005"}, false},
        EndCase{"ModuleAbort", QUELLIS_E_CANCELED, false, false, 0, false, {"state 3", "state 2", "abort"}, false},
        EndCase{"CancelWithoutDelay", 0, true, false, 0, false, {"state 3", "state 2", "abort"}, false},
        EndCase{"CancelWithDelay", 0, true, true, 0, false, {"state 3", "state 2", "abort"}, true},
        EndCase{"Saturated", kSaturated, false, false, 0, false,
                {"state 3", "acquisition C5200103", "state 2", "analysis 0"}, true},
        EndCase{"NoValidMeasurement", 0, false, false, kNoValidMeasurement, false,
                {"state 3", "acquisition 0", "state 2", "analysis C5200100"}, false},
        EndCase{"NoValidMeasurementKeepsTheEarlier", 0, false, true, kNoValidMeasurement, false,
                {"state 3", "acquisition 0", "state 2", "analysis C5200100"}, true},
        EndCase{"CancelInTheAnalysis", 0, false, false, 0, true,
                {"state 3", "acquisition 0", "state 2", "abort"}, false}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(ScanTest, TheSameDUTIsTheNewestOfItsIdentificationAndCaseMatters) {
    // These starts don't ask for the same DUT, so the second "DUT-7" gets an entry of its own: the
    // positions are A 1, DUT-7 2, B 3, C 4, DUT-7 5 and D 6.
    for (const char* dut : {"A", "DUT-7", "B", "C", "DUT-7", "D"}) ASSERT_EQ(Scan(dut), S_OK);
    // Counts the indented lines that follow the DUT line at the given position, which counts from
    // 1.
    const auto recordsOf = [this](int position) {
        std::istringstream in(Dump());
        int at = 0, records = 0;
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("  "))
                ++at;
            else if (at == position)
                ++records;
        }
        return records;
    };
    // Two entries carry this name, and the newer one at position 5 takes the record, so the number
    // of DUTs stays at six.
    ASSERT_EQ(Scan("DUT-7", TRUE), S_OK);
    EXPECT_EQ(DUTs().size(), 6u);
    EXPECT_EQ(recordsOf(5), 2);
    EXPECT_EQ(recordsOf(2), 1);
    EXPECT_FALSE(Has(Log(inspection_), "NewDUT"));
    EXPECT_FALSE(Has(Log(inspection_), "Copy"));

    ASSERT_EQ(Scan("dut-7", TRUE), S_OK);
    EXPECT_EQ(DUTs().back(), "7 \"dut-7\"");
    EXPECT_TRUE(Has(Log(inspection_), "put_Identification dut-7"));
    // The flag counts as false although the value isn't zero, so an eighth DUT is appended in
    // spite of the equal name.
    ASSERT_EQ(Scan("DUT-7", 0x10000), S_OK);  // the low 16 bits are clear
    EXPECT_EQ(DUTs().size(), 8u);
    // No null DUT exists yet, so this appends the ninth. The empty name doesn't match it and
    // becomes the tenth, and the second null then finds the ninth, which ends with two records.
    ASSERT_EQ(Scan(nullptr, -1), S_OK);
    ASSERT_EQ(Scan("", 1), S_OK);
    ASSERT_EQ(Scan(nullptr, 1), S_OK);  // null matches null only
    EXPECT_EQ(DUTs().size(), 10u);
    EXPECT_EQ(DUTs()[8], "9 null");
    EXPECT_EQ(recordsOf(9), 2);
    // Long enough to show that neither the stored name nor the comparison is cut short.
    const std::string longest(10000, 'L');
    ASSERT_EQ(Scan(longest.c_str(), TRUE), S_OK);
    EXPECT_TRUE(Has(Log(inspection_), "put_Identification " + longest));
    ASSERT_EQ(Scan(longest.c_str(), TRUE), S_OK);  // found again by all its characters
    EXPECT_EQ(DUTs().size(), 11u);

    // Mode 2 continues the DUT's last record; a failure then takes away
    // only that DUT's record, at its own place.
    ASSERT_EQ(object_->put_AnalysisMode(2), S_OK);
    // The newest "DUT-7" is the eighth by now, so the fifth must still have its two records.
    ASSERT_EQ(Scan("DUT-7", TRUE), S_OK);
    EXPECT_EQ(recordsOf(5), 2);
    ASSERT_EQ(object_->put_AnalysisMode(0), S_OK);
    Set(module_, u"AcquisitionResult", CComVariant(LONG{E_FAIL}));
    // Back in mode 0 this adds a second record to B, and the failure removes that one again. B
    // stays in the list with its first record, and the record of the tenth DUT isn't touched.
    ASSERT_EQ(Scan("B", TRUE), S_OK);
    EXPECT_EQ(DUTs().size(), 11u);
    EXPECT_EQ(recordsOf(3), 1);
    EXPECT_EQ(recordsOf(10), 1);
}

TEST_F(ScanTest, AContinuedRecordThatFailsIsTheOneTakenAway) {
    const auto records = [this] {
        const std::string dump = Dump();
        int count = 0;
        // A line break followed by two spaces begins a record line. The dump opens with a DUT
        // line, so no record is missed.
        for (std::size_t at = dump.find("\n  "); at != std::string::npos; at = dump.find("\n  ", at + 1)) ++count;
        return count;
    };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Scan("X", TRUE), S_OK);
    ASSERT_EQ(records(), 3);
    ASSERT_EQ(object_->put_AnalysisMode(2), S_OK);  // continues the third
    // The abort comes from the module's own code and not from Cancel. A Cancel would keep a
    // continued record that holds a PMD delay, as CancelWithDelay shows, but this end takes it
    // away.
    Set(module_, u"AcquisitionResult", CComVariant(LONG{QUELLIS_E_CANCELED}));
    ASSERT_EQ(Scan("X", TRUE), S_OK);
    EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "abort"}));
    // Three scans left three records. The continued third is gone, and the DUT remains because it
    // still holds two.
    EXPECT_EQ(records(), 2);
    EXPECT_EQ(DUTs().size(), 1u);
}

TEST_F(ScanTest, EngineeringStartsAreNormalStartsButTheExtinctionRatioAndSpeedScans) {
    SetProcess(SCAN_CALIBRATION);
    // With the end held back, the log stops at what the start itself sent.
    ASSERT_EQ(module_->HoldEvents(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Start(), S_OK);
    EXPECT_EQ(Log(module_), (Lines{"put_MotorSpeed 570", "put_PLLNum 11", "put_PLLDen 16",
                                   "put_HighestSamplingFrequency -1", "Scan"}));
    // The cancelled scan is brought to its end here, so that the next start finds the instrument
    // ready.
    ASSERT_EQ(object_->Cancel(), S_OK);
    ASSERT_EQ(module_->HoldEvents(VARIANT_FALSE), S_OK);
    Settle();

    SetProcess(SCAN_EXT_RATIO_2);
    ClearLogs();
    ASSERT_EQ(module_->HoldEvents(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Start(), S_OK);
    // An extinction ratio scan sends its mode in place of the band's four settings.
    EXPECT_EQ(Log(module_), (Lines{"put_ScanMode 1", "Scan"}));
    // Starting it appends no DUT and writes no record.
    EXPECT_TRUE(Log(inspection_).empty());
    ASSERT_EQ(object_->Cancel(), S_OK);
    ASSERT_EQ(module_->HoldEvents(VARIANT_FALSE), S_OK);
    Settle();

    SetProcess(SCAN_SPEED_VARIATION);
    ClearLogs();
    // Failing this call shows the order of a speed start: the mode first, then the DUT, and Scan
    // last.
    Fail(inspection_, u"NewDUT", E_OUTOFMEMORY, 1);
    EXPECT_EQ(Start(), E_OUTOFMEMORY);
    EXPECT_EQ(Log(module_), (Lines{"put_ScanMode 2"}));  // left in mode 2, no scan
}

TEST_F(ScanTest, CalibrationTellsReadyAndTheAnalysisEndBeforeTheAcquisitionEnd) {
    SetProcess(SCAN_CALIBRATION);
    ASSERT_EQ(Scan(), S_OK);
    // In a normal scan the acquisition's end comes before ready; here both ends follow it, the
    // analysis first.
    EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "analysis 0", "acquisition 0"}));
    EXPECT_EQ(From(Log(analysis_), "put_AnalysisMode"),
              (Lines{"put_AnalysisMode 0", "SetData 65536", "SetElectricalData 1.25 -0.5 1.5 0.25 1000",
                     "put_UserCouplingMode 0", "put_UserWavelengthBand 2", "SetHeNeParam 7", "ExecuteCalibration"}));
    // An engineering scan asks the module for its values through separate calls, where a normal
    // scan reads the ScanInfo record.
    EXPECT_EQ(From(Log(module_), "put_ScanMode"),
              (Lines{"put_ScanMode 0", "GetElectricalDataForScan", "GetHeNeParam", "AcquisitionData"}));

    // The failure is told in the analysis event alone; the acquisition still ends with 0.
    Fail(analysis_, u"ExecuteCalibration", E_FAIL, 1);
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "analysis 80004005", "acquisition 0"}));

    SetProcess(SCAN_REF_LASER);
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(Log(analysis_).back(), "ExecuteRefLaser");
}

TEST_F(ScanTest, EngineeringTransfersTakeTheModulesOwnValuesByLaserKind) {
    CComPtr<IUnknown> information;
    ASSERT_EQ(object_->get_ModuleInformation(&information), S_OK);
    CComQIPtr<RESULTSKX47Lib::IModuleInformation> info(information);
    ASSERT_EQ(info->put_Identifier(CComBSTR(u"0")), S_OK);  // a VCSEL module
    CComVariant speed;
    speed.vt = VT_UI4;
    // The top bit is set: the record must keep 2147483648, while the analysis, which takes a
    // signed speed, gets -2147483648.
    speed.ulVal = 0x80000000u;
    Set(module_, u"Speed", speed);
    SetProcess(SCAN_REF_LASER);
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(From(Log(module_), "put_ScanMode"),
              (Lines{"put_ScanMode 0", "GetElectricalDataForScan", "GetVcselParam", "AcquisitionData"}));
    EXPECT_TRUE(Has(Log(inspection_), "SetVcselParam 3 4 2147483648"));
    EXPECT_TRUE(Has(Log(analysis_), "SetElectricalData 1.25 -0.5 1.5 0.25 -2147483648"));
    EXPECT_TRUE(Has(Log(analysis_), "SetVcselParam 3 4"));
    EXPECT_FALSE(Has(Log(analysis_), "SetHeNeParam 7"));

    // The raw data refused: the analysis gets nothing of this scan.
    Fail(module_, u"AcquisitionData", E_OUTOFMEMORY, 1);
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(Log(analysis_), (Lines{"put_AnalysisMode 0"}));
    // The module's error code becomes the code of the acquisition event; no analysis event
    // follows, as no analysis ran.
    EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "acquisition 8007000E"}));

    // The fringe scan's offsets, widened from their 16 bits.
    SetProcess(SCAN_INTERFERENCE_FRINGE_AMP);
    // 65535 has all 16 bits set and would turn into -1 if it were widened as a signed number.
    Set(module_, u"Offsets", Samples({0, 65535}));
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_TRUE(Has(Log(analysis_), "SetOffsetNullingValues 0 65535"));

    // The fringe scan's offsets refused: nothing after them.
    Fail(module_, u"GetOffsetsForScan", E_FAIL, 1);
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(Log(analysis_).back(), "put_UserWavelengthBand 2");
}

TEST_F(ScanTest, TheProcessOfAScanIsTheOneItStartedWith) {
    // The held end keeps the first scan open while the process is changed under it.
    ASSERT_EQ(module_->HoldEvents(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Start(), S_OK);
    SetProcess(SCAN_CALIBRATION);  // for the next scan
    ASSERT_EQ(module_->HoldEvents(VARIANT_FALSE), S_OK);
    Settle();
    EXPECT_TRUE(Has(Log(analysis_), "Compute"));
    EXPECT_FALSE(Has(Log(analysis_), "ExecuteCalibration"));
    EXPECT_EQ(Events(), (Lines{"state 3", "acquisition 0", "state 2", "analysis 0"}));
}

namespace {

// Calls the instrument from another thread while it is told of an end.
class ReadingBackSink : public quor::com::ComObject<ReadingBackSink, _IPMDKx47InstrumentEvents> {
public:
    explicit ReadingBackSink(CQuellis* object) : object_(object) {}
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        // The promise is shared with the thread, which may still be using it after the wait below
        // has given up and this call has returned.
        auto promise = std::make_shared<std::promise<LONG>>();
        std::future<LONG> answered = promise->get_future();
        std::thread([object = object_, promise] {
            LONG state = -1;
            object->get_State(&state);
            DOUBLE r1 = 0, r2 = 0;
            LONG verdict = 0;
            object->GetExtRatio2Results(&r1, &r2, &verdict);
            promise->set_value(state);
        }).detach();  // a blocked call fails the test below instead of hanging it
        // The answer is fetched once it is ready, because get would otherwise wait without a
        // limit.
        if (answered.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
            states.push_back(answered.get());
        else
            ++blocked;
        return S_OK;
    }
    // A plain pointer takes no reference. A counted one would form a cycle, as the instrument's
    // connection point holds the sink.
    CQuellis* object_;
    std::vector<LONG> states;
    int blocked = 0;
};

}  // namespace

TEST_F(ScanTest, ASinkCallingBackFromAnotherThreadIsNotBlocked) {
    CComPtr<ReadingBackSink> sink;
    ASSERT_EQ(ReadingBackSink::CreateInstance(&sink, object_.p), S_OK);
    Advise(_IPMDKx47InstrumentEvents::iid, sink->GetUnknown());
    SetProcess(SCAN_CALIBRATION);
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(sink->blocked, 0);
    // A calibration tells two ends, both after the ready state, so two answers of ready are
    // expected.
    EXPECT_EQ(sink->states, (std::vector<LONG>{Tavrick::IS_READY, Tavrick::IS_READY}));
}

namespace {

// On the analysis end of the first scan, starts the next from another
// thread and waits for that start, as a client that chains scans does.
class NextScanSink : public quor::com::ComObject<NextScanSink, _IPMDKx47InstrumentEvents> {
public:
    explicit NextScanSink(CQuellis* object) : object_(object) {}
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        // Lets other events pass, and the analysis end of the second scan too, which would
        // otherwise start a third.
        if (id != DISPID_AnalysisCompleted || started) return S_OK;
        started = true;
        // Shared for the same reason as in the sink above: the thread can outlast this call.
        auto promise = std::make_shared<std::promise<HRESULT>>();
        std::future<HRESULT> answered = promise->get_future();
        std::thread([object = object_, promise] {
            BSTR dut = SysAllocString(u"DUT-8");
            promise->set_value(object->Start(dut, FALSE));
            SysFreeString(dut);
        }).detach();  // a blocked start fails the test below instead of hanging it
        if (answered.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
            next = answered.get();
        return S_OK;
    }
    CQuellis* object_;
    bool started = false;
    HRESULT next = E_PENDING;  // still so when the start was blocked
};

}  // namespace

// The clients hear the first scan's end, then the second scan's start and
// end, in order, although the second began inside the first's event.
TEST_F(ScanTest, ASinkMayStartTheNextScanFromAnotherThreadAndWaitForIt) {
    CComPtr<NextScanSink> sink;
    ASSERT_EQ(NextScanSink::CreateInstance(&sink, object_.p), S_OK);
    Advise(_IPMDKx47InstrumentEvents::iid, sink->GetUnknown());
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(sink->next, S_OK);
    // Scan's own wait may return while the analysis of the chained scan is still running, so a
    // second round is needed before the events are compared.
    Settle();
    EXPECT_EQ(Events(), (Lines{"state 3", "acquisition 0", "state 2", "analysis 0", "state 3", "acquisition 0",
                               "state 2", "analysis 0"}));
    EXPECT_EQ(DUTs().size(), 2u);
}

// A qualification: its limits from the parameter map, its test, its envelope
// and results. `set` runs on the instrument before the scan.
struct QualificationCase {
    const char* name;
    eScanProcess process;
    // A plain function pointer, so the lambdas in the list below can't capture anything.
    void (*set)(CQuellis&);
    Lines expected;  // in the analysis log, in this order, from the band on
};

class Qualifications : public ScanTest, public ::testing::WithParamInterface<QualificationCase> {};

TEST_P(Qualifications, SendTheirLimitsAndKeepTheirResults) {
    const QualificationCase& c = GetParam();
    SetProcess(c.process);
    c.set(*object_);
    ASSERT_EQ(Scan(), S_OK);
    // The comparison starts at the band, so the calls before it don't matter to these cases.
    EXPECT_EQ(From(Log(analysis_), "put_UserWavelengthBand"), c.expected);
    EXPECT_EQ(Events(), (Lines{"state 3", "acquisition 0", "state 2", "analysis 0"}));
    EXPECT_NE(Dump().find("Data=[1024]"), std::string::npos);
}

// Limits that a case leaves unset are expected as 0. The arguments don't follow the order of the
// setters: the speed case sets the tolerance 0.1 first, yet it arrives after the deviation 0.02.
// The baseline case replaces the usual band 2 with its own 3, and the fringe case sends its
// offsets ahead of the laser parameters.
INSTANTIATE_TEST_SUITE_P(
    Cases, Qualifications,
    ::testing::Values(
        QualificationCase{"CourseAndPeak", SCAN_COURSE_AND_PIC, [](CQuellis&) {},
                          {"put_UserWavelengthBand 2", "SetHeNeParam 7", "SetOpticalCourseAndPeakAmplitudeParam 0 0 0",
                           "ExecuteQualificationTest 1", "PmdEnvelop", "GetMPIDPeaks", "GetOpticalRange"}},
        QualificationCase{"CourseAndPeakAmplitude", SCAN_COURSE_AND_PIC,
                          [](CQuellis& q) { q.put_MaxAmplitude(3.5); },
                          {"put_UserWavelengthBand 2", "SetHeNeParam 7",
                           "SetOpticalCourseAndPeakAmplitudeParam 0 0 3.5", "ExecuteQualificationTest 1", "PmdEnvelop",
                           "GetMPIDPeaks", "GetOpticalRange"}},
        QualificationCase{"Fringe", SCAN_INTERFERENCE_FRINGE_AMP, [](CQuellis& q) { q.put_FluctuationRatio(0.25); },
                          {"put_UserWavelengthBand 2", "SetOffsetNullingValues 512 498", "SetHeNeParam 7",
                           "SetInterferenceFringeAmpParam 0 0.25", "ExecuteQualificationTest 2", "RefEnvelop",
                           "GetModulationRatio", "GetMagnitudeVariation"}},
        QualificationCase{"Baseline", SCAN_BASELINE, [](CQuellis& q) { q.put_BaseLineAnalysisWavelength(3); },
                          {"put_UserWavelengthBand 3", "SetHeNeParam 7", "SetBaselineParam 0",
                           "ExecuteQualificationTest 6", "RefEnvelop", "GetBaselineQualityResult"}},
        QualificationCase{"Speed", SCAN_SPEED_VARIATION,
                          [](CQuellis& q) {
                              q.put_MeanSpeedTolerance(0.1);
                              q.put_StandDevSpeed(0.02);
                          },
                          {"put_UserWavelengthBand 2", "SetHeNeParam 7", "SetSpeedTestParam 0 0.02 0.1 0",
                           "ExecuteQualificationTest 7", "SpeedCurve", "GetQuickFluctuationSpeedResult",
                           "GetSlowFluctuationSpeedResult"}}),
    [](const ::testing::TestParamInfo<QualificationCase>& info) { return std::string(info.param.name); });

TEST_F(ScanTest, ThePeakListIsHandedOutOnceAndAFailedRangeKeepsTheOldRange) {
    SetProcess(SCAN_COURSE_AND_PIC);
    ASSERT_EQ(Scan(), S_OK);
    DOUBLE minimum = 0, maximum = 0;
    LONG course = -1, peak = -1;
    SAFEARRAY* peaks = nullptr;
    ASSERT_EQ(object_->GetOpticalCourseAndPeakResults(&minimum, &maximum, &peaks, &course, &peak), S_OK);
    EXPECT_EQ(Count(peaks), 3);
    EXPECT_EQ(minimum, -1.5);
    // The list belongs to the caller, who has to destroy it.
    SafeArrayDestroy(peaks);
    ASSERT_EQ(object_->GetOpticalCourseAndPeakResults(&minimum, &maximum, &peaks, &course, &peak), S_OK);
    // The first read took the list away, so a second one succeeds with none.
    EXPECT_EQ(peaks, nullptr);

    const LONG two[] = {1, 2};
    Set(analysis_, u"Peaks", ArrayOf(VT_I4, two, 2));
    // Would show as the minimum below if the failed reading had been taken over.
    Set(analysis_, u"MinDelay", CComVariant(-9.0));
    // The peaks are read before the range, so a failure here leaves the new peaks beside the old
    // range.
    Fail(analysis_, u"GetOpticalRange", E_FAIL, 1);
    ASSERT_EQ(Scan(), S_OK);
    // Reading the results comes after the analysis, so its failure doesn't change the code of the
    // event; the discarded record shows it.
    EXPECT_EQ(Events(), (Lines{"state 3", "acquisition 0", "state 2", "analysis 0"}));
    EXPECT_EQ(DUTs().size(), 1u);  // the second scan's record discarded
    ASSERT_EQ(object_->GetOpticalCourseAndPeakResults(&minimum, &maximum, &peaks, &course, &peak), S_OK);
    EXPECT_EQ(Count(peaks), 2);  // peaks new
    EXPECT_EQ(minimum, -1.5);                               // range old
    SafeArrayDestroy(peaks);

    // Two tests without a read between: the second one's list.
    ASSERT_EQ(Scan(), S_OK);
    const LONG one[] = {9};
    Set(analysis_, u"Peaks", ArrayOf(VT_I4, one, 1));
    ASSERT_EQ(Scan(), S_OK);
    ASSERT_EQ(object_->GetOpticalCourseAndPeakResults(&minimum, &maximum, &peaks, &course, &peak), S_OK);
    // One entry, not two or three: an unread list is replaced and the new one isn't added to it.
    EXPECT_EQ(Count(peaks), 1);
    SafeArrayDestroy(peaks);
}

TEST_F(ScanTest, AFalseAnswerGoesOnAndAWarningIsTheRecordsValidity) {
    // S_FALSE is a success code, so a check against S_OK in place of SUCCEEDED would stop the scan
    // at the first of these calls.
    for (const char16_t* call : {u"put_MotorSpeed", u"Scan", u"put_ScanMode", u"ScanInfo"}) Fail(module_, call, S_FALSE, 1);
    Fail(analysis_, u"Compute", S_FALSE, 1);
    Fail(inspection_, u"SetElectricalData", S_FALSE, 1);
    // The code is positive and so counts as a warning: the record is kept and carries the code as
    // its validity.
    Set(analysis_, u"AnalysisResult", CComVariant(LONG{0x45200001}));
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(Events(), (Lines{"state 3", "acquisition 0", "state 2", "analysis 45200001"}));
    // The log writes the code in decimal, 1159725057, while the event shows it in hexadecimal.
    EXPECT_TRUE(Has(Log(inspection_), "put_Validity " + std::to_string(0x45200001)));
    EXPECT_NE(Dump().find("PMDDelay=0.35"), std::string::npos);
}

TEST_F(ScanTest, TheAveragingCountIsWrittenLastInModesOneAndTwoOnly) {
    // 3 and -1 lie just outside the modes 0 to 2 and must not count as averaging.
    for (LONG mode : {0L, 1L, 2L, 3L, -1L}) {
        ASSERT_EQ(object_->put_AnalysisMode(mode), S_OK);
        ASSERT_EQ(Scan(), S_OK);
        const bool averaged = mode == 1 || mode == 2;
        EXPECT_EQ(Has(Log(analysis_), "get_NbAveragingCount"), averaged) << mode;
        // Being the last line of the log shows that the other values were written to the record
        // before it.
        EXPECT_EQ(Log(inspection_).back() == "put_NbAveragingCount 4", averaged) << mode;
    }
}

TEST_F(ScanTest, AFailedResultWriteDiscardsTheRecordAndReleasesTheEnvelope) {
    for (const char16_t* failing : {u"SignalWavlength", u"DataSet"}) {
        // The two calls belong to different components, so the failure must be set on the right
        // one. The names are compared as strings, since equal literals needn't share an address.
        PmdSimulation::IPmdSimulation* control = std::u16string(failing) == u"DataSet" ? inspection_ : analysis_;
        Fail(control, failing, E_FAIL, 1);
        ASSERT_EQ(Scan(), S_OK);
        // The analysis itself succeeded, so the clients still hear 0; the missing record and the
        // log text tell of the failure.
        EXPECT_EQ(Events(), (Lines{"state 3", "acquisition 0", "state 2", "analysis 0"}));
        EXPECT_EQ(Dump(), "");
        EXPECT_TRUE(Has(LogTexts(), "CScanManager::CompleteProcess"));
    }
}

TEST_F(ScanTest, ProgressFollowsTheModuleThenTheAnalysisAndCancelLetsTheModuleFinish) {
    ASSERT_EQ(module_->HoldEvents(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Start(), S_OK);
    LONG progress = 0;
    // Both values can be asked for here because the held end keeps the acquisition open.
    EXPECT_EQ(object_->AcquisitionProgressGet(&progress), S_OK);
    EXPECT_EQ(progress, 40);
    EXPECT_EQ(object_->AnalysisProgressGet(&progress), S_OK);
    EXPECT_EQ(progress, 60);
    ASSERT_EQ(object_->Cancel(), S_OK);
    EXPECT_EQ(State(), Tavrick::IS_BUSY);  // the module goes on
    ASSERT_EQ(module_->HoldEvents(VARIANT_FALSE), S_OK);
    Settle();
    EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "abort"}));
    // With no acquisition under way the call answers with a code of its own instead of a value.
    EXPECT_EQ(object_->AcquisitionProgressGet(&progress), QUELLIS_E_NOT_ACQUIRING);
    ASSERT_EQ(Scan(), S_OK);  // the next start clears the cancel
    EXPECT_EQ(Events(), (Lines{"state 3", "acquisition 0", "state 2", "analysis 0"}));
}

TEST_F(ScanTest, AnEndNoScanWaitsForIsDropped) {
    // These two ends come before any start; the scan after them must run as if they had not
    // happened.
    ASSERT_EQ(module_->FireEvent(ModuleKx47::DISPID_AcquisitionCompleted, 0, VARIANT_TRUE), S_OK);
    ASSERT_EQ(analysis_->FireEvent(PellmarLib::DISPID_AnalysisCompleted, 0, VARIANT_TRUE), S_OK);
    ASSERT_EQ(Scan(), S_OK);
    // A second end of the same scan.
    ASSERT_EQ(analysis_->FireEvent(PellmarLib::DISPID_AnalysisCompleted, kNoValidMeasurement, VARIANT_TRUE), S_OK);
    // If this late E_FAIL were taken for the scan's end, the state checked below would be
    // defective.
    ASSERT_EQ(module_->FireEvent(ModuleKx47::DISPID_AcquisitionCompleted, E_FAIL, VARIANT_TRUE), S_OK);
    EXPECT_EQ(Events(), (Lines{"state 3", "acquisition 0", "state 2", "analysis 0"}));
    EXPECT_NE(Dump().find("PMDDelay=0.35"), std::string::npos);
    EXPECT_EQ(State(), Tavrick::IS_READY);
    EXPECT_TRUE(Has(LogTexts(), "CScanManager::AnalyseResult: no scan waits for an acquisition"));
}

TEST_F(ScanTest, AModulePulledMidScan) {
    // During the acquisition: it ends at once with E_FAIL.
    Set(module_, u"AcquisitionTime", CComVariant(LONG{60000}));
    ASSERT_EQ(Start(), S_OK);
    ASSERT_EQ(module_->Pull(), S_OK);
    Settle();
    EXPECT_EQ(Events(), (Lines{"state 3", "state 5", "acquisition 80004005"}));
    EXPECT_EQ(Dump(), "");
    // A defective instrument refuses the start with its own code instead of trying the module.
    EXPECT_EQ(Start(), QUELLIS_E_DEFECTIVE);
}

TEST_F(ScanTest, AModulePulledAtTheAcquisitionEndOrDuringTheAnalysis) {
    ASSERT_EQ(analysis_->HoldEvents(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Start("first"), S_OK);
    // The acquisition's end has been handled here and the data handed on, so the analysis can
    // finish without the module.
    ASSERT_EQ(module_->WaitForEvents(5000), S_OK);
    ASSERT_EQ(module_->Pull(), S_OK);
    ASSERT_EQ(analysis_->HoldEvents(VARIANT_FALSE), S_OK);
    Settle();
    EXPECT_EQ(Events(), (Lines{"state 3", "acquisition 0", "state 2", "analysis 0"}));
    const std::string completed = Dump();
    EXPECT_NE(completed.find("PMDDelay=0.35"), std::string::npos);
    // The instrument still counts as ready, so the start gets as far as the module, whose error
    // comes back to the caller.
    EXPECT_EQ(Scan("second"), RPC_E_DISCONNECTED);
    EXPECT_EQ(Dump(), completed);  // no DUT left behind
}

TEST_F(ScanTest, AModulePulledWhenItsAcquisitionEnds) {
    ASSERT_EQ(module_->HoldEvents(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Start(), S_OK);
    // The end is already waiting for delivery, so this differs from a pull while the acquisition
    // still runs.
    ASSERT_EQ(module_->Pull(), S_OK);
    ASSERT_EQ(module_->HoldEvents(VARIANT_FALSE), S_OK);
    Settle();
    // 80010108 is RPC_E_DISCONNECTED. The state goes back to 2 and not to 5, the answer to an
    // acquisition that itself ends with E_FAIL.
    EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "acquisition 80010108"}));
    EXPECT_EQ(Dump(), "");
}

}  // namespace Quellis::testing
