// The loss test set's object: its interfaces and points, the controller it
// makes and hands out, creation failures, registration and its stream.
#include <gtest/gtest.h>

#include <vector>

#include "instruments/loss_test/ferrick_registration.h"
#include "instruments/loss_test/tests/ferrick_fixture.h"
#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/stream.h"
#include "platform/win/registry.h"

namespace {

using namespace Ferrick;
using ferrick_testing::FerrickTest;
using ferrick_testing::take_error;

constexpr IID kPropertyNotifySink = "{9BFBBC02-EFF1-101A-84ED-00AA00341D07}"_guid;
// What Save has to write, byte for byte, and the good stream that the load cases change. Its 23
// bytes are also the size GetSizeMax must give.
const std::vector<BYTE> kHeader = {0x0B, 0x00, 0x00, 0x00, 'P', 'E', 'R', 'S', 'I', 'S', 'T', 'E',
                                   'N',  'T',  0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

template <class I>
CComPtr<I> ask(IUnknown* object) {
    CComPtr<I> found;
    // EXPECT and not ASSERT, since ASSERT needs a function returning void; on failure the caller
    // gets a null pointer.
    EXPECT_EQ(object->QueryInterface(I::iid, reinterpret_cast<void**>(&found)), S_OK);
    return found;
}

TEST_F(FerrickTest, AnswersItsInterfacesPointsAndErrorClaims) {
    CComPtr<IDispatch> dispatch = ask<IDispatch>(module_);
    // The same pointer has to come back for both, which shows that a plain IDispatch request is
    // answered by the dual interface.
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.p), static_cast<IUnknown*>(ask<IFerrickDispatch>(module_).p));
    CComPtr<IPersist> persist = ask<IPersist>(module_);
    EXPECT_EQ(static_cast<IUnknown*>(persist.p), static_cast<IUnknown*>(ask<IPersistStreamInit>(module_).p));
    CComPtr<ISupportErrorInfo> errors = ask<ISupportErrorInfo>(module_);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IFerrick::iid), S_OK);
    // Error information is claimed for IFerrick alone, even though the dual interface offers the
    // same property.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IFerrickDispatch::iid), S_FALSE);

    CComPtr<IConnectionPointContainer> container = ask<IConnectionPointContainer>(module_);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(Tavrick::IInstrumentEvents::iid, &point), S_OK);
    // Let go before the pointer's address is passed again, as the next call writes over it.
    point.Release();
    EXPECT_EQ(container->FindConnectionPoint(_IFerrickEvents::iid, &point), S_OK);
    point.Release();
    EXPECT_EQ(container->FindConnectionPoint(kPropertyNotifySink, &point), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(container->FindConnectionPoint(_IFerrickEvents::iid, nullptr), E_POINTER);
    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    std::vector<IID> order;
    // Next may take a null count because one item is asked for at a time. The Release in the loop
    // header gives back each point after its IID has been read.
    for (IConnectionPoint* each = nullptr; points->Next(1, &each, nullptr) == S_OK; each->Release()) {
        IID iid{};
        each->GetConnectionInterface(&iid);
        order.push_back(iid);
    }
    // Fixes the order that EnumConnectionPoints lists its points in.
    EXPECT_EQ(order, (std::vector<IID>{Tavrick::IInstrumentEvents::iid, _IFerrickEvents::iid}));
}

