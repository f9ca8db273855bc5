// The extinction-ratio scans and the data helpers behind them: the raw data
// file of the first, the ratios and verdict of the second, the copy of an
// array's values and the scan information record's fields.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "instruments/pmd/SafeArrayToVector.h"
#include "instruments/pmd/scan_data.h"
#include "instruments/pmd/tests/scan_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/machine_root.h"

namespace Quellis::testing {
namespace {

using Lines = std::vector<std::string>;

// Binary mode keeps each CR LF pair as stored. A file that cannot be opened gives "(missing)",
// while an empty one gives an empty string, because inserting no characters marks text as failed
// and not in.
std::string FileText(const std::string& windows_path) {
    const auto path = quor::win::map_path(windows_path);
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : "(missing)";
}

// The caller owns the array and must destroy it. The lower bound shifts only the indices; the
// values are copied from the first element in memory. Access is released again because
// SafeArrayDestroy refuses a locked array.
SAFEARRAY* Array16(LONG lower, std::vector<USHORT> values) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lower};
    SAFEARRAY* made = SafeArrayCreate(VT_UI2, 1, &bound);
    void* data = nullptr;
    if (!values.empty() && SUCCEEDED(SafeArrayAccessData(made, &data))) {
        std::memcpy(data, values.data(), values.size() * sizeof(USHORT));
        SafeArrayUnaccessData(made);
    }
    return made;
}

}  // namespace

TEST_F(ScanTest, TheFirstExtinctionRatioScanWritesItsRawDataToANewFile) {
    // The folder has to exist beforehand: the scan fails on a missing one, as the end of this test
    // shows.
    std::filesystem::create_directories(*quor::win::map_path("C:\\er"));
    ASSERT_EQ(object_->put_ExtRatio1ResultDir(CComBSTR(u"C:\\er")), S_OK);
    SetProcess(SCAN_EXT_RATIO_1);
    // Seven samples make n = 3, so 10, 11 and 12 pair with 13, 14 and 15, and the 16 is dropped.
    Set(module_, u"AcquisitionData", Samples({10, 11, 12, 13, 14, 15, 16}));
    // The third field of SYSTEMTIME is the day of the week and the fourth the day of the month, so
    // the file name has month 5, then day 2, without zero padding.
    SYSTEMTIME at{2003, 5, 5, 2, 15, 13, 38, 0};
    ASSERT_TRUE(SetLocalTime(&at));
    ASSERT_EQ(Scan(), S_OK);
    ASSERT_EQ(Scan(), S_OK);  // in the same second
    EXPECT_EQ(FileText("C:\\er\\TEST3_2003_5_2_15_13_38.asc"), "10\t13\r\n11\t14\r\n12\t15\r\n");
    // The name is already taken by the first scan's file, so the second gets a suffix and neither
    // file is lost.
    EXPECT_EQ(FileText("C:\\er\\TEST3_2003_5_2_15_13_38_2.asc"), "10\t13\r\n11\t14\r\n12\t15\r\n");
    EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "analysis 0", "acquisition 0"}));
    DOUBLE phase = -1, amplitude = -1;
    LONG angle = 0, compAmp = 0;
    // The call itself succeeds. The two LONG outputs carry E_NOTIMPL as their values, so a caller
    // has to look at them and not only at the returned code.
    ASSERT_EQ(object_->GetExtRatio1Results(&phase, &amplitude, &angle, &compAmp), S_OK);
    EXPECT_EQ((std::vector<double>{phase, amplitude}), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(angle, E_NOTIMPL);
    EXPECT_EQ(compAmp, E_NOTIMPL);
    EXPECT_TRUE(Log(analysis_).size() == 1 && Log(analysis_)[0] == "put_AnalysisMode 0");

    // A folder that does not exist fails the scan; the results stay.
    ASSERT_EQ(object_->put_ExtRatio1ResultDir(CComBSTR(u"C:\\missing")), S_OK);
    // Scan still returns S_OK; the failure arrives in the acquisition event as 80070003, the
    // HRESULT form of the Win32 path-not-found error, with no analysis event before it.
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "acquisition 80070003"}));
}

