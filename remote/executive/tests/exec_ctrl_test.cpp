// The executive control on its own: instrument calls and their retry and
// failures, local-property commands and the unit selections, over a
// loopback channel and the unit converter stand-in.
#include "remote/executive/kv_exec_ctrl.h"

#include <gtest/gtest.h>

#include <fstream>

#include "outside/unit_converter/unit_converter.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/win/tests/temp_root.h"
#include "remote/exchange/tests/fake_monitor.h"
#include "remote/exchange/tests/loopback_channel.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/parser/command_map.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote::testing {
namespace {

const quor::com::ModuleResources kMessages = ExecutiveMessageResources();

// Local properties 1 (power, with 6 the ratio that goes with it), 4 (time),
// 2 (current) and 9 (a custom root), and one command on each.
constexpr char kUnitTree[] = R"(<KvCommandTree><cmdtree/><cmds>
  <cmd><data><id>1</id><form_query>2</form_query><type>3</type><prop_local>1</prop_local><value_reset>120000</value_reset></data></cmd>
  <cmd><data><id>6</id><form_query>2</form_query><type>3</type><prop_local>6</prop_local><value_reset>210000</value_reset></data></cmd>
  <cmd><data><id>4</id><form_query>2</form_query><type>3</type><prop_local>4</prop_local><value_reset>20000</value_reset></data></cmd>
  <cmd><data><id>2</id><form_query>2</form_query><type>3</type><prop_local>2</prop_local><value_reset>30000</value_reset></data></cmd>
  <cmd><data><id>9</id><form_query>2</form_query><type>3</type><prop_local>9</prop_local><value_reset>0</value_reset></data></cmd>
</cmds></KvCommandTree>)";

class ConverterFactory : public quor::com::ComObject<ConverterFactory, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        CComPtr<IUnitConverter> converter;
        if (HRESULT hr = quor::outside::create_unit_converter(&converter); FAILED(hr)) return hr;
        // The caller gets its own reference from QueryInterface; the local one ends with the
        // function, so a converter that lacks `riid` is destroyed here.
        return converter->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// A server whose members answer DISP_E_MEMBERNOTFOUND in every form but
// `accepted`, records the forms it was called in, and then answers `result`.
class FormServer : public quor::com::ComObject<FormServer, IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Names cannot be resolved on this server, so a command has to reach it by DISPID, as the
    // tests do with 5.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* out, EXCEPINFO*,
                   UINT*) override {
        // Recorded before the form is judged, so refused calls are listed too. A property put
        // names its value DISPID_PROPERTYPUT; a call without named arguments is noted as 0.
        forms.push_back({flags, parameters->cNamedArgs ? parameters->rgdispidNamedArgs[0] : 0});
        // The flags are compared whole, not bit by bit, so `accepted` = 0 refuses every form the
        // tests use.
        if (flags != accepted) return DISP_E_MEMBERNOTFOUND;
        if (out) {
            out->vt = VT_I4;
            out->lVal = 7;
        }
        return result;
    }
    WORD accepted = DISPATCH_METHOD;
    HRESULT result = S_OK;
    std::vector<std::pair<WORD, DISPID>> forms;  // flags and the first named argument
};

// Builds the chain the control works over, from the bottom up: converter class, monitor, channel,
// provider, control. The command map stands apart and is handed over with each local-property
// command.
class ExecCtrlTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        CComPtr<ConverterFactory> factory;
        quor::com::ComObject<ConverterFactory, IClassFactory>::CreateInstance(&factory);
        // The registration keeps its own reference to the factory, which therefore outlives the
        // local pointer until the cookie is revoked.
        ASSERT_EQ(CoRegisterClassObject(UnitConverter::clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie_),
                  S_OK);
        monitor_ = FakeMonitor::Create();
        // The channel only holds its settings; any object does.
        ASSERT_EQ(channel_.InitiateCommunication(monitor_, monitor_, &owner_), S_OK);
        provider_.SetComm(&channel_);
        ASSERT_EQ(control_.Initialize(&provider_, nullptr), S_OK);
        const auto path = root_ / "units.xml";
        // The stream is a temporary: it is closed, and the text flushed, at the end of this
        // statement, before ReadFile opens the file.
        std::ofstream(path, std::ios::binary) << kUnitTree;
        ASSERT_EQ(map_.ReadFile(CComBSTR(path.c_str())), S_OK);
    }
    // Takes the chain down in reverse, so that nothing is ended while its user still points to it:
    // the control before the provider's channel, the channel before the monitor, and the COM
    // objects before CoUninitialize.
    void TearDown() override {
        control_.Uninitialize();
        provider_.SetComm(nullptr);
        channel_.TerminateCommunication();
        monitor_.Release();
        CoRevokeClassObject(cookie_);
        CoUninitialize();
        TempRootTest::TearDown();
    }
    // Runs the unit command of property `id` (kind is its root) with `unit`
    // as its text, or as a query when `unit` is null.
    void Unit(WORD id, const char16_t* unit) {
        // In kUnitTree a command's id equals its local property's number, so one `id` serves both
        // Unit and Property.
        CKvParsedCommand command;
        command.SetCommand(KV_CMD_LOCAL_PROPERTY, 0, 0, unit == nullptr, &map_, map_.FindCommand(id));
        if (unit) command.AddArgument(CComVariant(unit), VT_BSTR);
        control_.ExecuteLocalProperty(command, false);
    }
    LONG Property(WORD id) {
        CComVariant value;
        map_.GetLocalProperties().GetValue(&value, id);
        return value.lVal;
    }
    // Turns a thrown _com_error into its HRESULT, and a run without one into S_OK, so that a test
    // can compare the outcome as a value. Exceptions of other types pass through and fail the
    // test.
    static HRESULT Failure(const std::function<void()>& run) {
        try {
            run();
        } catch (const _com_error& error) {
            return error.Error();
        }
        return S_OK;
    }

    DWORD cookie_ = 0;
    CComPtr<FakeMonitor> monitor_;
    RecordingOwner owner_;
    LoopbackChannel channel_;
    CKvResProvider provider_;
    CKvExecCtrl control_;
    CKvCommandMap map_;
};

