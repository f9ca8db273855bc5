// The host's part of the module inventory: read once through the platform
// transport (or fixed without it), and merged into "ModuleInventory" at
// each update of the module's own inventory.
#include <gtest/gtest.h>

#include <functional>

#include "hardware_access/model/tests/stand_in_loader.h"
#include "instruments/transport/runtime/hal_man_info_fields.h"
#include "instruments/transport/link/firmware/tests/board_eeprom.h"
#include "instruments/transport/link/inventory/com_inventory_items.h"
#include "instruments/transport/link/inventory/processor_mod_inv_for_host_info_retrieval.h"
#include "instruments/transport/link/inventory/tests/inventory_application.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "instruments/transport/link/tests/dorvik_fixture.h"
#include "instruments/transport/server/test_case_host/tests/event_sink_fixture.h"
#include "platform/com/ccombstr.h"
#include "platform/win/debug_output.h"

namespace {

using inventory_testing::InventoryApplication;
using Board = SoftwarePackageContainer;

constexpr ULONG kInventoryModule = stand_in::Addr(0, 0, 1, 0);

// The module's own inventory: one description, one package, one transceiver.
void FillInternal(DbModInv& internal) {
    // The tests expect the host to replace the name, revision and serial number, while the last
    // number passes unchanged into the merged description.
    internal.GetModuleDescriptionList().SetValue(ListContainer<ModuleDescriptionContainer>{
        ModuleDescriptionContainer("M", "9", "SN-9", std::uint32_t{20260101})});
    internal.GetSoftwarePackageList().SetValue(ListContainer<SoftwarePackageContainer>{Board("Code", "2.0")});
    SfpDeviceContainer sfp;
    // Only the vendor is set: it has to survive the merge, and the hosting module's name is left
    // for the host to fill in.
    sfp.SetText(SfpDeviceFields::Vendor, "V");
    internal.GetSfpDeviceList().SetValue(ListContainer<SfpDeviceContainer>{sfp});
}

template <class Member>
auto ListOf(Member& member) {
    // The auto return type yields a copy, so a result stays as it was when a later rebuild changes
    // the member.
    return member.GetValue().GetList();
}

// An inventory application with a connection of its own, where the flag decides whether host
// information can be read through the platform transport. Transport and location are set in the
// constructor because the processor reads as soon as Start creates the controllers.
class HostInfoApplication : public InventoryApplication {
public:
    explicit HostInfoApplication(bool platform) {
        connection.SetTransport(platform ? QoConnection::kPlatformTransport : QoConnection::kUdpTransport,
                                "127.0.0.1");
        connection.SetLocation(0, 0, 1, 0);
        SetConnection(&connection);
    }
    ~HostInfoApplication() override {
        // Stop runs while the connection is still set. The connection is a member of this class
        // and is destroyed before the base class, so the base must have let go of it by then.
        Stop();
        SetConnection(nullptr);
    }
    // The module sent its inventory.
    DbModInv& Rebuild() {
        FillInternal(*host->GetInternalInventory());
        // Calling the processor directly stands in for the update notice, so the tests need no
        // module to send anything. The internal lists are filled anew first, which gives each
        // merge the same input.
        host->GetHostInfoProcessor()->Update(nullptr, nullptr);
        return *host->GetInventory();
    }
    QoPirrowConnection connection;
};

}  // namespace