TEST_F(FerrickTest, HandsOutTheControllerItMadeWithItself) {
    CComPtr<IFerrick> ferrick;
    ASSERT_EQ(create(IFerrick::iid, reinterpret_cast<void**>(&ferrick)), S_OK);
    // SetUp has emptied the log, so the one line left is FinalConstruct of this second object
    // switching simulation off.
    EXPECT_EQ(calls(), "put_Simulation 0\n");
    // From here module_ belongs to the second object, while instrument_ and location_ still keep
    // the first one alive.
    module_.Release();
    ASSERT_EQ(ferrick->QueryInterface(Tavrick::IMonoModuleInstrument::iid, reinterpret_cast<void**>(&module_)), S_OK);
    CComPtr<IUnknown> first;
    CComPtr<IUnknown> second;
    ASSERT_EQ(ferrick->get_Controller(&first), S_OK);
    ASSERT_EQ(ferrick->get_Controller(&second), S_OK);
    ASSERT_TRUE(first);
    // Both calls hand out the same controller; get_Controller adds a reference and makes nothing
    // new.
    EXPECT_EQ(first.p, second.p);
    CComPtr<ControlerWq31::IController> own;
    ASSERT_EQ(first->QueryInterface(ControlerWq31::IController::iid, reinterpret_cast<void**>(&own)), S_OK);
    EXPECT_EQ(ferrick->get_Controller(nullptr), E_POINTER);
    LONG simulation = -1;
    control_->get_Simulation(&simulation);
    EXPECT_EQ(simulation, 0);

    // The stand-in goes with the last reference, the object's included.
    LONG objects = 0;
    own.Release();
    first.Release();
    ferrick.Release();
    // These two hold the object from SetUp and with it that object's controller, so they have to
    // go before the count can fall to 1.
    location_.Release();
    instrument_.Release();
    module_.Release();
    control_->get_Objects(&objects);
    // Both objects are gone, and `second` alone keeps its controller alive.
    EXPECT_EQ(objects, 1);
    second.Release();
    control_->get_Objects(&objects);
    EXPECT_EQ(objects, 0);
}

TEST_F(FerrickTest, CreationFailsWithoutAUsableController) {
    control_->put_RefuseController(VARIANT_TRUE);
    CComPtr<IUnknown> made;
    // E_POINTER is the code FinalConstruct raises when it is left without an IController pointer.
    EXPECT_EQ(create(IUnknown::iid, reinterpret_cast<void**>(&made)), E_POINTER);
    control_->put_RefuseController(VARIANT_FALSE);

    const std::string key = "CLSID\\" + quor::com::to_string(ControlerWq31::CLSID_ControllerWq31);
    // Without its CLSID key the controller class cannot be found, so CoCreateInstance fails with
    // 0x80040154, the code for a class that is not registered.
    ASSERT_EQ(quor::com::reg::delete_tree(HKEY_CLASSES_ROOT, key), S_OK);
    // Clears what the earlier failure left, so the error read below belongs to the second
    // creation.
    take_error();
    EXPECT_EQ(create(IUnknown::iid, reinterpret_cast<void**>(&made)), static_cast<HRESULT>(0x80040154));
    const ferrick_testing::ErrorSeen error = take_error();
    EXPECT_TRUE(error.present);
    // This is the interface FinalConstruct passes to Guarded, not the IUnknown the test asked for.
    EXPECT_EQ(error.iid, IFerrickDispatch::iid);
    EXPECT_EQ(error.source, "QUOR.Ferrick.Ferrick.1");
}

TEST_F(FerrickTest, AnOuterObjectAggregatesIt) {
    // The simulation object serves as the outer one here simply because it is a COM object at
    // hand.
    CComPtr<IUnknown> outer;
    ASSERT_EQ(ControlerWq31::get_simulation(reinterpret_cast<ControlerWq31::IControllerWq31Simulation**>(&outer)),
              S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(quor::com::GetClassObject<CFerrick>(IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IUnknown> inner;
    // COM requires an aggregated object to be asked for IUnknown at creation; this inner IUnknown
    // is the outer object's private handle on it.
    ASSERT_EQ(factory->CreateInstance(outer, IUnknown::iid, reinterpret_cast<void**>(&inner)), S_OK);
    CComPtr<IFerrick> ferrick;
    EXPECT_EQ(inner->QueryInterface(IFerrick::iid, reinterpret_cast<void**>(&ferrick)), S_OK);
    CComPtr<IUnknown> identity;
    ASSERT_EQ(ferrick->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity)), S_OK);
    // Asked through an inner interface, IUnknown has to come from the outer object, so that the
    // pair has one identity.
    EXPECT_EQ(identity.p, outer.p);
}

TEST_F(FerrickTest, RegistersItsClassAndKeepsTheRootWhenItUnregisters) {
    namespace reg = quor::com::reg;
    // Writes the class entries only; the type library's registration is not part of this test.
    ASSERT_EQ(quor::com::register_classes(Classes(), "/opt/quor/lib/Ferrick.so"), S_OK);
    const std::string key = "CLSID\\" + quor::com::to_string(CLSID_Ferrick);
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "QUOR.Ferrick.Ferrick.1", ""), "QUOR Instrument RUDO Wq31 Class");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "QUOR.Ferrick.Ferrick\\CurVer", ""), "QUOR.Ferrick.Ferrick.1");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, key, ""), "QUOR Instrument RUDO Wq31 Class");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Free");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, key + "\\TypeLib", ""), "{15B07520-F096-4B08-BC1E-7F039FA9831C}");
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, key + "\\Programmable"));
    ASSERT_EQ(quor::com::unregister_classes(Classes()), S_OK);
    EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, key));
    // Unregistering removes the class's own key and must leave the shared parent that other
    // classes live under.
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_EQ(kFerrickLib.name, "Ferrick");
}

