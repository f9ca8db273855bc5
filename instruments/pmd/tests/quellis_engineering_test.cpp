// The settings stream and the engineering interfaces over the stand-ins.
#include <filesystem>
#include <fstream>

#include "instruments/pmd/calibration_file.h"
#include "instruments/pmd/quellis_resources.h"
#include "instruments/pmd/tests/quellis_module_fixture.h"
#include "platform/com/safearray.h"
#include "platform/win/machine_root.h"

namespace Quellis::testing {
namespace {

// Options carrying the code that opens the engineering methods; without it they answer
// QUELLIS_E_ENGINEERING_ONLY.
constexpr char kEngineering[] = "SIMULATE{5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}";

// Saves with TRUE, which asks the object to clear its modified mark, so a call here changes what
// IsDirty answers next.
std::vector<BYTE> Saved(IPersistStreamInit* object) {
    CComPtr<IStream> stream;
    EXPECT_EQ(quor::com::create_memory_stream(&stream), S_OK);
    EXPECT_EQ(object->Save(stream, TRUE), S_OK);
    std::vector<BYTE> bytes;
    quor::com::stream_bytes(stream, bytes);
    return bytes;
}

std::string FileText(const char* windows_path) {
    // Binary, so that \r\n reaches the comparison unchanged. A file that does not open gives an
    // empty string, not a failure.
    std::ifstream in(*quor::win::map_path(windows_path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const char* windows_path, const std::string& bytes) {
    const auto path = *quor::win::map_path(windows_path);
    // The folder may not exist yet in the fresh machine root; an existing file of the same name is
    // replaced whole.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST_F(QuellisModuleTest, SettingsSaveTheHeaderThenTheParametersAndLoadSendsTheOffsets) {
    ASSERT_EQ(InitReady(), S_OK);
    CComPtr<IPersistStreamInit> persist = As<IPersistStreamInit>();
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    const std::vector<BYTE> bytes = Saved(persist);
    // 21 bytes: the name's length as a little-endian 32-bit number, 9 for the eight letters of
    // CQuellis and the closing zero; those nine bytes; then two more 32-bit numbers, 1 at offset
    // 13 and 0 at offset 17.
    const std::vector<BYTE> header = {9, 0, 0, 0, 'C', 'Q', 'u', 'e', 'l', 'l', 'i', 's', 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // Strictly greater: the parameters must follow the header, and the range built below needs at
    // least the header's length.
    ASSERT_GT(bytes.size(), header.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + header.size()), header);
    ULARGE_INTEGER size{};
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, bytes.size());

    // The module's nulling stored its offsets in the parameters: they are saved and, loaded, sent back.
    ASSERT_EQ(object_->DoOffsetNulling(), S_OK);
    // The offsets are stored when the nulling ends, so the dirty check has to wait for that end.
    Settle();
    EXPECT_EQ(persist->IsDirty(), S_OK);
    const std::vector<BYTE> changed = Saved(persist);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    CComPtr<IStream> stream;
    ASSERT_EQ(quor::com::create_memory_stream(&stream, changed), S_OK);
    ASSERT_EQ(module_->ClearLog(), S_OK);
    EXPECT_EQ(persist->Load(stream), S_OK);
    // The log was emptied just before the load, so sending the offsets is all that a load asks of
    // the module.
    EXPECT_EQ(Log(module_), (std::vector<std::string>{"SetOffsets 2"}));
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // Parameters that keep answering "modified" hold a clearing Save for a
    // bounded time only, and stay dirty.
    CComVariant modified(true);
    ASSERT_EQ(parameters_->SetValue(CComBSTR(u"Modified"), modified), S_OK);
    Saved(persist);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(parameters_->SetValue(CComBSTR(u"Modified"), CComVariant()), S_OK);

    // Older settings cut short are refused whole: the parameters stay as they are.
    const std::vector<BYTE> newest = Saved(persist);
    CComPtr<IStream> cut;
    ASSERT_EQ(quor::com::create_memory_stream(&cut, std::vector<BYTE>(bytes.begin(), bytes.end() - 1)), S_OK);
    EXPECT_TRUE(FAILED(persist->Load(cut)));
    EXPECT_EQ(Saved(persist), newest);
    // Without this difference the check above would prove nothing: a load that wrongly went
    // through could leave the same bytes.
    EXPECT_NE(newest, bytes);

    // Minor 1 is refused before the parameters see it.
    std::vector<BYTE> newer = changed;
    // Offset 17 is 4 for the length, 9 for the name and 4 for the major number: the low byte of
    // the minor.
    newer[17] = 1;
    CComPtr<IStream> refused;
    ASSERT_EQ(quor::com::create_memory_stream(&refused, newer), S_OK);
    ASSERT_EQ(parameters_->ClearLog(), S_OK);
    EXPECT_EQ(persist->Load(refused), SelvarTools::CS_E_INVALID_VERSION);
    EXPECT_FALSE(Logged(parameters_, "Load"));
}

TEST_F(QuellisModuleTest, WithTheModeOffEveryEngineeringMethodIsRefusedAndLogged) {
    ASSERT_EQ(InitReady(), S_OK);
    quor::outside::clear_event_log_records();
    CComPtr<CQuellis> o = object_;
    DOUBLE d = 0;
    LONG l = 0;
    SAFEARRAY* list = nullptr;
    BSTR text = nullptr;
    SAFEARRAY* spectrum = nullptr;
    // The calls run while the list is built, and a braced list is evaluated from left to right, so
    // the log must come out in the order of this table. The null file names and null arrays do not
    // matter: the mode is checked first.
    const std::vector<std::pair<HRESULT, const char*>> calls = {
        {o->put_MinPosition(1), "CModuleKx47::put_MinPosition"},
        {o->put_MaxPosition(1), "CModuleKx47::put_MaxPosition"},
        {o->put_MaxAmplitude(1), "CModuleKx47::put_MaxAmplitude"},
        {o->put_ModulationRatio(1), "CModuleKx47::put_ModulationRatio"},
        {o->put_FluctuationRatio(1), "CModuleKx47::put_FluctuationRatio"},
        {o->put_MaxMinRatio(1), "CModuleKx47::put_MaxMinRatio"},
        {o->put_PhaseDifference(1), "CModuleKx47::put_PhaseDifference"},
        {o->put_PhaseDifferenceTolerance(1), "CModuleKx47::put_PhaseDifferenceTolerance"},
        {o->put_Comp2FAmplitude(1), "CModuleKx47::put_Comp2FAmplitude"},
        {o->put_BaselineParamSrc(1), "CModuleKx47::put_BaselineParamSrc"},
        {o->put_MeanSpeed(1), "CModuleKx47::put_MeanSpeed"},
        {o->put_MeanSpeedTolerance(1), "CModuleKx47::put_MeanSpeedTolerance"},
        {o->put_StandDevSpeed(1), "CModuleKx47::put_StandDevSpeed"},
        {o->put_MinMaxDeviationSpeed(1), "CModuleKx47::put_MinMaxDeviationSpeed"},
        {o->SetReferenceSpectrumForCalibration(&spectrum, 1, 1), "CQuellis::SetReferenceSpectrumForCalibration"},
        {o->put_AutoScale(TRUE), "CQuellis::put_AutoScale"},
        {o->put_ScaleIndex(1), "CQuellis::put_ScaleIndex"},
        {o->put_ScanProcess(SCAN_BASELINE), "CQuellis::put_ScanProcess"},
        {o->BuildCalibrationResultAndSaveToFile(nullptr), "CQuellis::BuildCalibrationResultAndSaveToFile"},
        {o->WriteCalibrationFileToFlash(nullptr), "CQuellis::WriteCalibrationFileToFlash"},
        {o->CloseLaser(), "CModuleKx47::CloseLaser"},
        {o->GetOpticalCourseAndPeakResults(&d, &d, &list, &l, &l), "CQuellis::GetOpticalCourseAndPeakResults"},
        {o->GetInterferenceFringeAmpResults(&d, &d, &l, &l), "CQuellis::GetInterferenceFringeAmpResults"},
        {o->GetExtRatio2Results(&d, &d, &l), "CModuleKx47::GetExtRatio2Results"},
        {o->GetExtRatio1Results(&d, &d, &l, &l), "CModuleKx47::GetExtRatio1Results"},
        {o->GetBaselineQualityResult(&d, &l), "CModuleKx47::GetBaselineQualityResult"},
        {o->GetSpeedVariationResult(&d, &d, &d, &l, &l, &l), "CModuleKx47::GetSpeedVariationResult"},
        {o->GetAutoScaleInfo(&text), "CModuleKx47::GetAutoScaleInfo"},
    };
    std::vector<std::string> expected;
    for (const auto& [hr, name] : calls) {
        EXPECT_EQ(hr, QUELLIS_E_ENGINEERING_ONLY) << name;
        expected.push_back(name);
    }
    // Whole equality: one record for each refused call and no other.
    EXPECT_EQ(LogTexts(), expected);
    EXPECT_FALSE(Logged(module_, "put_AutoScale 1"));
    // Outside the mode the wavelength still goes.
    EXPECT_EQ(o->put_BaseLineAnalysisWavelength(3), S_OK);
    EXPECT_EQ(o->put_ReferenceLaserWavelength(1310.5), S_OK);
    EXPECT_EQ(o->get_ReferenceLaserWavelength(&d), S_OK);
    EXPECT_EQ(d, 1310.5);
    EXPECT_EQ(o->get_ReferenceLaserWavelength(nullptr), E_POINTER);
}

TEST_F(QuellisModuleTest, EngineeringCallsReachTheModuleAndPassItsAnswers) {
    ASSERT_EQ(InitReady(kEngineering), S_OK);
    EXPECT_EQ(object_->put_AutoScale(TRUE), S_OK);
    Set(module_, u"AutoScaleInfo", CComVariant("x"));
    Fail(module_, u"put_ScaleIndex", S_FALSE, 1);
    // A success code of the module's, here S_FALSE, is answered as S_OK, while a failure such as
    // the E_ACCESSDENIED below is passed on as it is.
    EXPECT_EQ(object_->put_ScaleIndex(2), S_OK);
    Fail(module_, u"put_AutoScale", E_ACCESSDENIED, 1);
    EXPECT_EQ(object_->put_AutoScale(FALSE), E_ACCESSDENIED);
    EXPECT_TRUE(Logged(module_, "put_ScaleIndex 2"));
    BSTR info = nullptr;
    EXPECT_EQ(object_->GetAutoScaleInfo(&info), S_OK);
    EXPECT_EQ(quor::com::to_utf8(quor::com::bstr_view(info)), "x");
    SysFreeString(info);
    Fail(analysis_, u"SetReferenceSpectrum", E_INVALIDARG, 1);
    SAFEARRAY* spectrum = nullptr;
    // The address is good though the array behind it is null, so the call reaches the analysis and
    // brings back its refusal; a null address is refused with E_POINTER.
    EXPECT_EQ(object_->SetReferenceSpectrumForCalibration(&spectrum, 1, 1), E_INVALIDARG);
    EXPECT_EQ(object_->SetReferenceSpectrumForCalibration(nullptr, 1, 1), E_POINTER);
    EXPECT_EQ(object_->put_ScanProcess(static_cast<eScanProcess>(9)), E_INVALIDARG);
    EXPECT_EQ(object_->CloseLaser(), S_OK);
    EXPECT_TRUE(Logged(module_, "CloseLaser"));

    // Null out-pointers are refused and nothing is written.
    DOUBLE d = 7;
    LONG l = 7;
    SAFEARRAY* peaks = nullptr;
    // Each call has a single null pointer, placed first, in the middle or last. The other pointers
    // lead to the marks set above, so a method that wrote before checking its arguments would be
    // caught.
    const HRESULT refused[] = {
        object_->GetOpticalCourseAndPeakResults(&d, &d, &peaks, &l, nullptr),
        object_->GetInterferenceFringeAmpResults(nullptr, &d, &l, &l),
        object_->GetExtRatio2Results(&d, nullptr, &l),
        object_->GetExtRatio1Results(&d, &d, &l, nullptr),
        object_->GetBaselineQualityResult(nullptr, &l),
        object_->GetSpeedVariationResult(&d, &d, &d, &l, &l, nullptr),
        object_->GetAutoScaleInfo(nullptr),
    };
    for (HRESULT hr : refused) EXPECT_EQ(hr, E_POINTER);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(peaks, nullptr);
}

TEST_F(QuellisModuleTest, TheCalibrationResultIsFiledAndAFileGoesToTheFlash) {
    ASSERT_EQ(InitReady(kEngineering), S_OK);
    // The folder is made by the test because saving does not make it: the name under nowhere below
    // fails.
    std::filesystem::create_directories(*quor::win::map_path("C:\\cal"));
    BSTR name = Text("C:\\cal\\result");
    EXPECT_EQ(object_->BuildCalibrationResultAndSaveToFile(name), S_OK);
    SysFreeString(name);
    // The length is given because the bytes contain zeros, where a C string would stop. It is 12
    // for three numbers of four bytes each, the same three that the text file beside it lists one
    // to a line.
    EXPECT_EQ(FileText("C:\\cal\\result"), std::string("\x00\x00\xC0\x3F\x00\x00\x00\xC0\x00\x00\x80\x3E", 12));
    EXPECT_EQ(FileText("C:\\cal\\result.txt"), "1.5\r\n-2\r\n0.25\r\n");
    BSTR unwritable = Text("C:\\nowhere\\result");
    EXPECT_TRUE(FAILED(object_->BuildCalibrationResultAndSaveToFile(unwritable)));
    SysFreeString(unwritable);

    struct Case {
        std::size_t bytes;
        const char* sent;
    };
    // The file is sent as four-byte numbers and a remainder is dropped: 12 bytes give 3, 10 give 2
    // with two bytes left over. An empty file is no error and sends 0.
    for (const Case& c : {Case{12, "WriteCalibrationToFlash 3"}, Case{10, "WriteCalibrationToFlash 2"},
                          Case{0, "WriteCalibrationToFlash 0"}}) {
        WriteFile("C:\\cal\\flash", std::string(c.bytes, '\x01'));
        BSTR file = Text("C:\\cal\\flash");
        EXPECT_EQ(object_->WriteCalibrationFileToFlash(file), S_OK);
        SysFreeString(file);
        EXPECT_EQ(Log(module_).back(), c.sent);
    }
    ASSERT_EQ(module_->ClearLog(), S_OK);
    BSTR missing = Text("C:\\cal\\missing");
    EXPECT_EQ(object_->WriteCalibrationFileToFlash(missing), HRESULT_FROM_WIN32(2));
    // A null name is answered like a missing file, with the Windows code 2, file not found.
    EXPECT_EQ(object_->WriteCalibrationFileToFlash(nullptr), HRESULT_FROM_WIN32(2));
    SysFreeString(missing);
    // One four-byte number beyond the limit. The empty log below shows that the missing, unnamed
    // and oversized files were refused before the module was asked.
    WriteFile("C:\\cal\\huge", std::string(kCalibrationFileMaxBytes + 4, '\0'));
    BSTR huge = Text("C:\\cal\\huge");
    EXPECT_EQ(object_->WriteCalibrationFileToFlash(huge), kCalibrationFileTooLarge);
    SysFreeString(huge);
    EXPECT_TRUE(Log(module_).empty());
    Fail(module_, u"WriteCalibrationToFlash", static_cast<HRESULT>(0xC5000004), 1);
    BSTR file = Text("C:\\cal\\flash");
    // The file itself is one that was accepted above, so the failure is the module's, handed on
    // unchanged.
    EXPECT_EQ(object_->WriteCalibrationFileToFlash(file), static_cast<HRESULT>(0xC5000004));
    SysFreeString(file);
}

}  // namespace Quellis::testing
