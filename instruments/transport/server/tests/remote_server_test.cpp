// What the SCPI executive and automation clients see of the instrument
// object besides its start: error information, the one IDispatch, the
// contract methods it does not serve, the remote server and the two
// status-register sets.
#include "instruments/transport/server/tests/instrument_fixture.h"
#include "platform/com/tests/slot_positions.h"

using namespace quor::transport;
using namespace quor::transport::testing;
using DrummelLib::IKvRemoteServer;
using DrummelLib::IKvScpiModel;

namespace {

// One row of the table below: a label for the failure message, the getter as a member pointer, and
// the value expected before anything is written. The ReadEvent methods share the getters'
// signature, so they fit the same table.
struct RegisterCase {
    const char* name;
    HRESULT (IKvScpiModel::*get)(SHORT*);
    SHORT fresh;
};

// The value starts at 0x5A5A, which no test expects, so a getter that answers S_OK without writing
// is caught.
SHORT Read(IKvScpiModel& model, HRESULT (IKvScpiModel::*get)(SHORT*)) {
    SHORT value = 0x5A5A;
    EXPECT_EQ((model.*get)(&value), S_OK);
    return value;
}

}  // namespace

TEST(InstrumentContractPositions, MembersSitWhereClientsCallThem) {
    using namespace quor::com::testing;
    using namespace Tavrick;
    // Slots count from 0 and include the three of IUnknown, so 3 is the first method an interface
    // adds itself. Compiled clients call by slot: a method inserted or moved shifts those behind
    // it, and such clients would then call the wrong one.
    const Position positions[] = {
        {"IInstrument::get_StateText", SlotOf(&IInstrument::get_StateText), 4},
        {"IInstrument::RestoreDefaultConfig", SlotOf(&IInstrument::RestoreDefaultConfig), 5},
        {"IMonoModuleInstrument::GetLocation", SlotOf(&IMonoModuleInstrument::GetLocation), 3},
        {"IMonoModuleInstrument::get_SerialNumber", SlotOf(&IMonoModuleInstrument::get_SerialNumber), 5},
        {"IMonoModuleInstrument::get_DSPVersions", SlotOf(&IMonoModuleInstrument::get_DSPVersions), 10},
        {"IInitializeInstrumentLocation::Initialize", SlotOf(&IInitializeInstrumentLocation::Initialize), 3},
        {"IInitializeInstrument::Initialize", SlotOf(&IInitializeInstrument::Initialize), 3},
        {"INamedInstrument::get_Name", SlotOf(&INamedInstrument::get_Name), 3},
        {"IInstrumentEvents::InstrumentStateTextChanged", SlotOf(&IInstrumentEvents::InstrumentStateTextChanged), 4},
    };
    ExpectPositions(positions);
}

