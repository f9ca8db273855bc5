/*
 * Checks the PMD analyser as a COM class, without initialising an instrument: the interfaces it
 * answers, its event sources, its behaviour inside an outer object and its registration. The first
 * two tests question the object the fixture made, the aggregation test makes another through the
 * class factory, and the registration test works on the class list and the registry alone. No
 * state passes between the tests, since each gets a new object and a fresh machine root.
 */
#include "instruments/pmd/quellis_registration.h"
#include "instruments/pmd/tests/quellis_fixture.h"
#include "platform/win/reg_key.h"

namespace Quellis::testing {
namespace {

// An outer object that hands IInstrument out from its inner PMD analyser.
class Outer : public quor::com::ComObject<Outer, ISupportErrorInfo> {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }
    void FinalRelease() {
        // The reference got at creation is the inner object's own count, not the outer's, so it is
        // given back here; it stays null when no inner object was made.
        if (inner) inner->Release();
    }
    IUnknown* inner = nullptr;
};

// A null value_name reads the key's default value. A failing Open and a failing read give
// different marks, so a failed comparison shows whether the key or its value was the trouble.
std::string RegistryText(const char16_t* key_name, const char16_t* value_name = nullptr) {
    CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, key_name, KEY_READ) != ERROR_SUCCESS) return "<none>";
    char16_t value[256] = {};
    ULONG chars = 256;
    if (key.QueryStringValue(value_name, value, &chars) != ERROR_SUCCESS) return "<no value>";
    return quor::com::to_utf8(std::u16string_view(value));
}

}  // namespace

TEST_F(QuellisTest, EveryInterfaceAnswersOneIdentityAndTheirPairsOnePointer) {
    CComPtr<IUnknown> identity = As<IUnknown>();
    // IUnknown is a base many times over, so the cast must name one branch: the identity is the
    // one reached through Tavrick::IInstrument.
    EXPECT_EQ(identity.p, static_cast<IUnknown*>(static_cast<Tavrick::IInstrument*>(object_.p)));
    const IID* listed[] = {&Tavrick::IInstrument::iid, &IPMDKx47Instrument::iid, &IControl::iid,
                           &IInformation::iid, &IDispatch::iid, &ISupportErrorInfo::iid,
                           &IConnectionPointContainer::iid, &IPersistStreamInit::iid, &IPersist::iid,
                           &Tavrick::IInitializeInstrumentLocation::iid, &Tavrick::IMonoModuleInstrument::iid,
                           &IEngineeringProcess::iid, &IEngineeringResult::iid, &IEngineeringParam::iid};
    // COM requires a query for IUnknown to give one pointer whatever interface it starts from;
    // clients compare objects by it.
    for (const IID* iid : listed) {
        CComPtr<IUnknown> through;
        ASSERT_EQ(object_->QueryInterface(*iid, reinterpret_cast<void**>(&through)), S_OK);
        CComPtr<IUnknown> back;
        ASSERT_EQ(through->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&back)), S_OK);
        EXPECT_EQ(back.p, identity.p);
    }
    // These compare the raw pointers without a query for IUnknown, so they are equal only if one
    // base subobject answers both interfaces of the pair.
    EXPECT_EQ(static_cast<IUnknown*>(As<IDispatch>().p), static_cast<IUnknown*>(As<IPMDKx47Instrument>().p));
    EXPECT_EQ(static_cast<IUnknown*>(As<IPersist>().p), static_cast<IUnknown*>(As<IPersistStreamInit>().p));
    CLSID clsid{};
    EXPECT_EQ(As<IPersist>()->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, "{2E8B9C94-704D-4F1D-95AD-B1B51943FD62}"_guid);

    // Starts non-null, so that the check below proves the refused query cleared it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(object_->QueryInterface(IClassFactory::iid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(object_->InterfaceSupportsErrorInfo(Tavrick::IMonoModuleInstrument::iid), S_OK);
    EXPECT_EQ(object_->InterfaceSupportsErrorInfo(IPersist::iid), S_OK);
    for (const IID* iid : {&IControl::iid, &IInformation::iid, &IEngineeringProcess::iid, &IEngineeringResult::iid,
                           &IEngineeringParam::iid})
        EXPECT_EQ(object_->InterfaceSupportsErrorInfo(*iid), S_FALSE);
}

