// The loss test set's controller stand-in, created by its class as its
// clients create it, and driven through its control object.
#include <gtest/gtest.h>
#include <string>

#include "outside/controler_wq31/controller_wq31.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/moniker.h"
#include "platform/com/safearray.h"
#include "platform/com/tests/registry_root.h"
#include "platform/win/text.h"

// Drives the controller through three COM pointers that the fixture prepares afresh for each test:
// the process's control object, a module controller created by its class, and that same
// controller's own interface. The tests set results, failures and refusals through the control
// object, then check what the controller answers, what it logs and when its name can be bound. The
// class must be registered before anything is created, and the control object is reset first
// because its settings outlast a single controller.
extern "C" HRESULT DllRegisterServer();

namespace {

using namespace ControlerWq31;

// A null BSTR reads as "(null)", so a failed comparison tells it apart from an empty string.
std::string text(BSTR value) { return value ? quor::win::to_utf8(quor::win::wide_view(value)) : "(null)"; }

class ControllerWq31Test : public quor::com::testing::RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        ASSERT_EQ(DllRegisterServer(), S_OK);
        ASSERT_EQ(get_simulation(&control_), S_OK);
        // Must come before create(): a refusal left by an earlier test holds for controllers made
        // afterwards, and would fail the QueryInterface below.
        control_->Reset();
        module_ = create();
        ASSERT_TRUE(module_);
        ASSERT_EQ(module_->QueryInterface(IController::iid, reinterpret_cast<void**>(&own_)), S_OK);
    }
    // The pointers are let go here because, as members, they would otherwise live until the
    // fixture's destructor, after the base class has torn down.
    void TearDown() override {
        own_.Release();
        module_.Release();
        control_.Release();
        RegistryRootTest::TearDown();
    }
    // Uses EXPECT_EQ since the ASSERT macros need a function returning void; after a failure the
    // caller gets a null pointer to check.
    static CComPtr<Sondrel::IModuleController> create() {
        CComPtr<Sondrel::IModuleController> made;
        EXPECT_EQ(CoCreateInstance(CLSID_ControllerWq31, nullptr, CLSCTX_ALL, Sondrel::IModuleController::iid,
                                   reinterpret_cast<void**>(&made)),
                  S_OK);
        return made;
    }
    std::string log() const {
        CComBSTR lines;
        control_->get_Log(&lines);
        return text(lines);
    }
    LONG state() const {
        // No test expects 99, so an out left unwritten shows up as a mismatch. Each call also adds
        // a get_State line to the log.
        LONG value = 99;
        module_->get_State(&value);
        return value;
    }
    DOUBLE power() const {
        DOUBLE dbm = 0;
        EXPECT_EQ(own_->get_Power(&dbm), S_OK);
        return dbm;
    }

    CComPtr<IControllerWq31Simulation> control_;
    CComPtr<Sondrel::IModuleController> module_;
    // A second reference to the controller behind module_; the controller lives until both are
    // released.
    CComPtr<IController> own_;
};

TEST_F(ControllerWq31Test, AnswersItsModuleAndLogsEveryCall) {
    EXPECT_EQ(state(), 0);
    ASSERT_EQ(module_->Initialize(1, 2, 3, 4, VARIANT_TRUE), S_OK);
    EXPECT_EQ(state(), 2);
    USHORT where[4] = {};
    ASSERT_EQ(module_->GetLocation(&where[0], &where[1], &where[2], &where[3]), S_OK);
    EXPECT_EQ((std::vector<USHORT>(where, where + 4)), (std::vector<USHORT>{1, 2, 3, 4}));
    CComBSTR serial;
    CComBSTR identifier;
    ASSERT_EQ(module_->get_SerialNumber(&serial), S_OK);
    ASSERT_EQ(module_->get_Identifier(&identifier), S_OK);
    EXPECT_EQ(text(serial), "OLT-0001");
    EXPECT_EQ(text(identifier), "Wq31");
    SAFEARRAY* versions = nullptr;
    // The out is declared as BSTR* but carries a SAFEARRAY*, hence the cast; the caller owns the
    // array and destroys it.
    ASSERT_EQ(module_->get_DSPVersions(reinterpret_cast<BSTR*>(&versions)), S_OK);
    ASSERT_NE(versions, nullptr);
    LONG first = 0;
    BSTR version = nullptr;
    // SafeArrayGetElement hands out a copy of the string, so it is freed separately from the
    // array.
    ASSERT_EQ(SafeArrayGetElement(versions, &first, &version), S_OK);
    EXPECT_EQ(text(version), "1.0");
    SysFreeString(version);
    SafeArrayDestroy(versions);
    ASSERT_EQ(module_->put_ModuleFlag(1), S_OK);
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(module_->get_ModuleFlag(&flag), S_OK);
    // The 1 put above comes back as VARIANT_TRUE, which is -1, not as the number stored.
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(own_->Reserved4(), E_NOTIMPL);
    // The whole log is compared, so order counts: both state() calls appear, VARIANT_TRUE is
    // logged as -1, and Reserved4 leaves no line.
    EXPECT_EQ(log(),
              "get_State\nInitialize 1 2 3 4 -1\nget_State\nGetLocation\nget_SerialNumber\nget_Identifier\nget_DSPVersions\n"
              "put_ModuleFlag 1\nget_ModuleFlag\n");
}