// With the UDP transport the processor cannot ask the instrument, so fixed texts are expected in
// the places that the bus test below fills from records.
TEST(HostInfo, WithoutThePlatformTransportFixedEntriesStandIn) {
    // The trace is emptied before the application exists, so the message awaited below must come
    // from this start.
    quor::win::clear_trace();
    HostInfoApplication application(false);
    application.Start();
    EXPECT_TRUE(quor::win::wait_for_trace("ProcessorModInvForHostInfoRetrieval: Could not find instrument version.", 1000));
    // The first result is ignored: the second merge runs on an inventory that already holds the
    // host's entries, where appending to the old list would show.
    application.Rebuild();
    DbModInv& inventory = application.Rebuild();
    const auto descriptions = ListOf(inventory.GetModuleDescriptionList());
    // A fatal check, because the next statement reads the first element.
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_EQ(descriptions[0], ModuleDescriptionContainer("Unknown", "Available only through QUOR bus",
                                                          "Available only through QUOR bus", std::uint32_t{20260101}));
    // The module's own package comes first and the host's entry is added behind it; the COM test
    // further down relies on that when it reads the last package.
    EXPECT_EQ(ListOf(inventory.GetSoftwarePackageList()),
              (std::vector<Board>{Board("Code", "2.0"), Board("Instrument", "Available only on wrenfold")}))
        << "the instrument comes once, whatever the number of rebuilds";
    // FillInternal sets neither boards nor memory, so these entries and the ones in the next check
    // can come from the host alone.
    EXPECT_EQ(ListOf(inventory.GetBoardRevisionList()),
              (std::vector<Board>{Board("Carrowen", "1.0"), Board("Dunlark", "1.0"), Board("Fenmarl", "1.0")}));
    EXPECT_EQ(ListOf(inventory.GetDdrDeviceList()),
              (std::vector<DeviceContainer>{DeviceContainer("Unknown", "GWDDR2DALB01", "", "1"),
                                            DeviceContainer("Unknown", "GWDDR2KOLM01", "", "1")}));
    EXPECT_EQ(ListOf(inventory.GetSfpDeviceList()).at(0).Text(SfpDeviceFields::Vendor), "V");
}

class HostInfoOverTheBus : public dorvik_testing::StandInTest {};

// Stores a record for each board in the simulated chassis, then checks both the reads that were
// made and the inventory that results from them.
TEST_F(HostInfoOverTheBus, TheModuleItsBoardsAndItsMemoryAreReadThroughTheTransport) {
    // The configuration "0=1 1=2" gives the last page for each device. Device 0 has its
    // identification on page 0 and a board on page 1, while device 1 has boards on pages 0 to 2,
    // which makes five reads in all.
    LoadChassis("<entry address=\"0.0.1.15\" id=\"0x4000\" version=\"1\" serial=\"U\"/>"
                "<entry address=\"0.0.1.0\" id=\"0x2101\" version=\"3\" serial=\"TRS-0001\">"
                "<host-interface config=\"0=1 1=2\"/></entry>");
    const auto set = [&](ULONG device, BYTE page, const std::string& hex) {
        // Inside the lambda a fatal failure leaves only the lambda, and the test goes on.
        ASSERT_EQ(simulation->SetRecord(kInventoryModule, device, page, CComBSTR(hex.c_str())), S_OK);
    };
    set(0, 0, firmware_testing::BoardEeprom(0, 0, 0, {}, 81));
    set(1, 0, firmware_testing::BoardEeprom(1, 1, 2));
    set(1, 1, firmware_testing::BoardEeprom(2, 3, 4, [](HalManInfo& info) {
        // WriteField takes addresses, so the values need variables. The 5 and 6 come back below as
        // the revisions "5" and "6" of the two memory devices.
        const std::uint8_t yes = 1, dalb = 5, kolm = 6;
        info.WriteField(ManInfoField::DalbDdrAvailable(), &yes);
        info.WriteField(ManInfoField::DalbDdrRevision(), &dalb);
        info.WriteField(ManInfoField::KolmDdrAvailable(), &yes);
        info.WriteField(ManInfoField::KolmDdrRevision(), &kolm);
        // The bytes after the five characters are zero, and the text expected below ends before
        // them. The other memory gets no serial number and is expected with an empty one.
        const BYTE serial[15] = {'D', 'D', 'R', '-', '7'};
        info.WriteField(ManInfoField::KolmDdrSerialNumber(), DDRSnType(serial));
    }));
    set(1, 2, firmware_testing::BoardEeprom(3, 1, 0));
    set(0, 1, firmware_testing::BoardEeprom(9, 1, 0));
    set(0, 2, firmware_testing::BoardEeprom(3, 1, 0));  // beyond the configuration bytes
    // Clears what loading the chassis and storing the records may have logged, so the reads below
    // belong to the application.
    simulation->ClearLog();
    HostInfoApplication application(true);
    application.Start();
    std::vector<std::string> records;
    // The log is read before any rebuild, which shows that the reading happens during Start. Other
    // kinds of log line are skipped.
    for (const std::string& line : Dorvik::simulation_log(simulation))
        if (line.starts_with("ReadRecord")) records.push_back(line);
    // Identification comes first, then the boards of device 1, then the one of device 0. Page 2 of
    // device 0 holds a record too but must not be read, since the configuration ends that device
    // at page 1.
    EXPECT_EQ(records, (std::vector<std::string>{"ReadRecord 0.0.1.0 0 0", "ReadRecord 0.0.1.0 1 0",
                                                 "ReadRecord 0.0.1.0 1 1", "ReadRecord 0.0.1.0 1 2",
                                                 "ReadRecord 0.0.1.0 0 1"}));
    DbModInv& inventory = application.Rebuild();
    // The 81 in the identification record becomes "VKT-81", while the revision and the serial
    // number come from the chassis entry's attributes.
    EXPECT_EQ(ListOf(inventory.GetModuleDescriptionList()).at(0),
              ModuleDescriptionContainer("VKT-81", "3", "TRS-0001", std::uint32_t{20260101}));
    // The boards keep the order of reading. The first three arguments of BoardEeprom are the kind
    // and the two parts of the revision: 1, 1, 2 gives Carrowen "1.2" and 2, 3, 4 gives Dunlark
    // "3.4". Kind 9 has no name and is listed as "Unknown".
    EXPECT_EQ(ListOf(inventory.GetBoardRevisionList()),
              (std::vector<Board>{Board("Carrowen", "1.2"), Board("Dunlark", "3.4"), Board("Fenmarl", "1.0"),
                                  Board("Unknown", "1.0")}));
    // Both devices come from the Dunlark record on page 1 of device 1 and carry the module's name.
    EXPECT_EQ(ListOf(inventory.GetDdrDeviceList()),
              (std::vector<DeviceContainer>{DeviceContainer("VKT-81", "GWDDR2DALB01", "", "5"),
                                            DeviceContainer("VKT-81", "GWDDR2KOLM01", "DDR-7", "6")}));
    EXPECT_EQ(ListOf(inventory.GetSfpDeviceList()).at(0).Text(SfpDeviceFields::HostingModuleShortName), "VKT-81");
}