TEST_F(InstrumentTest, ErrorInformationIsPromisedForTheEightInterfaces) {
    const IID supported[] = {IPirrow::iid,
                             Tavrick::IInstrument::iid,
                             Tavrick::IInitializeInstrumentLocation::iid,
                             Tavrick::IInitializeInstrument::iid,
                             Tavrick::INamedInstrument::iid,
                             Tavrick::IMonoModuleInstrument::iid,
                             IKvRemoteServer::iid,
                             IKvScpiModel::iid};
    for (const IID& iid : supported) EXPECT_EQ(instrument->InterfaceSupportsErrorInfo(iid), S_OK);
    // The object does serve IDispatch, but it promises error information only for the interfaces
    // listed above.
    EXPECT_EQ(instrument->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(InstrumentTest, OneDualInterfaceServesTheDispatch) {
    UINT count = 0;
    EXPECT_EQ(instrument->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // A non-null start value shows that the failing call clears its out pointer and does not
    // merely leave it alone. Index 1 is out of range because the count is 1.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1);
    EXPECT_EQ(instrument->GetTypeInfo(1, 0, &info), E_FAIL);
    EXPECT_EQ(info, nullptr);
}

TEST_F(InstrumentTest, ContractMethodsNotServedAnswerNotImplemented) {
    BSTR serial = SysAllocString(u"x");
    // The call overwrites `serial` with null and, as for any out parameter, does not free what was
    // there. The second pointer keeps the string reachable so the test can free it.
    BSTR kept = serial;
    EXPECT_EQ(instrument->get_SerialNumber(&serial), E_NOTIMPL);
    EXPECT_EQ(serial, nullptr);
    SysFreeString(kept);
    EXPECT_EQ(static_cast<Tavrick::IInstrument*>(instrument.p)->RestoreDefaultConfig(), E_NOTIMPL);
    // Both interfaces declare a Reset. The cast selects which one is called, and the two answer
    // differently: the status registers are reset, the remote server's is not implemented.
    EXPECT_EQ(static_cast<IKvScpiModel*>(instrument.p)->Reset(), S_OK);
    EXPECT_EQ(static_cast<IKvRemoteServer*>(instrument.p)->Reset(), E_NOTIMPL);
    // A typed null, so the argument is plainly a LONG pointer; the refusal must come as E_POINTER,
    // not as a crash.
    LONG* none = nullptr;
    EXPECT_EQ(instrument->get_State(none), E_POINTER);
}

TEST_F(InstrumentTest, RemoteServerAnswers) {
    // Calls through this reference use the remote server's methods, even where another interface
    // of the object has one of the same name.
    IKvRemoteServer& server = *instrument;
    CComBSTR identification, options, file, test;
    EXPECT_EQ(server.get_Identification(&identification), S_OK);
    // Four fields parted by commas, of which only the first is filled.
    EXPECT_EQ(quor::com::bstr_view(identification), u"Quor Engineering Inc.,,,");
    EXPECT_EQ(server.get_Options(&options), S_OK);
    EXPECT_EQ(quor::com::bstr_view(options), u"NO OPTIONS");
    EXPECT_EQ(server.get_CommandTreeFile(&file), E_NOTIMPL);
    EXPECT_EQ(server.SelfTest(&test), E_NOTIMPL);
    EXPECT_EQ(server.get_Identification(nullptr), E_POINTER);
    // Both out values start as something other than the expected answer, so null and 0 prove that
    // the call wrote them. `kept` frees the string, as the call only overwrites the pointer.
    BSTR message = SysAllocString(u"x");
    BSTR kept = message;
    LONG code = -1;
    // With no error pending the call still succeeds, and code 0 with a null message says that
    // there was none.
    EXPECT_EQ(server.PopPendingError(&message, &code), S_OK);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(message, nullptr);
    SysFreeString(kept);
    EXPECT_EQ(server.PopPendingError(nullptr, &code), E_POINTER);
}

TEST_F(InstrumentTest, StatusRegistersStartClearAndKeepEnablesOverReset) {
    IKvScpiModel& model = *instrument;
    // Both sets start alike: the positive transition filter has all its bits set, and the other
    // registers are 0.
    const RegisterCase registers[] = {
        {"Condition1", &IKvScpiModel::get_Condition1, 0},
        {"ReadEvent1", &IKvScpiModel::ReadEvent1, 0},
        {"Enable1", &IKvScpiModel::get_Enable1, 0},
        {"PositiveTransition1", &IKvScpiModel::get_PositiveTransition1, static_cast<SHORT>(0xFFFF)},
        {"NegativeTransition1", &IKvScpiModel::get_NegativeTransition1, 0},
        {"Condition2", &IKvScpiModel::get_Condition2, 0},
        {"ReadEvent2", &IKvScpiModel::ReadEvent2, 0},
        {"Enable2", &IKvScpiModel::get_Enable2, 0},
        {"PositiveTransition2", &IKvScpiModel::get_PositiveTransition2, static_cast<SHORT>(0xFFFF)},
        {"NegativeTransition2", &IKvScpiModel::get_NegativeTransition2, 0},
    };
    for (const RegisterCase& r : registers) EXPECT_EQ(Read(model, r.get), r.fresh) << r.name;
    // The table has already read this event register once; a second read must find it 0 as well.
    EXPECT_EQ(Read(model, &IKvScpiModel::ReadEvent1), 0);

    // Each value differs from the start value of its register, so a later read tells whether Reset
    // touched it. The four writes spread over both sets.
    model.put_Enable1(0x0F0F);
    model.put_Enable2(0x1234);
    model.put_PositiveTransition1(0x00FF);
    model.put_NegativeTransition2(0x0011);
    EXPECT_EQ(model.Reset(), S_OK);
    // Reset leaves the enables alone: 0x1234 is still there, while the transition filters return
    // to their start values, 0x00FF to 0xFFFF and 0x0011 to 0.
    EXPECT_EQ(Read(model, &IKvScpiModel::get_Enable2), 0x1234);
    // SHORT is signed, so all bits set reads as -1; without the cast it would be compared with
    // 65535 and fail.
    EXPECT_EQ(Read(model, &IKvScpiModel::get_PositiveTransition1), static_cast<SHORT>(0xFFFF));
    EXPECT_EQ(Read(model, &IKvScpiModel::get_NegativeTransition2), 0);
    // Only this call clears the enables, and it does so for both sets: 0x0F0F and 0x1234 both
    // become 0.
    EXPECT_EQ(model.ClearEnables(), S_OK);
    EXPECT_EQ(Read(model, &IKvScpiModel::get_Enable1), 0);
    EXPECT_EQ(Read(model, &IKvScpiModel::get_Enable2), 0);
}