std::vector<BYTE> saved(IPersistStreamInit* persist) {
    CComPtr<IStream> stream;
    EXPECT_EQ(quor::com::create_memory_stream(&stream), S_OK);
    EXPECT_EQ(persist->Save(stream, TRUE), S_OK);
    // Save leaves the position behind the last byte, so the stream is rewound before it is read
    // back.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    // Larger than the expected 23 bytes, so extra output would be read as well and fail the
    // comparison; the resize below cuts the buffer to what was read.
    std::vector<BYTE> bytes(64);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    bytes.resize(read);
    return bytes;
}

TEST_F(FerrickTest, SavesTheBareHeader) {
    CComPtr<IPersistStreamInit> persist = ask<IPersistStreamInit>(module_);
    EXPECT_EQ(saved(persist), kHeader);
    ULARGE_INTEGER size{};
    ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 23u);
    // The object still reports itself dirty, although the Save above passed TRUE for clearing the
    // flag.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    CLSID clsid{};
    ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Ferrick);
}

// One altered header: `bytes` replaces part of the good one from offset `at`, and an empty list
// leaves it as it is.
struct HeaderCase {
    const char* what;
    std::size_t at;
    std::vector<BYTE> bytes;  // written over the good header at `at`
    std::size_t keep;         // the stream's length afterwards
    HRESULT result;
};

TEST_F(FerrickTest, LoadChecksTheHeaderAndKeepsTheState) {
    initialize();
    // The labels and offsets go together: length at 0, major at 15, minor at 19. The bytes 00 28
    // 6B EE, lowest first, make 0xEE6B2800, which is 4000000000 and must be refused as a length.
    // Minor 1 is refused while minor -1 loads, as a signed comparison with version 0 would have
    // it.
    const HeaderCase cases[] = {
        {"good", 0, {}, 23, S_OK},
        {"minor 1", 19, {1}, 23, SelvarTools::CS_E_INVALID_VERSION},
        {"major 2", 15, {2}, 23, SelvarTools::CS_E_INVALID_VERSION},
        {"length 10", 0, {10}, 23, SelvarTools::CS_E_INVALID_VERSION},
        {"PERSISTANT", 4 + 8, {'A'}, 23, SelvarTools::CS_E_INVALID_VERSION},
        {"length 4000000000", 0, {0x00, 0x28, 0x6B, 0xEE}, 23, SelvarTools::CS_E_INVALID_VERSION},
        {"minor -1", 19, {0xFF, 0xFF, 0xFF, 0xFF}, 23, S_OK},
    };
    CComPtr<IPersistStreamInit> persist = ask<IPersistStreamInit>(module_);
    for (const HeaderCase& c : cases) {
        // Each case starts from a fresh copy, so no change carries over to the next.
        std::vector<BYTE> bytes = kHeader;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
        bytes.resize(c.keep);
        CComPtr<IStream> stream;
        ASSERT_EQ(quor::com::create_memory_stream(&stream, bytes), S_OK);
        EXPECT_EQ(persist->Load(stream), c.result) << c.what;
    }
    CComPtr<IStream> short_stream;
    // Nine bytes end inside the text after the length, so the read runs short. Any failing code
    // will do here.
    ASSERT_EQ(quor::com::create_memory_stream(&short_stream, std::vector<BYTE>(kHeader.begin(), kHeader.begin() + 9)),
              S_OK);
    EXPECT_TRUE(FAILED(persist->Load(short_stream)));
    // State 2 comes from the initialize call at the top; neither the good loads nor the refused
    // ones may change it.
    EXPECT_EQ(state(), 2);
}

}  // namespace