TEST_F(ControllerWq31Test, ThePowerMeterReadsTheActiveSourceWhileItIsOn) {
    EXPECT_DOUBLE_EQ(power(), -3.25);
    ASSERT_EQ(own_->put_ActiveWavelength(1550), S_OK);
    EXPECT_DOUBLE_EQ(power(), -3.40);
    ASSERT_EQ(own_->put_Source(1550, VARIANT_FALSE), S_OK);
    EXPECT_DOUBLE_EQ(power(), kDarkLevel);
    // Sets the level of the wavelength that is not active; it is read only once 1310 becomes
    // active again.
    ASSERT_EQ(control_->put_Level(1310, -7.5), S_OK);
    ASSERT_EQ(own_->put_ActiveWavelength(1310), S_OK);
    EXPECT_DOUBLE_EQ(power(), -7.5);
    VARIANT_BOOL on = VARIANT_FALSE;
    ASSERT_EQ(own_->get_Source(1310, &on), S_OK);
    // Switching 1550 off left 1310 on: each source keeps its own switch.
    EXPECT_EQ(on, VARIANT_TRUE);
    EXPECT_EQ(own_->put_ActiveWavelength(850), E_INVALIDARG);
    EXPECT_EQ(own_->put_Source(850, VARIANT_TRUE), E_INVALIDARG);
}

TEST_F(ControllerWq31Test, TheControlObjectFailsCallsLeavesOutsAndSetsValues) {
    ASSERT_EQ(control_->FailOperation(CComBSTR(u"Initialize"), static_cast<HRESULT>(0x80040154)), S_OK);
    EXPECT_EQ(module_->Initialize(0, 0, 3, 0, VARIANT_TRUE), static_cast<HRESULT>(0x80040154));
    ASSERT_EQ(control_->FailOperation(CComBSTR(u"Initialize"), S_OK), S_OK);
    EXPECT_EQ(module_->Initialize(0, 0, 3, 0, VARIANT_TRUE), S_OK);

    ASSERT_EQ(control_->put_LeaveOutsUnwritten(VARIANT_TRUE), S_OK);
    // A raw BSTR rather than a CComBSTR, whose destructor would try to free this marker address.
    BSTR untouched = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(module_->get_SerialNumber(&untouched), S_OK);
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1));
    ASSERT_EQ(control_->put_LeaveOutsUnwritten(VARIANT_FALSE), S_OK);

    for (LONG set : {0, 3, 7, -1}) {
        ASSERT_EQ(control_->put_State(set), S_OK);
        EXPECT_EQ(state(), set);
    }
    ASSERT_EQ(control_->put_SerialNumber(nullptr), S_OK);
    BSTR serial = reinterpret_cast<BSTR>(0x1);  // written over with null
    ASSERT_EQ(module_->get_SerialNumber(&serial), S_OK);
    EXPECT_EQ(serial, nullptr);
    LONG simulation = -1;
    ASSERT_EQ(own_->put_Simulation(1), S_OK);
    ASSERT_EQ(control_->get_Simulation(&simulation), S_OK);
    EXPECT_EQ(simulation, 1);

    ASSERT_EQ(control_->put_RefuseController(VARIANT_TRUE), S_OK);
    // Creation still succeeds, because create() asks only for IModuleController; the refusal shows
    // at the query for IController.
    CComPtr<Sondrel::IModuleController> refusing = create();
    CComPtr<IController> none;
    EXPECT_EQ(refusing->QueryInterface(IController::iid, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

TEST_F(ControllerWq31Test, AnInitialisedControllerShowsTheControlsUnderItsLocation) {
    CComPtr<IControllerWq31Simulation> found;
    EXPECT_NE(CoGetObject(u"Quor.ControlerWq31Simulation:0.0.3.0", nullptr, IControllerWq31Simulation::iid,
                          reinterpret_cast<void**>(&found)),
              S_OK);
    ASSERT_EQ(module_->Initialize(0, 0, 3, 0, VARIANT_TRUE), S_OK);
    ASSERT_EQ(CoGetObject(u"Quor.ControlerWq31Simulation:0.0.3.0", nullptr, IControllerWq31Simulation::iid,
                          reinterpret_cast<void**>(&found)),
              S_OK);
    // Binding by name yields the very object the fixture holds, so the raw pointers can be
    // compared.
    EXPECT_EQ(found.p, control_.p);

    LONG objects = 0;
    ASSERT_EQ(control_->get_Objects(&objects), S_OK);
    EXPECT_EQ(objects, 1);
    // Empties the pointer before its address is passed as an out again; this reference is to the
    // control object and does not keep the controller alive.
    found.Release();
    own_.Release();
    // With own_ gone too, this is the last reference: the count falls from 1 to 0 and the name
    // stops binding.
    module_.Release();
    ASSERT_EQ(control_->get_Objects(&objects), S_OK);
    EXPECT_EQ(objects, 0);
    EXPECT_NE(CoGetObject(u"Quor.ControlerWq31Simulation:0.0.3.0", nullptr, IControllerWq31Simulation::iid,
                          reinterpret_cast<void**>(&found)),
              S_OK);
}

}  // namespace