// Leaves a gap between two board records to show that reading stops at the gap and does not step
// over it.
TEST_F(HostInfoOverTheBus, ABoardRecordThatDoesNotOpenEndsTheList) {
    LoadChassis("<entry address=\"0.0.1.15\" id=\"0x4000\" version=\"1\" serial=\"U\"/>"
                "<entry address=\"0.0.1.0\" id=\"0x2101\" version=\"3\" serial=\"TRS-0001\">"
                "<host-interface config=\"0=0 1=2\"/></entry>");
    // Page 0 holds a board, page 1 has no record and page 2 holds another. The configuration would
    // allow all three, but the Fenmarl board on page 2 must not appear.
    ASSERT_EQ(simulation->SetRecord(kInventoryModule, 1, 0, CComBSTR(firmware_testing::BoardEeprom(2, 1, 0).c_str())), S_OK);
    ASSERT_EQ(simulation->SetRecord(kInventoryModule, 1, 2, CComBSTR(firmware_testing::BoardEeprom(3, 1, 0).c_str())), S_OK);
    HostInfoApplication application(true);
    application.Start();
    DbModInv& inventory = application.Rebuild();
    // Device 0 has no page 0 here. The name falls back to "Unknown", yet the boards of device 1
    // are still read.
    EXPECT_EQ(application.host->GetHostInfoProcessor()->GetModuleShortName(), "Unknown") << "no identification record";
    EXPECT_EQ(ListOf(inventory.GetBoardRevisionList()), (std::vector<Board>{Board("Dunlark", "1.0")}));
    // This record is made without the memory flags that the previous test writes, so no device may
    // be listed, not even a fixed one.
    EXPECT_TRUE(ListOf(inventory.GetDdrDeviceList()).empty()) << "the Dunlark board has no memory";
}

