// The monitor's server as installed: registration and the class's interfaces.
#include <gtest/gtest.h>

#include "platform/com/registry_text.h"
#include "platform/com/variant.h"
#include "platform/win/library.h"
#include "platform/win/registry.h"
#include "remote/monitor/tests/monitor_fixture.h"

namespace quor::remote::testing {
namespace {

constexpr char kClassKey[] = "CLSID\\{F93E651D-71CC-45A2-A9F2-E6F30B607252}";

// Reads a value below HKEY_CLASSES_ROOT; with no name given, the tests compare the key's default
// value.
std::optional<std::string> Classes(const std::string& key, const std::string& name = {}) {
    return quor::com::reg::read_text(HKEY_CLASSES_ROOT, key, name);
}

class WendrilServerTest : public MonitorTest {};

// The fixture's SetUp has already registered the server in this test's own root, so the keys are
// only read here. Unregistering at the end affects no other test, since the next one registers
// again in a new root.
TEST_F(WendrilServerTest, RegistrationWritesTheClassKeys) {
    EXPECT_EQ(Classes("QUOR.Wendril.Wendril.1"), "WendrilObject Class");
    EXPECT_EQ(Classes("QUOR.Wendril.Wendril.1\\CLSID"), "{F93E651D-71CC-45A2-A9F2-E6F30B607252}");
    EXPECT_EQ(Classes("QUOR.Wendril.Wendril\\CurVer"), "QUOR.Wendril.Wendril.1");
    EXPECT_EQ(Classes(std::string(kClassKey) + "\\ProgID"), "QUOR.Wendril.Wendril.1");
    EXPECT_EQ(Classes(std::string(kClassKey) + "\\InprocServer32"), WENDRIL_MODULE);
    // "Free" places the object in the multithreaded apartment, which is the one SetUp joins, so
    // tests call it directly and from several threads without a proxy.
    EXPECT_EQ(Classes(std::string(kClassKey) + "\\InprocServer32", "ThreadingModel"), "Free");
    EXPECT_EQ(Classes(std::string(kClassKey) + "\\TypeLib"), "{F79A4161-0275-4D6A-AED4-D0AC6411F8EB}");
    EXPECT_EQ(Classes("TypeLib\\{F79A4161-0275-4D6A-AED4-D0AC6411F8EB}\\1.0"), "QUOR Wendril 1.0 Type Library");
    EXPECT_EQ(Classes("Interface\\{C47BCADA-AA8A-40DF-9ECC-A8070C476ABD}"), "IKvMonitoring");
    EXPECT_EQ(Classes("Interface\\{94424E7D-C135-42DD-AB21-739E3FE728B7}"), "_IKvMonitoringEvents");

    HMODULE module = LoadLibraryA(WENDRIL_MODULE);
    auto unregister = reinterpret_cast<HRESULT (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllUnregisterServer")));
    ASSERT_NE(unregister, nullptr);
    EXPECT_EQ(unregister(), S_OK);
    // Gives back only the reference taken by LoadLibraryA above. The fixture holds its own, so the
    // module stays loaded for the monitor that TearDown has yet to release.
    FreeLibrary(module);
    EXPECT_FALSE(quor::com::reg::key_exists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(quor::com::reg::key_exists(HKEY_CLASSES_ROOT, "QUOR.Wendril.Wendril"));
    // Unregistering removes the server's own keys but must leave the shared parent key CLSID in
    // place.
    EXPECT_TRUE(quor::com::reg::key_exists(HKEY_CLASSES_ROOT, "CLSID"));
}

TEST_F(WendrilServerTest, ClassAnswersItsInterfaces) {
    for (const IID& iid : {IWendrilObject::iid, IKvMonitoring::iid, IDispatch::iid, IConnectionPointContainer::iid,
                           IHestrinMonitor::iid, IWendrilObjectAdmin::iid, ISupportErrorInfo::iid}) {
        // Declared inside the loop so that each answered reference is released before the next
        // query.
        CComPtr<IUnknown> answered;
        EXPECT_EQ(monitor_->QueryInterface(iid, reinterpret_cast<void**>(&answered)), S_OK);
    }
    CComQIPtr<ISupportErrorInfo> support(monitor_);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IWendrilObject::iid), S_OK);
    // S_FALSE is the regular answer for an interface without rich error information; it is a
    // success code, so compare it exactly and do not use SUCCEEDED.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IKvMonitoring::iid), S_FALSE);

    CComQIPtr<IConnectionPointContainer> container(monitor_);
    CComPtr<IConnectionPoint> point;
    // The monitor implements this interface but does not fire it, so there is no connection point
    // for it.
    EXPECT_EQ(container->FindConnectionPoint(IWendrilObject::iid, &point), CONNECT_E_NOCONNECTION);
}

TEST_F(WendrilServerTest, ViewersReadTheStateThroughIDispatch) {
    // No viewer is connected here; the remote state is kept and can be read all the same.
    monitor_->RemoteState(VARIANT_TRUE);
    CComQIPtr<IDispatch> dispatch(monitor_);
    ASSERT_NE(dispatch, nullptr);
    // An array and not a literal, because GetIDsOfNames takes pointers to writable strings.
    OLECHAR name[] = u"Remote";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 1);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                               nullptr),
              S_OK);
    // A VT_BOOL owns no memory, so the result needs no VariantClear.
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
}

}  // namespace
}  // namespace quor::remote::testing