TEST_F(ScanTest, TheSecondExtinctionRatioScanComputesItsRatiosAndVerdict) {
    SetProcess(SCAN_EXT_RATIO_2);
    ASSERT_EQ(object_->put_MaxMinRatio(25.0), S_OK);
    // The samples are v0 to v3 in order. 1000/10 and 2000/20 are both 100, which is 20 dB, and 20
    // lies below the 25 set above, so the verdict is 1.
    Set(module_, u"AcquisitionData", Samples({1000, 2000, 10, 20}));
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "analysis 0", "acquisition 0"}));
    DOUBLE r1 = 0, r2 = 0;
    LONG verdict = -1;
    ASSERT_EQ(object_->GetExtRatio2Results(&r1, &r2, &verdict), S_OK);
    EXPECT_EQ(r1, 20.0);
    EXPECT_EQ(r2, 20.0);
    EXPECT_EQ(verdict, 1);
    EXPECT_TRUE(Log(inspection_).empty());

    // Three samples cannot supply four inputs, so the acquisition event reports 80004005, which is
    // E_FAIL, and no analysis event is sent.
    Set(module_, u"AcquisitionData", Samples({1000, 2000, 10}));
    ASSERT_EQ(Scan(), S_OK);
    EXPECT_EQ(Events(), (Lines{"state 3", "state 2", "acquisition 80004005"}));
    ASSERT_EQ(object_->GetExtRatio2Results(&r1, &r2, &verdict), S_OK);
    EXPECT_EQ(verdict, 1);  // the last scan's results stay
}

TEST_F(ScanTest, EachExtinctionRatioScanLeavesTheOthersResults) {
    DOUBLE r1 = -1, r2 = -1;
    LONG verdict = -1;
    ASSERT_EQ(object_->GetExtRatio2Results(&r1, &r2, &verdict), S_OK);  // before any scan
    EXPECT_EQ((std::vector<double>{r1, r2}), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(verdict, 0);
    std::filesystem::create_directories(*quor::win::map_path("C:\\er"));
    ASSERT_EQ(object_->put_ExtRatio1ResultDir(CComBSTR(u"C:\\er")), S_OK);
    SetProcess(SCAN_EXT_RATIO_2);
    Set(module_, u"AcquisitionData", Samples({1000, 2000, 10, 20}));
    ASSERT_EQ(Scan(), S_OK);
    SetProcess(SCAN_EXT_RATIO_1);
    // The module still holds the four samples of the scan before, so this one needs no data of its
    // own.
    ASSERT_EQ(Scan(), S_OK);
    ASSERT_EQ(object_->GetExtRatio2Results(&r1, &r2, &verdict), S_OK);
    EXPECT_EQ((std::vector<double>{r1, r2}), (std::vector<double>{20.0, 20.0}));
    // The same samples gave 1 against a threshold of 25. This test sets none, so the 0 shows that
    // the starting threshold is not above 20.
    EXPECT_EQ(verdict, 0);
    SetProcess(SCAN_EXT_RATIO_2);
    // The ratios are now 10 dB each; the first scan's E_NOTIMPL marks must survive this scan.
    Set(module_, u"AcquisitionData", Samples({100, 100, 10, 10}));
    ASSERT_EQ(Scan(), S_OK);
    DOUBLE phase = -1, amplitude = -1;
    LONG angle = 0, compAmp = 0;
    ASSERT_EQ(object_->GetExtRatio1Results(&phase, &amplitude, &angle, &compAmp), S_OK);
    EXPECT_EQ(angle, E_NOTIMPL);
    EXPECT_EQ(compAmp, E_NOTIMPL);
}

// 5/0 is infinity, which is below no threshold; 0/5 leads to log10(0), minus infinity; 0/0 is NaN.
// The last two cases lie around equality: 10 dB is not below 10.0 but is below 10.5.
TEST(ExtRatio2, RatiosFollowIeeeRulesAndNotANumberIsBelow) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        USHORT v0, v2;
        double threshold;
        double ratio1;
        long verdict;
    };
    // v1, v3 = 10, 1 give ratio2 10 dB.
    const Case cases[] = {
        {5, 0, 0.0, inf, 0},     {0, 5, 0.0, -inf, 1}, {0, 0, 0.0, NAN, 1},
        {10, 100, 0.0, -10.0, 1}, {100, 10, 10.0, 10.0, 0}, {100, 10, 10.5, 10.0, 1},
    };
    for (const Case& c : cases) {
        // The second ratio stays at 10 dB, so for thresholds up to 10 the verdict depends on the
        // first ratio alone.
        const ExtRatio2 result = ComputeExtRatio2(c.v0, 10, c.v2, 1, c.threshold);
        // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(c.ratio1))
            EXPECT_TRUE(std::isnan(result.ratio1));
        else
            EXPECT_EQ(result.ratio1, c.ratio1) << c.v0 << "/" << c.v2;
        EXPECT_EQ(result.ratio2, 10.0);
        EXPECT_EQ(result.verdict, c.verdict) << c.v0 << "/" << c.v2 << " at " << c.threshold;
    }
    EXPECT_EQ(ComputeExtRatio2(1000, 2000, 10, 20, 20.0).verdict, 0);  // equal is not below
}