TEST_F(ExecCtrlTest, MemberNotFoundIsRetriedOnceInTheOtherForm) {
    struct Case {
        WORD first;
        WORD accepted;
        std::vector<std::pair<WORD, DISPID>> forms;
    };
    // `forms` is the expected call sequence. In the second row the put goes out with
    // DISPID_PROPERTYPUT, is refused, and is repeated as a method with no named argument; in the
    // third the retry has to add that name.
    const Case cases[] = {
        {DISPATCH_PROPERTYGET, DISPATCH_METHOD, {{DISPATCH_PROPERTYGET, 0}, {DISPATCH_METHOD, 0}}},
        {DISPATCH_PROPERTYPUT, DISPATCH_METHOD, {{DISPATCH_PROPERTYPUT, DISPID_PROPERTYPUT}, {DISPATCH_METHOD, 0}}},
        {DISPATCH_METHOD, DISPATCH_PROPERTYPUT, {{DISPATCH_METHOD, 0}, {DISPATCH_PROPERTYPUT, DISPID_PROPERTYPUT}}},
    };
    for (const Case& c : cases) {
        CComPtr<FormServer> server;
        FormServer::CreateInstance(&server);
        server->accepted = c.accepted;
        CKvParsedCommand command;
        // type_disp chooses the first form: 1 method, 2 property.
        const bool query = c.first == DISPATCH_PROPERTYGET;
        command.SetCommand(KV_CMD_INSTRUMENT, c.first == DISPATCH_METHOD ? 1 : 2, 5, query, nullptr, nullptr);
        command.AddArgument(CComVariant(LONG{3}), VT_I4);
        command.SetDispatch(server);
        // Checks the starting form first: were it already the accepted one, the call would succeed
        // at once and no retry would be tested.
        ASSERT_EQ(command.GetInvokeFlags(), c.first);
        EXPECT_NO_THROW(control_.InvokeInstrumentCommand(command));
        EXPECT_EQ(server->forms, c.forms) << c.first;

        // Now both forms are refused, so the first error has to come out after exactly two calls.
        // The list is cleared because it still holds the two calls from above.
        server->accepted = 0;  // never found
        server->forms.clear();
        EXPECT_EQ(Failure([&] { control_.InvokeInstrumentCommand(command); }), DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(server->forms.size(), 2u) << "no second retry";
    }
}

TEST_F(ExecCtrlTest, PlainFailuresArePutDownToTheInstruments) {
    CComPtr<FormServer> server;
    FormServer::CreateInstance(&server);
    // `accepted` keeps its default, DISPATCH_METHOD, and type 1 calls in that form, so the first
    // call is taken and E_FAIL is the server's own answer, not a refused form.
    server->result = E_FAIL;
    CKvParsedCommand command;
    command.SetCommand(KV_CMD_INSTRUMENT, 1, 5, false, nullptr, nullptr);
    command.SetDispatch(server);
    // Caught here and not through Failure, which would keep only the HRESULT and lose the source
    // under test.
    try {
        control_.InvokeInstrumentCommand(command);
        ADD_FAILURE() << "no failure";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_FAIL);
        EXPECT_EQ(std::u16string(error.Source()), kInstrumentErrorSource);
    }
}

TEST_F(ExecCtrlTest, LocalPropertyCommandsByRoot) {
    CKvParsedCommand invoked;
    invoked.SetCommand(KV_CMD_INVOKE_LOCAL_PROPERTY, 0, 0, true, &map_, map_.FindCommand(1));
    EXPECT_EQ(Failure([&] { control_.ExecuteLocalProperty(invoked, true); }), E_NOTIMPL);
    // Property 9 has a custom root, for which even a query is refused.
    EXPECT_EQ(Failure([&] { Unit(9, nullptr); }), KV_E_CUSTOM_PROPERTY);
}

TEST_F(ExecCtrlTest, UnitSelections) {
    Unit(1, u"W");
    EXPECT_EQ(Property(1), 140000);
    EXPECT_EQ(Property(6), 130001) << "the ratio of a linear power unit";
    Unit(1, u"dBm");
    // Selecting dBm brings both properties back to the values kUnitTree gives as their reset
    // values, 120000 and 210000, so the ratio follows the power unit in both directions.
    EXPECT_EQ(Property(1), 120000);
    EXPECT_EQ(Property(6), 210000);
    Unit(1, u"UW");
    EXPECT_EQ(Property(1), 220003) << "u is the micro sign";
    Unit(1, nullptr);
    EXPECT_EQ(channel_.TakeOutput(), "UW") << "answered upper case, micro as U";
    // Replacing each U by the micro sign would spoil this name, so the replacement must not reach
    // it.
    Unit(4, u"HOUR");
    EXPECT_EQ(Property(4), 170000) << "the hour keeps its u";

    EXPECT_EQ(Failure([&] { Unit(2, u"MA"); }), E_INVALIDARG) << "a current unit the kind does not accept";
    // Still the reset value from kUnitTree: a refused unit leaves the property as it was.
    EXPECT_EQ(Property(2), 30000);
    // An unknown unit only has to fail; which error it gives is left open.
    EXPECT_TRUE(FAILED(Failure([&] { Unit(2, u"NOUNIT"); })));
}

}  // namespace
}  // namespace quor::remote::testing