TEST_F(QuellisTest, TheDispatchInterfaceKnowsNoNameAndThePointsAreTheTwoSources) {
    LPOLESTR name = const_cast<LPOLESTR>(u"State");
    DISPID id = 0;
    EXPECT_EQ(As<IDispatch>()->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(object_->FindConnectionPoint(IClassFactory::iid, &point), CONNECT_E_NOCONNECTION);
    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(object_->EnumConnectionPoints(&points), S_OK);
    std::vector<IID> order;
    IConnectionPoint* next = nullptr;
    // The fetched count may be null because one element is asked for at a time. Each point comes
    // with a reference, released once its interface is noted.
    while (points->Next(1, &next, nullptr) == S_OK) {
        IID iid{};
        next->GetConnectionInterface(&iid);
        order.push_back(iid);
        next->Release();
    }
    EXPECT_EQ(order, (std::vector<IID>{_IPMDKx47InstrumentEvents::iid, Tavrick::IInstrumentEvents::iid}));
}

TEST_F(QuellisTest, AnAggregatedObjectDelegatesToItsOuter) {
    CComPtr<Outer> outer;
    ASSERT_EQ(Outer::CreateInstance(&outer), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(quor::com::GetClassObject<CQuellis>(IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
    // An aggregated creation must ask for IUnknown: that pointer is the inner object's own, whose
    // queries find IControl without passing through the outer.
    ASSERT_EQ(factory->CreateInstance(outer->GetUnknown(), IUnknown::iid, reinterpret_cast<void**>(&outer->inner)),
              S_OK);
    CComPtr<IControl> control;
    ASSERT_EQ(outer->inner->QueryInterface(IControl::iid, reinterpret_cast<void**>(&control)), S_OK);
    CComPtr<IUnknown> identity;
    ASSERT_EQ(control->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p, outer->GetUnknown());
}

TEST_F(QuellisTest, RegistrationWritesTheClassKeysAndUnregistrationKeepsTheRoot) {
    ASSERT_EQ(quor::com::register_classes(QuellisClasses(), "/opt/quor/lib/libQuellis.so"), S_OK);
    const char16_t clsid_key[] = u"CLSID\\{2E8B9C94-704D-4F1D-95AD-B1B51943FD62}";
    EXPECT_EQ(RegistryText(u"QUOR.Quellis.Quellis.1"), "QUOR Instrument PMD Kx47 Class");
    EXPECT_EQ(RegistryText(u"QUOR.Quellis.Quellis\\CurVer"), "QUOR.Quellis.Quellis.1");
    EXPECT_EQ(RegistryText(clsid_key), "QUOR Instrument PMD Kx47 Class");
    EXPECT_EQ(RegistryText(u"CLSID\\{2E8B9C94-704D-4F1D-95AD-B1B51943FD62}\\InprocServer32", u"ThreadingModel"),
              "Free");
    EXPECT_EQ(RegistryText(u"CLSID\\{2E8B9C94-704D-4F1D-95AD-B1B51943FD62}\\TypeLib"),
              "{50517BC6-1A79-4DA0-882A-50C9DA8CBB17}");
    // CLSID is shared by the classes of the machine: removing this class must take its own key and
    // leave the parent.
    ASSERT_EQ(quor::com::unregister_classes(QuellisClasses()), S_OK);
    EXPECT_EQ(RegistryText(clsid_key), "<none>");
    CRegKey root;
    EXPECT_EQ(root.Open(HKEY_CLASSES_ROOT, u"CLSID", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(QuellisTypeLibrary().find_alias("eScanProcess")->guid, "{970D7FE8-3EA4-4A99-967B-613775CC581F}"_guid);
}

}  // namespace Quellis::testing
