// The network model in the service's process: start-up, its interfaces and
// dispatch table, the client methods and the errors they post.
#include "hardware_access/service/tests/keldrin_fixture.h"

#include <algorithm>

#include "platform/com/ccomvariant.h"
#include "platform/com/coclass.h"
#include "platform/com/connection_point.h"

namespace {

using namespace keldrin_test;

constexpr HRESULT kNoFileKey = OSTRAN_E_NO_POWER_FILE_KEY;

// Adds a unit through one interface pointer and finds it in the list read through another, which
// shows that both lead to the same model.
TEST_F(KeldrinTest, StartsOverTheChassisAndIsOneUncountedObjectBehindEveryInterface) {
    Start();
    ASSERT_EQ(started_, S_OK);
    EXPECT_TRUE(keldrin_->IsConnected());
    EXPECT_TRUE(keldrin_->HasWatchTask());
    EXPECT_EQ(keldrin_->System().GetPlatformType(), Yvs81p);
    auto first = As<IKeldrin>();
    auto dual = As<IKeldrinDispatch>();
    ASSERT_EQ(dual->AddVirtualUnit(), S_OK);
    SAFEARRAY* units = nullptr;
    ASSERT_EQ(first->GetUnitList(&units), S_OK);
    const auto list = Handles(units);
    EXPECT_NE(std::find(list.begin(), list.end(), kVirtualUnitHandle), list.end());
    // Release counts nothing: the object outlives any number of them.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(instance_->Release(), 1u);
    // Goes through a pointer taken before the five releases. If Release counted, the object could
    // be gone by now.
    EXPECT_EQ(first->TurnLightsOff(), S_OK);
}

TEST_F(KeldrinTest, AnswersNoIDispatchOfItsOwnAndErrorInfoForItsOwnInterfaces) {
    Start();
    // Starts non-null, pointing at itself, so the null check below proves that a refused
    // QueryInterface cleared the output.
    void* object = &object;
    EXPECT_EQ(instance_->QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    auto support = As<ISupportErrorInfo>();
    struct Case {
        const IID* iid;
        HRESULT expected;
    };
    // S_FALSE is a success code, so the answer has to be compared with S_OK. A SUCCEEDED test
    // would take IDispatch and IUnknown for supported as well.
    const Case cases[] = {{&IID_IConfigTrigger, S_OK},      {&IKeldrinDispatch::iid, S_OK}, {&IKeldrin4::iid, S_OK},
                          {&IHaWatch::iid, S_OK},           {&IID_IDispatch, S_FALSE},      {&IID_IUnknown, S_FALSE},
                          {&IConnectionPointContainer::iid, S_FALSE}};
    for (const Case& c : cases) EXPECT_EQ(support->InterfaceSupportsErrorInfo(*c.iid), c.expected);
}

TEST_F(KeldrinTest, DescribesItsClassAndOffersBothEventSources) {
    Start();
    GUID source{};
    ASSERT_EQ(As<IProvideClassInfo2>()->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, _IKeldrinEvents::iid);
    CComPtr<ITypeInfo> info;
    EXPECT_EQ(As<IProvideClassInfo>()->GetClassInfo(&info), S_OK);
    auto container = As<IConnectionPointContainer>();
    // The class information names only _IKeldrinEvents as its default source. The spy events have
    // to be found by their own IID, so both are looked up here.
    for (const IID* iid : {&_IKeldrinEvents::iid, &_IKeldrinSpyEvents::iid}) {
        CComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(*iid, &point), S_OK);
    }
}

// Each row breaks one step of the start-up: creating the hub, opening its channel or finding the
// configuration path. Start leaves its result in started_ instead of failing the test, so the code
// and the posted error can be compared afterwards.
TEST_F(KeldrinTest, AFailedStartUpIsTheHubsOrTheStoresResultWithItsErrorInformation) {
    struct Case {
        const char* name;
        HRESULT hub;
        HRESULT channel;
        // False deletes the registry key before the start.
        bool config_path;
        HRESULT expected;
        const char16_t* source;
        const IID* guid;
        // Null means the text is not compared. The hub row checks only the source and the GUID.
        const char16_t* description;
    };
    const std::string hub = quor::com::to_string(EventManager::clsid);
    // Widening character by character is enough, since the text of a class id is plain ASCII. The
    // string has to outlive the table, because the first row keeps a pointer into it.
    const std::u16string hub_class(hub.begin(), hub.end());
    const Case cases[] = {
        // The creation names the class it could not create.
        {"hub refused", REGDB_E_CLASSNOTREG, S_OK, true, REGDB_E_CLASSNOTREG, hub_class.c_str(), &IID_IClassFactory,
         nullptr},
        {"channel refused", S_OK, E_ACCESSDENIED, true, E_ACCESSDENIED, u"Quor.Ostran.Keldrin.1", &IKeldrin::iid,
         u"Access is denied."},
        {"no ConfigPath", S_OK, S_OK, false, kNoFileKey, u"Quor.Ostran.Keldrin.1", &IKeldrin::iid,
         u"No registry key exist to find the power information file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        factory_->refuse = c.hub;
        hub_->refuse_channel = c.channel;
        if (!c.config_path) RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0");
        Start();
        EXPECT_EQ(started_, c.expected);
        // Taken before any further call, since a thread holds one error object and a later error
        // would replace it.
        const PostedError error = TakeError();
        EXPECT_EQ(error.source, c.source);
        EXPECT_EQ(error.guid, *c.guid);
        if (c.description) {
            EXPECT_EQ(error.description, c.description);
        }
        // The hardware stays connected until shutdown.
        EXPECT_TRUE(keldrin_->IsConnected());
        // Brings the fixture back to a working state: the instance is stopped first, then the
        // pointers to its simulation and platform are dropped. The next row overwrites both
        // refusals anyway, but nothing else restores the deleted key. Without SetConfigPath a
        // later start would fail for want of it.
        Stop();
        simulation_ = nullptr;
        platform_ = nullptr;
        factory_->refuse = S_OK;
        hub_->refuse_channel = S_OK;
        SetConfigPath("C:\\Quor");
    }
}

// Late-bound clients may keep these numbers, so a changed id breaks them even where the name
// stays. The ids have gaps and cannot be computed from the position: index 3 is 0x3EC, but index 4
// is 0x3EE.
TEST_F(KeldrinTest, EveryMethodOfTheDualInterfaceIsInItsTableInOrderAndByName) {
    Start();
    const auto& table = quor::com::dispatch_table<IKeldrinDispatch>();
    const std::pair<DISPID, std::string_view> expected[] = {
        {0x3E9, "GetUnitList"},
        {0x3EA, "GetModuleList"},
        {0x3EB, "GetUnitAddress"},
        {0x3EC, "GetModuleAddress"},
        {0x3EE, "GetUnitInfo"},
        {0x3EF, "GetModuleInfo"},
        {0x3F0, "GetModuleLogicalIndex"},
        {0x3F1, "AddVirtualUnit"},
        {0x3F2, "AddVirtualModule"},
        {0x3F3, "ReserveUnit"},
        {0x3F4, "ReserveModule"},
        {0x3F5, "ReleaseModule"},
        {0x3F6, "GetModuleReservationStatus"},
        {0x3F7, "GetUnitReservationStatus"},
        {0x3F8, "SetModuleStatus"},
        {0x3F9, "SetUnitDisplayNumber"},
        {0x3FA, "SelectSyncMode"},
        {0x3FB, "TurnLightsOn"},
        {0x3FC, "TurnLightsOff"},
        {0x3FD, "GetUnitHandle"},
        {0x3FE, "GetModuleHandle"},
        {0x3FF, "FlashUnit"},
        {0x400, "GetLogicalIndexRange"},
        {0x44D, "SendTrigger"},
        {0x44E, "ConfigureTrigger"},
        {0x4B0, "PlatformType"},
        {0x4B1, "GetUnitInfo2"},
        {0x4B2, "GetModuleInfo2"},
        {0x4B3, "TurnOffModuleOnExit"},
        {0x514, "GetCardInfo"},
        {0x515, "GetCardList"},
        {0x516, "TSState"},
        {0x517, "TSApplyToAllUnits"},
        {0x518, "TSApplyToAllUnitsBasedOnUnit"},
        {0x519, "TSConfigName"},
        {0x51A, "TSGetConfigurationList"},
        {0x51B, "TSAddConfiguration"},
        {0x51C, "TSRemoveConfiguration"},
        {0x51D, "TSLoadConfiguration"},
        {0x51E, "TSAcknowledgeInvalidState"},
        {0x51F, "TSResetToFactorySettings"},
        {0x520, "SetBackplane8PowerState"},
    };
    // An assertion, not an expectation, because the loop below indexes the table by the length of
    // the expected list and would run past a shorter one.
    ASSERT_EQ(table.members().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(table.members()[i].id(), expected[i].first) << i;
        EXPECT_EQ(std::string_view(table.members()[i].name()), expected[i].second) << i;
    }
    auto dual = As<IKeldrinDispatch>();
    // GetIDsOfNames takes non-const strings although it only reads them, hence the cast.
    LPOLESTR name = const_cast<LPOLESTR>(u"GetUnitList");
    DISPID id = 0;
    ASSERT_EQ(dual->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 0x3E9);
    DISPPARAMS none{};
    CComVariant result;
    // 0x3ED lies in a gap of the table, between GetModuleAddress and GetUnitInfo. It has to be
    // refused, not passed on to a neighbour.
    EXPECT_EQ(dual->Invoke(0x3ED, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST_F(KeldrinTest, LateBoundCallsReachTheSameMethodsAndRefuseWrongTypes) {
    Start();
    auto dual = As<IKeldrinDispatch>();
    // ReserveModule(0x102, RES_STS_IN_USE): arguments in reverse order.
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_I4;
    args[0].lVal = RES_STS_IN_USE;
    args[1].vt = VT_I4;
    args[1].lVal = LONG(kModule12);
    DISPPARAMS params{args, nullptr, 2, 0};
    // 0x3F4 is ReserveModule. Its effect is read back through IKeldrin, so the test also shows
    // that the late-bound call changed the state the direct callers see.
    ASSERT_EQ(dual->Invoke(0x3F4, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EReservationStatus status = RES_STS_AVAILABLE;
    EXPECT_EQ(As<IKeldrin>()->GetModuleReservationStatus(LONG(kModule12), &status), S_OK);
    EXPECT_EQ(status, RES_STS_IN_USE);
    CComVariant text(u"not a handle");
    DISPPARAMS wrong{&text, nullptr, 1, 0};
    // Starts at 99 so that the 0 expected below must have been written by Invoke. It is the
    // position in the argument array of the value that did not convert.
    UINT bad = 99;
    EXPECT_EQ(dual->Invoke(0x3F5, IID_NULL, 0, DISPATCH_METHOD, &wrong, nullptr, nullptr, &bad), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(bad, 0u);
    // Reset to the opposite value, so a getter that wrote nothing would not pass. The module is
    // still in use, so the refused call never got as far as releasing it.
    status = RES_STS_AVAILABLE;
    EXPECT_EQ(As<IKeldrin>()->GetModuleReservationStatus(LONG(kModule12), &status), S_OK);
    EXPECT_EQ(status, RES_STS_IN_USE);
}

TEST_F(KeldrinTest, HandlesAddressesAndInformation) {
    Start();
    auto k = As<IKeldrin>();
    LONG handle = 0;
    EXPECT_EQ(k->GetModuleHandle(&handle, 0, 0, 1, 2), S_OK);
    EXPECT_EQ(ULONG(handle), kModule12);
    EXPECT_EQ(k->GetModuleHandle(&handle, 0, 0, 1, 7), E_HANDLE);
    // A part above a byte would spill into its neighbour and name another
    // item of the rack (0x102, 0x01000102): it names none.
    struct Spilled {
        LONG card, link, unit, slot;
    };
    // A handle holds card, link, unit and slot in one byte each, from the top down. Unchecked,
    // slot 0x102 on unit 0 would give 0x102, which is unit 1, slot 2. Link 0x100 would reach the
    // card byte and give 0x01000102, and card 0x100 would be shifted out of the 32 bits, leaving
    // 0x102 again.
    for (const Spilled& a : {Spilled{0, 0, 0, 0x102}, Spilled{0, 0, 0x100, 0x102}, Spilled{0x100, 0, 1, 2},
                             Spilled{0, 0x100, 1, 2}, Spilled{0, 0, 1, 0x1002}, Spilled{-1, 0, 1, 2}}) {
        handle = 0;
        EXPECT_EQ(k->GetModuleHandle(&handle, a.card, a.link, a.unit, a.slot), E_HANDLE)
            << a.card << " " << a.link << " " << a.unit << " " << a.slot;
        EXPECT_EQ(handle, 0);
    }
    // A part that does not fit its byte is E_HANDLE, while unit 9 below fits but is not in the
    // rack and gives E_FAIL. GetModuleHandle differs: an absent slot is E_HANDLE there too.
    EXPECT_EQ(k->GetUnitHandle(&handle, 0, 0x100, 1), E_HANDLE);
    EXPECT_EQ(k->GetUnitHandle(&handle, 0, 0, 0x101), E_HANDLE);
    EXPECT_EQ(k->GetUnitHandle(&handle, 0, 0, 2), S_OK);
    EXPECT_EQ(ULONG(handle), kUnit2);
    EXPECT_EQ(k->GetUnitHandle(&handle, 0, 0, 9), E_FAIL);
    const PostedError missing = TakeError();
    EXPECT_EQ(missing.source, u"Quor.Ostran.Keldrin.1");
    EXPECT_EQ(missing.guid, IKeldrin::iid);
    EXPECT_EQ(missing.description, u"Unspecified error");
    LONG card = -1, link = -1, unit = -1, slot = -1;
    EXPECT_EQ(k->GetModuleAddress(LONG(kModule21), &card, &link, &unit, &slot), S_OK);
    EXPECT_EQ((std::vector<LONG>{card, link, unit, slot}), (std::vector<LONG>{0, 0, 2, 1}));
    // A module's handle also contains a unit number, but this method accepts only the handle of a
    // unit and does not round a module down to its unit.
    EXPECT_EQ(k->GetUnitAddress(LONG(kModule21), &card, &link, &unit, &slot), E_HANDLE);
    EXPECT_EQ(k->GetUnitAddress(LONG(kUnit1), &card, &link, &unit, &slot), S_OK);
    // A null output inside the service's process.
    EXPECT_EQ(k->GetUnitAddress(LONG(kUnit1), nullptr, &link, &unit, &slot), E_POINTER);
    // Only the sync mode asked for.
    ESyncMode sync = SYNC_PROVIDE_EXTERNAL;
    // GetUnitInfo skips the outputs passed as null, unlike GetUnitAddress above, which refuses
    // them. The sync mode starts at a value other than the expected one, so it must have been
    // written.
    EXPECT_EQ(k->GetUnitInfo(LONG(kUnit1), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &sync), S_OK);
    EXPECT_EQ(sync, SYNC_USE_INTERNAL);
    BSTR serial = nullptr;
    EReservationStatus status = RES_STS_LOCKED_FOR_REMOVAL;
    EModuleStatus module_status = MODULE_STS_UNKNOWN;
    EXPECT_EQ(k->GetModuleInfo(LONG(kModule12), nullptr, &serial, nullptr, nullptr, &status, &module_status), S_OK);
    EXPECT_EQ(std::u16string(serial).substr(0, 6), u"MOD-12");
    // The string belongs to the caller, who has to free it.
    SysFreeString(serial);
    EXPECT_EQ(status, RES_STS_AVAILABLE);
    EXPECT_EQ(module_status, MODULE_STS_OK);
}

TEST_F(KeldrinTest, CardsInAscendingOrderWithTheirInformation) {
    Start();
    auto k = As<IKeldrin3>();
    SAFEARRAY* cards = nullptr;
    ASSERT_EQ(k->GetCardList(&cards), S_OK);
    // A card's handle has its number in the top byte and 0x0F in the slot byte, so 0x0100000F is
    // card 1.
    EXPECT_EQ(Handles(cards), (std::vector<ULONG>{0x0000000F, 0x0100000F}));
    EXPECT_EQ(k->GetCardList(nullptr), E_POINTER);
    ECardType type = CARD_TYPE_OTHER;
    BSTR serial = nullptr;
    LONG version = -1, number = -1;
    ASSERT_EQ(k->GetCardInfo(0x0100000F, &type, &serial, &version, &number), S_OK);
    EXPECT_EQ(type, CARD_TYPE_PCI_81L);
    EXPECT_EQ(std::u16string(serial).substr(0, 6), u"CARD-1");
    SysFreeString(serial);
    EXPECT_EQ(number, 1);
    // A module's handle names no card; a null output writes nothing.
    EXPECT_EQ(k->GetCardInfo(LONG(kModule11), &type, &serial, &version, &number), E_HANDLE);
    EXPECT_EQ(TakeError().guid, IKeldrin3::iid);
    number = -1;
    EXPECT_EQ(k->GetCardInfo(0x0000000F, &type, nullptr, &version, &number), E_POINTER);
    EXPECT_EQ(number, -1);
}

// A chassis, its platform type and whether modules are turned off on exit.
struct PlatformCase {
    // The XML entries Start builds the chassis from. An empty string means no cards at all.
    const char* entries;
    EPlatformType type;
    VARIANT_BOOL turn_off;
};
// Adds a parameter to the ordinary fixture, so the body below runs once for each chassis in the
// list.
class KeldrinPlatformTest : public KeldrinTest, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(KeldrinPlatformTest, ThePlatformTypeSaysWhetherModulesAreTurnedOffOnExit) {
    Start(GetParam().entries);
    auto k = As<IKeldrin3>();
    EPlatformType type = EPlatformType(0);
    EXPECT_EQ(k->PlatformType(&type), S_OK);
    EXPECT_EQ(type, GetParam().type);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output left unwritten fails the
    // comparison.
    VARIANT_BOOL turn_off = 7;
    EXPECT_EQ(k->TurnOffModuleOnExit(&turn_off), S_OK);
    EXPECT_EQ(turn_off, GetParam().turn_off);
    EXPECT_EQ(k->TurnOffModuleOnExit(nullptr), E_POINTER);
    // The call went through an IKeldrin3 pointer, yet the error carries IKeldrin2. Clients must
    // not expect the interface they called through.
    EXPECT_EQ(TakeError().guid, IKeldrin2::iid);
    // Without cards, an empty list.
    SAFEARRAY* cards = nullptr;
    ASSERT_EQ(k->GetCardList(&cards), S_OK);
    // No cards still means a real array with no elements, never a null pointer.
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(Handles(cards).empty(), GetParam().entries[0] == '\0');
}

INSTANTIATE_TEST_SUITE_P(Chassis, KeldrinPlatformTest,
                         ::testing::Values(PlatformCase{kRack, Yvs81p, VARIANT_FALSE},
                                           PlatformCase{R"(<entry address="0.0.0.15" id="0x1335"/>)", Vkt70,
                                                        VARIANT_TRUE},
                                           PlatformCase{R"(<entry address="1.0.0.15" id="0x4001"/>)", PcPlatform,
                                                        VARIANT_FALSE},
                                           PlatformCase{"", PcPlatform, VARIANT_FALSE}),
                         // Names by index: a case's bytes hold a pointer, which differs from run to run.
                         [](const ::testing::TestParamInfo<PlatformCase>& info) {
                             // Gives Chassis0 to Chassis3 in the order of the values. A row put in
                             // the middle renumbers those after it, so new rows are best added at
                             // the end.
                             return "Chassis" + std::to_string(info.index);
                         });

// The calls build on each other and their order matters: a virtual module needs the virtual unit
// first, and the channel is cleared in between so that the last list of events holds only those of
// the virtual items.
TEST_F(KeldrinTest, StatusVirtualItemsAndTriggersAnswerAsTheModelDoes) {
    Start();
    auto k = As<IKeldrin>();
    EXPECT_EQ(k->SetModuleStatus(LONG(kModule11), MODULE_STS_OK), S_OK);
    EXPECT_TRUE(channel_->Pairs().empty());
    EXPECT_EQ(k->SetModuleStatus(LONG(kModule11), MODULE_STS_DEFECTIVE), S_OK);
    EXPECT_EQ(channel_->Pairs(), (std::vector<std::pair<DISPID, ULONG>>{{kModuleStatusChangedEvent, kModule11}}));
    channel_->Clear();
    // Refused because the virtual unit does not exist yet. The same method succeeds once
    // AddVirtualUnit has run.
    EXPECT_EQ(k->AddVirtualModule(7, 3), E_HANDLE);
    ASSERT_EQ(k->AddVirtualUnit(), S_OK);
    EXPECT_EQ(k->AddVirtualUnit(), E_FAIL);
    // 1999 is the highest number accepted, and using it twice gives E_FAIL. The new handle carries
    // it in the low half: 0x07CF is 1999, hence 0xFFFF07CF in the event. The refused calls post
    // nothing.
    EXPECT_EQ(k->AddVirtualModule(7, 1999), S_OK);
    EXPECT_EQ(k->AddVirtualModule(7, 2000), E_INVALIDARG);
    EXPECT_EQ(k->AddVirtualModule(7, 1999), E_FAIL);
    EXPECT_EQ(channel_->Pairs(), (std::vector<std::pair<DISPID, ULONG>>{{kUnitAddedEvent, kVirtualUnitHandle},
                                                                         {kModuleAddedEvent, 0xFFFF07CFu}}));
    // ConfigureTrigger checks the handle before it answers E_NOTIMPL, so a module's handle gives
    // E_HANDLE. SelectSyncMode does not look at it: even -5 gives E_NOTIMPL.
    EXPECT_EQ(As<IHaTrigger>()->ConfigureTrigger(LONG(kUnit1), VARIANT_TRUE, VARIANT_FALSE), E_NOTIMPL);
    EXPECT_EQ(As<IHaTrigger>()->ConfigureTrigger(LONG(kModule11), VARIANT_TRUE, VARIANT_FALSE), E_HANDLE);
    EXPECT_EQ(k->SelectSyncMode(LONG(kUnit1), SYNC_USE_EXTERNAL), E_NOTIMPL);
    EXPECT_EQ(k->SelectSyncMode(-5, SYNC_USE_EXTERNAL), E_NOTIMPL);
    EXPECT_EQ(k->SetUnitDisplayNumber(LONG(kUnit1), 1000), E_INVALIDARG);
    EXPECT_EQ(k->SetUnitDisplayNumber(LONG(kUnit1), 999), S_OK);
    // The logical index follows the unit's new display number.
    LONG index = 0;
    EXPECT_EQ(k->GetModuleLogicalIndex(LONG(kModule11), &index), S_OK);
    // Display number 999 and slot 1 give 9991.
    EXPECT_EQ(index, 9991);
}

TEST_F(KeldrinTest, AChannelThatRefusesEveryEventFailsNoMethod) {
    Start();
    channel_->fail = E_FAIL;
    auto k = As<IKeldrin>();
    EXPECT_EQ(k->AddVirtualUnit(), S_OK);
    ASSERT_EQ(k->ReserveModule(LONG(kModule11), RES_STS_IN_USE), S_OK);
    EXPECT_EQ(k->ReleaseModule(LONG(kModule11)), S_OK);
    // Three calls make three events, counted although the channel refused each of them. The wait
    // allows for events that arrive after the method has returned.
    EXPECT_TRUE(channel_->WaitForCount(3));
}

TEST_F(KeldrinTest, AnExceptionThatIsNoComErrorIsUnexpectedWithTheMethodsInterface) {
    Start();
    channel_->throw_exception = true;
    EXPECT_EQ(As<IKeldrinDispatch>()->AddVirtualUnit(), hr(0x8000FFFF));
    const PostedError error = TakeError();
    EXPECT_EQ(error.source, u"Quor.Ostran.Keldrin.1");
    // The call came through the dual interface, but the error names IKeldrin.
    EXPECT_EQ(error.guid, IKeldrin::iid);
    EXPECT_EQ(error.description, u"Catastrophic failure");
}

TEST_F(KeldrinTest, AnUnknownCodeIsDescribedByTheFallbackText) {
    Start();
    // The code has its top bit set, so it counts as a failure, but no system text exists for it.
    // It is set up before the suspend so that the resume is what meets it.
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"Initialize"), 0, hr(0xA0041234), nullptr, -1), S_OK);
    keldrin_->PowerBroadcastMessage(4, 0);
    ASSERT_FALSE(keldrin_->IsConnected());
    // Message 4 dropped the connection. 18 tries to connect again and meets the failure, just as 6
    // does below with success once the failure is lifted.
    keldrin_->PowerBroadcastMessage(18, 0);
    EXPECT_FALSE(keldrin_->IsConnected());
    const PostedError error = TakeError();
    EXPECT_EQ(error.description, u"Application error.  Code: a0041234");
    // No interface method was running, so the error carries no interface.
    EXPECT_EQ(error.guid, GUID_NULL);
    // The next resume connects again.
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"Initialize"), 0, S_OK, nullptr, 0), S_OK);
    keldrin_->PowerBroadcastMessage(6, 0);
    EXPECT_TRUE(keldrin_->IsConnected());
}

}  // namespace