namespace {

template <class List>
LONG CountOf(List* list) {
    // Starting at -1 keeps a call that succeeds without writing the count from passing as an empty
    // list.
    LONG count = -1;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    return count;
}

// Fetches an item as IDispatch and asks it for the wanted interface. The result is null when the
// item lacks that interface, which lets callers tell one kind of item from another.
template <class Itf, class List>
CComPtr<Itf> ItemOf(List* list, LONG index) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(list->get_Item(index, &item.p), S_OK);
    CComPtr<Itf> typed;
    if (item) item->QueryInterface(Itf::iid, reinterpret_cast<void**>(&typed.p));
    return typed;
}

// Taking the getter as a member pointer lets one helper read any text property of IDevice with
// this signature; the CComBSTR frees the text that the getter hands over.
std::string TextOf(HRESULT (IDevice::*get)(BSTR*), IDevice* device) {
    CComBSTR text;
    EXPECT_EQ((device->*get)(&text), S_OK);
    return quor::com::to_utf8(quor::com::bstr_view(text));
}

// The host's inventory object, started without the platform transport.
class ComInventoryView : public ::testing::Test {
protected:
    // The inventory pointer is borrowed: the sub-application holds the reference, so it is good
    // only as long as the application member. A fatal failure here keeps the test body from
    // running.
    void SetUp() override {
        application.Start();
        inventory = application.host->GetComInventory();
        ASSERT_NE(inventory, nullptr);
    }

    HostInfoApplication application{false};
    IModuleInventory* inventory = nullptr;
};

}  // namespace

// Reads the lists before and after a rebuild, so that a collection fetched earlier can be compared
// with one fetched later, and then walks through options, devices and packages as a client would.
TEST_F(ComInventoryView, ListsAreNewSnapshotsOfTheHostsInventory) {
    CComPtr<IModuleDescriptionList> descriptions;
    ASSERT_EQ(inventory->get_ModuleDescriptionList(&descriptions.p), S_OK);
    // Start alone merges nothing into this list; the description appears only after the rebuild
    // below.
    EXPECT_EQ(CountOf(descriptions.p), 0);
    CComPtr<IHardwareOptionList> options;
    ASSERT_EQ(inventory->get_HardwareOptionList(&options.p), S_OK);
    // The memory option is missing while there are no memory devices. After the rebuild, which
    // adds two, the count is 2.
    ASSERT_EQ(CountOf(options.p), 1) << "SFP alone, even empty";
    CComPtr<IHardwareOption> sfp = ItemOf<IHardwareOption>(options.p, 1);
    // The start value differs from the expected one, so a getter that writes nothing is noticed.
    EDeviceType type = EGenericDevice;
    EXPECT_EQ(sfp->get_DeviceType(&type), S_OK);
    EXPECT_EQ(type, ESfpDevice);
    CComPtr<IDeviceList> none;
    ASSERT_EQ(sfp->get_DeviceList(&none.p), S_OK);
    EXPECT_EQ(CountOf(none.p), 0);

    application.Rebuild();
    EXPECT_EQ(CountOf(descriptions.p), 0) << "a list read earlier keeps what it held";
    CComPtr<IModuleDescriptionList> again;
    ASSERT_EQ(inventory->get_ModuleDescriptionList(&again.p), S_OK);
    EXPECT_NE(again.p, descriptions.p);
    CComPtr<IModuleDescription> module = ItemOf<IModuleDescription>(again.p, 1);
    CComBSTR name;
    EXPECT_EQ(module->get_ModuleShortName(&name), S_OK);
    EXPECT_EQ(quor::com::to_utf8(quor::com::bstr_view(name)), "Unknown");
    VARIANT date;
    EXPECT_EQ(module->get_CalibrationDate(&date), S_OK);
    EXPECT_EQ(date.vt, VT_CY);
    // The raw 64-bit member must hold the stored number itself, without the factor of 10000 that a
    // conversion to currency would apply.
    EXPECT_EQ(date.cyVal.int64, 20260101);

    CComPtr<IHardwareOptionList> both;
    ASSERT_EQ(inventory->get_HardwareOptionList(&both.p), S_OK);
    ASSERT_EQ(CountOf(both.p), 2);
    CComPtr<IHardwareOption> memory = ItemOf<IHardwareOption>(both.p, 2);
    CComBSTR memory_name;
    memory->get_DeviceName(&memory_name);
    EXPECT_EQ(quor::com::to_utf8(quor::com::bstr_view(memory_name)), "NG Extended Memory");
    // The variable still holds ESfpDevice from the earlier check, so this call has to write it for
    // the next line to pass.
    memory->get_DeviceType(&type);
    EXPECT_EQ(type, EGenericDevice);
    CComPtr<IDeviceList> devices;
    ASSERT_EQ(memory->get_DeviceList(&devices.p), S_OK);
    ASSERT_EQ(CountOf(devices.p), 2);
    CComPtr<IDevice> first = ItemOf<IDevice>(devices.p, 1);
    // A fatal check, as the pointer is used right after it and ItemOf returns null for an item of
    // another kind.
    ASSERT_TRUE(first) << "the memory option's list holds IDevice items";
    EXPECT_EQ(TextOf(&IDevice::get_PartNumber, first), "GWDDR2DALB01");
    CComPtr<IDeviceList> transceivers;
    // The temporary option is released at the end of this statement; the device list stays usable
    // through its own reference.
    ItemOf<IHardwareOption>(both.p, 1)->get_DeviceList(&transceivers.p);
    EXPECT_TRUE(ItemOf<ISfpDevice>(transceivers.p, 1)) << "the SFP option's list holds ISfpDevice items";

    CComPtr<ISoftwarePackageList> packages;
    ASSERT_EQ(inventory->get_SoftwarePackageList(&packages.p), S_OK);
    CComBSTR last;
    // Items count from one, so the count itself is the index of the last package, where the host's
    // entry is expected.
    ItemOf<ISoftwarePackage>(packages.p, CountOf(packages.p))->get_Name(&last);
    EXPECT_EQ(quor::com::to_utf8(quor::com::bstr_view(last)), "Instrument");
}