TEST(ExtRatio1, LinesPairTheHalvesAndDropAnOddLastValue) {
    EXPECT_EQ(ExtRatio1Lines({}), "");
    EXPECT_EQ(ExtRatio1Lines({7}), "");
    // Covers the shortest and the longest decimal in one line; 65535 uses all five characters that
    // Decimal allows.
    EXPECT_EQ(ExtRatio1Lines({0, 65535}), "0\t65535\r\n");
    EXPECT_EQ(ExtRatio1Lines({1, 2, 3, 4, 5}), "1\t3\r\n2\t4\r\n");
}

TEST(SafeArrayToVectorTest, CopiesTheFirstDimensionFromItsLowerBound) {
    struct Case {
        LONG lower;
        std::vector<USHORT> values;
        std::vector<std::uint16_t> start, expected;
    };
    const Case cases[] = {
        {1, {10, 20, 30, 40}, {}, {10, 20, 30, 40}},
        {1, {10, 20, 30, 40}, {7}, {7, 10, 20, 30, 40}},
        {-2, {1, 2, 3, 0xFFFF}, {}, {1, 2, 3, 65535}},
        {0, {}, {5}, {5}},
    };
    for (const Case& c : cases) {
        SAFEARRAY* array = Array16(c.lower, c.values);
        // Starting from existing contents shows that the copy appends: {7} becomes {7, 10, 20, 30,
        // 40}.
        std::vector<std::uint16_t> v = c.start;
        EXPECT_EQ(SafeArrayToVector(array, v), S_OK);
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(SafeArrayDestroy(array), S_OK) << "the data lock was left";  // the vector is its own
        EXPECT_EQ(v, c.expected);
    }
    // Two dimensions: the first one's elements, from the data's start.
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {2, 0}};
    SAFEARRAY* square = SafeArrayCreate(VT_UI2, 2, bounds);
    std::vector<std::uint16_t> v;
    EXPECT_EQ(SafeArrayToVector(square, v), S_OK);
    // The array has 3 x 2 = 6 elements, and only as many as the first dimension counts are copied.
    EXPECT_EQ(v.size(), 3u);
    SafeArrayDestroy(square);
}

TEST(SafeArrayToVectorTest, AMissingArrayOrAnotherWidthAppendsNothing) {
    std::vector<std::uint16_t> v{1};
    EXPECT_EQ(SafeArrayToVector(static_cast<SAFEARRAY*>(nullptr), v), E_INVALIDARG);
    // Four-byte elements for a two-byte vector, and below two-byte elements for a one-byte vector:
    // a mismatch is refused in either direction.
    SAFEARRAY* wide = SafeArrayCreateVector(VT_I4, 0, 4);
    EXPECT_EQ(SafeArrayToVector(wide, v), E_INVALIDARG);
    std::vector<std::uint8_t> bytes;
    SAFEARRAY* words = SafeArrayCreateVector(VT_UI2, 0, 4);
    EXPECT_EQ(SafeArrayToVector(words, bytes), E_INVALIDARG);
    EXPECT_EQ(v, std::vector<std::uint16_t>{1});
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(SafeArrayDestroy(wide), S_OK);
    EXPECT_EQ(SafeArrayDestroy(words), S_OK);
}

TEST(ScanInfoRecordTest, FieldsAreLittleEndianAtTheirOffsets) {
    std::vector<std::uint8_t> bytes(40, 0);
    // 0xC8 must come out as 200; sign extension would turn it into a huge unsigned number.
    bytes[1] = 0xC8;
    // -3.25 is exact in single precision, so the widened double can be compared for equality.
    const float power = -3.25f;
    std::memcpy(&bytes[34], &power, 4);
    // Only the last byte is set, so it must land in the top bits; the opposite byte order would
    // give 128.
    bytes[30] = 0x00, bytes[31] = 0x00, bytes[32] = 0x00, bytes[33] = 0x80;
    ScanInfoRecord record{};
    ASSERT_TRUE(DecodeScanInfo(bytes.data(), bytes.size(), record));
    EXPECT_EQ(record.heNeFrequency, 200u);
    EXPECT_EQ(record.speed, 0x80000000u);
    EXPECT_EQ(record.powerLevel, -3.25);
    // One byte short of kScanInfoBytes is already refused.
    EXPECT_FALSE(DecodeScanInfo(bytes.data(), 39, record));
    EXPECT_FALSE(DecodeScanInfo(nullptr, 0, record));
}

}  // namespace Quellis::testing
