/*
 * Exercises the analyser without a working module behind it: before Initialize, after an
 * Initialize that fails, when saving and loading without settings, and on release. The fixture
 * supplies the object and an advised sink, whose recorded states and texts show which
 * notifications went out. The checks depend on call order, because a failed Initialize still
 * changes what later calls answer.
 */
#include "instruments/pmd/quellis_resources.h"
#include "instruments/pmd/tests/quellis_fixture.h"

namespace Quellis::testing {
namespace {

// Returns whatever reached the stream even when Save fails, so a caller can expect an error and
// still inspect the partial output.
std::vector<BYTE> SavedBytes(IPersistStreamInit* object, HRESULT expected) {
    CComPtr<IStream> stream;
    EXPECT_EQ(quor::com::create_memory_stream(&stream), S_OK);
    EXPECT_EQ(object->Save(stream, TRUE), expected);
    std::vector<BYTE> bytes;
    quor::com::stream_bytes(stream, bytes);
    return bytes;
}

}  // namespace

TEST_F(QuellisTest, BeforeInitializeTheInstrumentIsUninitialisedAndRefusesWork) {
    LONG state = -1;
    EXPECT_EQ(object_->get_State(&state), S_OK);
    EXPECT_EQ(state, 0);
    BSTR text = nullptr;
    EXPECT_EQ(object_->get_StateText(&text), S_OK);
    EXPECT_EQ(quor::com::to_utf8(quor::com::bstr_view(text)), "Uninitialized");
    SysFreeString(text);
    EXPECT_EQ(object_->get_State(nullptr), E_POINTER);
    EXPECT_EQ(object_->get_StateText(nullptr), E_POINTER);

    // The 7 is a marker: the refused progress calls must leave the caller's variable as it was. A
    // null pointer is reported ahead of the missing initialisation.
    LONG progress = 7;
    EXPECT_EQ(object_->Start(nullptr, FALSE), QUELLIS_E_NOT_INITIALIZED);
    EXPECT_EQ(object_->DoOffsetNulling(), QUELLIS_E_NOT_INITIALIZED);
    EXPECT_EQ(object_->AcquisitionProgressGet(&progress), QUELLIS_E_NOT_INITIALIZED);
    EXPECT_EQ(object_->AnalysisProgressGet(&progress), QUELLIS_E_NOT_INITIALIZED);
    EXPECT_EQ(object_->AnalysisProgressGet(nullptr), E_POINTER);
    EXPECT_EQ(progress, 7);
    EXPECT_EQ(object_->Cancel(), E_UNEXPECTED);
    USHORT card = 9, link = 9, unit = 9, slot = 9;
    EXPECT_EQ(object_->GetLocation(&card, &link, nullptr, &slot), E_POINTER);
    EXPECT_EQ(object_->GetLocation(&card, &link, &unit, &slot), E_UNEXPECTED);
    EXPECT_EQ(card, 9);
    // Starts as VARIANT_TRUE so that the write is visible: the getter clears the flag even though
    // it answers E_NOTIMPL.
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(object_->get_ModuleFlag(&flag), E_NOTIMPL);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(object_->put_MinPosition(1.0), E_UNEXPECTED);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"CModuleKx47::put_MinPosition"}));
    EXPECT_EQ(object_->IsDirty(), S_FALSE);
    EXPECT_TRUE(sink_->states.empty());
}

TEST_F(QuellisTest, SaveWritesTheHeaderThenRefusesWithoutSettings) {
    // The leading 9 counts the eight letters of CQuellis plus the terminating NUL. Save writes
    // these 21 bytes before it fails for lack of settings.
    const std::vector<BYTE> header = {9, 0, 0, 0, 'C', 'Q', 'u', 'e', 'l', 'l', 'i', 's', 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(SavedBytes(As<IPersistStreamInit>(), E_POINTER), header);
    CComPtr<IStream> stream;
    ASSERT_EQ(quor::com::create_memory_stream(&stream, header), S_OK);
    // E_POINTER rather than the version error shows that the header was accepted and loading
    // stopped at the missing settings.
    EXPECT_EQ(As<IPersistStreamInit>()->Load(stream), E_POINTER);
    // A well-formed header with a correct length, 11 for ten letters and the NUL, but another
    // object's name.
    std::vector<BYTE> foreign = {11, 0, 0, 0, 'P', 'E', 'R', 'S', 'I', 'S', 'T', 'E', 'N', 'T', 0, 1, 0, 0, 0, 0, 0, 0, 0};
    CComPtr<IStream> other;
    ASSERT_EQ(quor::com::create_memory_stream(&other, foreign), S_OK);
    EXPECT_EQ(As<IPersistStreamInit>()->Load(other), SelvarTools::CS_E_INVALID_VERSION);
}

TEST_F(QuellisTest, WithoutTheResultsLibraryInitializeFailsDefectiveAndOnce) {
    BSTR options = Text("SIMULATE,NO_CALIB");
    EXPECT_EQ(object_->Initialize(1, 2, 3, 4, nullptr, options), REGDB_E_CLASSNOTREG);
    LONG state = 0;
    object_->get_State(&state);
    EXPECT_EQ(state, Tavrick::IS_DEFECTIVE);
    EXPECT_EQ(sink_->states, (std::vector<LONG>{5}));
    EXPECT_EQ(sink_->texts, (std::vector<std::string>{"Defective"}));
    // A failed attempt still counts as the one allowed: the second call is refused and sends no
    // further notification.
    EXPECT_EQ(object_->Initialize(1, 2, 3, 4, nullptr, options), QUELLIS_E_ALREADY_INITIALIZED);
    EXPECT_EQ(sink_->states.size(), 1u);
    USHORT card = 0, link = 0, unit = 0, slot = 0;
    // The location given to the failed Initialize is kept, whereas before any attempt GetLocation
    // answers E_UNEXPECTED.
    EXPECT_EQ(object_->GetLocation(&card, &link, &unit, &slot), S_OK);
    EXPECT_EQ((std::vector<USHORT>{card, link, unit, slot}), (std::vector<USHORT>{1, 2, 3, 4}));
    EXPECT_EQ(object_->Start(nullptr, FALSE), QUELLIS_E_DEFECTIVE);
    // The options held no engineering code, so this setter is refused, while the base line
    // wavelength below is still accepted.
    EXPECT_EQ(object_->put_MaxPosition(2.0), QUELLIS_E_ENGINEERING_ONLY);
    EXPECT_EQ(object_->put_BaseLineAnalysisWavelength(3), S_OK);
    EXPECT_EQ(object_->get_ModuleFlag(nullptr), E_POINTER);
    // Not Ready: the module is left alone and nothing is notified.
    EXPECT_EQ(object_->PrepareForRemoval(), S_OK);
    EXPECT_EQ(sink_->states.size(), 1u);
    SysFreeString(options);
}

TEST_F(QuellisTest, ReleasingTheObjectLetsGoOfItsSinks) {
    // Release returns the remaining count, so an AddRef and Release pair reads it without changing
    // it. The reading has to come before the object is dropped to give a figure to compare with.
    sink_->AddRef();
    const ULONG advised = sink_->Release();
    object_ = nullptr;
    sink_->AddRef();
    EXPECT_EQ(sink_->Release(), advised - 2);  // the point's reference and the table's
}

}  // namespace Quellis::testing