// Goes through the operations that do not concern the lists, including the exact codes for what
// the object does not offer.
TEST_F(ComInventoryView, TheBaseObjectOperationsAndWhatItRefuses) {
    EObjectState state{};
    EXPECT_EQ(inventory->GetObjectState(&state), S_OK);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(inventory->GetMemberState(CComBSTR(u"SfpDeviceList"), &state), S_OK);
    EXPECT_EQ(state, 2);
    VARIANT bound;
    EXPECT_EQ(inventory->GetMemberMinValue(CComBSTR(u"ModuleDescriptionList"), &bound), E_NOTIMPL);
    CComPtr<IErrorInfo> info;
    // GetErrorInfo returns S_FALSE when the thread has no error object, so S_OK shows that the
    // refused call left one. It has to be asked directly after that call, before another one can
    // replace it.
    EXPECT_EQ(GetErrorInfo(0, &info.p), S_OK) << "with error information";
    EXPECT_EQ(inventory->get_ModuleDescriptionList(nullptr), E_POINTER);
    CComQIPtr<IConnectionPointContainer> container(inventory);
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    // The object refuses a connection point for its own event interface and offers one for
    // IBaseObjectEvents, so clients must subscribe through the latter.
    EXPECT_EQ(container->FindConnectionPoint(IModuleInventoryEvents::iid, &point.p), hr(0x80040200));
    EXPECT_EQ(container->FindConnectionPoint(IBaseObjectEvents::iid, &point.p), S_OK);
    CComPtr<IUnknown> class_info;
    EXPECT_EQ(inventory->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&class_info.p)),
              E_NOINTERFACE);
    CComQIPtr<ISupportErrorInfo> errors(inventory);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IModuleInventory::iid), S_OK);
    // S_FALSE is a success code too, so the two answers differ only when compared exactly and not
    // through SUCCEEDED.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IBaseObject::iid), S_FALSE);
}

// Currency is a 64-bit integer counting ten-thousandths, and the getter puts the number there
// unscaled. The largest 32-bit value also shows that it is widened without a sign: going through a
// signed 32-bit integer would give -1.
TEST(ComModuleInventory, ACalibrationDateIsCurrencyOfItsNumber) {
    quor::transport::ComModuleDescription* item = nullptr;
    ASSERT_EQ(quor::transport::ComModuleDescription::CreateInstance(&item), S_OK);
    CComPtr<IModuleDescription> held;
    // Attach takes over the reference from the creation without adding one, so the object is freed
    // when held goes out of scope.
    held.Attach(static_cast<IModuleDescription*>(item));
    item->SetModuleDescription(ModuleDescriptionContainer("", "", "", std::uint32_t{4294967295u}));
    VARIANT date;
    ASSERT_EQ(held->get_CalibrationDate(&date), S_OK);
    EXPECT_EQ(date.cyVal.int64, 4294967295LL) << "429496.7295 as currency";
    CComBSTR empty;
    ASSERT_EQ(held->get_Revision(&empty), S_OK);
    // The CComBSTR starts as null, so a non-null pointer means that the getter allocated a string
    // even for empty text.
    EXPECT_NE(empty.m_str, nullptr) << "an empty text is an empty BSTR";
}

// Subscribes a sink to the inventory, rebuilds once and looks at the first event that arrives.
TEST_F(ComInventoryView, ARebuildNotifiesItsClientsWithAnEmptyText) {
    using Sink = host_testing::EventSink<IBaseObjectEvents>;
    CComPtr<Sink> sink;
    ASSERT_EQ(Sink::CreateInstance(&sink.p), S_OK);
    // The subscription has to exist before the rebuild, or its notice would be missed. The cookie
    // identifies it again at the end, and 0 means that none was made.
    const DWORD cookie = host_testing::Advise<IBaseObjectEvents>(inventory, sink.p);
    ASSERT_NE(cookie, 0u);
    application.Rebuild();
    const auto calls = sink->WaitFor(1);
    // A fatal check, because the lines below read the first call.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].id, 1) << "NotifyUpdate";
    EXPECT_EQ(calls[0].types, std::vector<VARTYPE>{VT_BSTR});
    EXPECT_EQ(calls[0].text, u"");
    // Ends the subscription while the sink and the inventory both still exist.
    host_testing::Unadvise<IBaseObjectEvents>(inventory, cookie);
}

// Puts four collections of different interface types through the same index checks, from an empty
// one to those filled by the rebuild.
TEST_F(ComInventoryView, ACollectionsItemIsOneBasedAndTheSameObjectEachTime) {
    // Fetched before the rebuild, this list stays empty and supplies the case with a count of
    // zero.
    CComPtr<IModuleDescriptionList> empty;
    ASSERT_EQ(inventory->get_ModuleDescriptionList(&empty.p), S_OK);
    application.Rebuild();
    CComPtr<IModuleDescriptionList> descriptions;
    ASSERT_EQ(inventory->get_ModuleDescriptionList(&descriptions.p), S_OK);
    CComPtr<IHardwareOptionList> options;
    ASSERT_EQ(inventory->get_HardwareOptionList(&options.p), S_OK);
    CComPtr<ISoftwarePackageList> packages;
    ASSERT_EQ(inventory->get_SoftwarePackageList(&packages.p), S_OK);
    struct Case {
        const char* name;
        // The collections share no typed interface here, so each get_Item is wrapped in a function
        // of one signature.
        std::function<HRESULT(LONG, IDispatch**)> item;
        LONG count;
    };
    const auto of = [](auto* list) {
        // The lambda keeps a plain pointer; the smart pointers above hold the lists until the loop
        // is done.
        return [list](LONG index, IDispatch** out) { return list->get_Item(index, out); };
    };
    const Case cases[] = {{"empty", of(empty.p), 0},
                          {"descriptions", of(descriptions.p), CountOf(descriptions.p)},
                          {"options", of(options.p), CountOf(options.p)},
                          {"packages", of(packages.p), CountOf(packages.p)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An arbitrary non-null value that is never dereferenced: it makes visible that a failing
        // call sets the out value to null.
        IDispatch* none = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(c.item(0, &none), E_INVALIDARG);
        EXPECT_EQ(none, nullptr) << "the out value is set to null";
        // An index past the end has a different code from index 0. For the empty list this is
        // index 1, which already fails.
        EXPECT_EQ(c.item(c.count + 1, &none), E_FAIL);
        // The empty list must answer E_POINTER here as well, although its index 1 is out of range,
        // so the null pointer is tested before the upper bound.
        EXPECT_EQ(c.item(1, nullptr), E_POINTER);
        if (c.count == 0) continue;
        CComPtr<IDispatch> first, again;
        ASSERT_EQ(c.item(1, &first.p), S_OK);
        ASSERT_EQ(c.item(1, &again.p), S_OK);
        // Both references are held during the comparison, so a new object cannot pass by reusing
        // the address of a freed one.
        EXPECT_EQ(first.p, again.p);
    }
}

namespace {

// Creates an item of any class behind one signature, so that the table below can hold plain
// function pointers. The cast through Itf names the interface whose IUnknown is returned, and the
// caller takes over the creation's reference.
template <class Item, class Itf>
HRESULT CreateItem(IUnknown** out) {
    Item* item = nullptr;
    const HRESULT made = Item::CreateInstance(&item);
    *out = SUCCEEDED(made) ? static_cast<Itf*>(item) : nullptr;
    return made;
}

}  // namespace

// Runs each item and list class through the same questions: its own interface and three common
// ones must be answered, three others refused.
TEST(ComModuleInventory, AnItemOrListAnswersItsInterfaceMapAlone) {
    using namespace quor::transport;
    struct Case {
        const char* name;
        IID iid;
        HRESULT (*create)(IUnknown**);
    };
    const Case items[] = {
        {"description", IModuleDescription::iid, &CreateItem<ComModuleDescription, IModuleDescription>},
        {"sfp", ISfpDevice::iid, &CreateItem<ComSfpDevice, ISfpDevice>},
        {"option", IHardwareOption::iid, &CreateItem<ComHardwareOption, IHardwareOption>},
        {"device", IDevice::iid, &CreateItem<ComDevice, IDevice>},
        {"package", ISoftwarePackage::iid, &CreateItem<ComSoftwarePackage, ISoftwarePackage>},
        {"description list", IModuleDescriptionList::iid, &CreateItem<ComModuleDescriptionList, IModuleDescriptionList>},
        {"option list", IHardwareOptionList::iid, &CreateItem<ComHardwareOptionList, IHardwareOptionList>},
        {"device list", IDeviceList::iid, &CreateItem<ComDeviceList, IDeviceList>},
        {"package list", ISoftwarePackageList::iid, &CreateItem<ComSoftwarePackageList, ISoftwarePackageList>}};
    for (const Case& item : items) {
        SCOPED_TRACE(item.name);
        CComPtr<IUnknown> object;
        // The smart pointer receives the creation's reference directly and frees the object at the
        // end of each pass.
        ASSERT_EQ(item.create(&object.p), S_OK);
        for (const IID& iid : {item.iid, IID_IDispatch, IID_ISupportErrorInfo, IID_IConnectionPointContainer}) {
            // Declared inside the loop so that each answer is released before the next interface
            // is asked for.
            CComPtr<IUnknown> answered;
            EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&answered.p)), S_OK);
        }
        for (const IID& iid : {IID_IProvideClassInfo, IID_IProvideClassInfo2, IBaseObject::iid}) {
            // Starts as a non-null pointer, so the check for null proves that the refusal clears
            // it. A refused query hands out no reference, so there is nothing to release.
            void* refused = object.p;
            EXPECT_EQ(object->QueryInterface(iid, &refused), E_NOINTERFACE);
            EXPECT_EQ(refused, nullptr);
        }
        CComQIPtr<IConnectionPointContainer> container(object);
        CComPtr<IConnectionPoint> point;
        // The container interface is present, but holding it does not mean that a connection point
        // exists for the interface asked for.
        EXPECT_EQ(container->FindConnectionPoint(IDispatch::iid, &point.p), CONNECT_E_NOCONNECTION);
    }
}
