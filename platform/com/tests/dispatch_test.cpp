/*
 * Checks that one table of members for an interface is enough to serve IDispatch and type
 * information. A call goes from a DISPID and flags to a table entry, then converts the arguments
 * out of the reversed rgvarg, calls the C++ method through its vtable and turns the last pointer
 * parameter into the result. Meter is the object being called, and the fixture's invoke builds the
 * DISPPARAMS and collects everything a call can give back. The later tests go the other way, with
 * events fired at a recording sink, and then read the class information built from a coclass list.
 * The tables are specialisations that have to be declared before the classes that depend on them.
 */
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/coclass.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"

using namespace quor::com;

namespace {

// An unscoped enum travels as VT_I4 in both directions.
enum MeterMode { mmIdle = 0, mmRunning = 1, mmHeld = 2 };

// The order of these methods is the vtable layout, and the tests rely on it: IDispatch takes slots
// 0 to 6, so get_Reading is slot 7. The type information expects exactly these 16 methods.
struct IMeter : IDispatch {
    static constexpr IID iid = "{0B7F4E2A-9C51-4D6B-8E3A-5A1C2D3E4F01}"_guid;
    virtual HRESULT get_Reading(LONG* value) = 0;
    virtual HRESULT put_Reading(LONG value) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT Scale(LONG factor, DOUBLE offset, DOUBLE* result) = 0;
    virtual HRESULT Fail(BSTR why) = 0;
    // The pointer is the first parameter, not the last, so the table reads it as an in/out
    // argument and the method has no return value.
    virtual HRESULT Bump(LONG* counter, LONG by) = 0;
    virtual HRESULT Describe(VARIANT value, BSTR* text) = 0;
    virtual HRESULT get_Peer(IMeter** peer) = 0;
    virtual HRESULT putref_Peer(IMeter* peer) = 0;
    virtual HRESULT get_Stamp(DATE* stamp) = 0;
    virtual HRESULT Sum(SAFEARRAY* values, LONG* total) = 0;
    virtual HRESULT get_Mode(MeterMode* mode) = 0;
    virtual HRESULT put_Mode(MeterMode mode) = 0;

protected:
    ~IMeter() = default;
};

// A second dual interface of the same object, with DISPIDs of its own.
struct IGauge : IDispatch {
    // Its DISPIDs, 20 and 21, do not overlap those of IMeter, 1 to 11, so a DISPID picks out one
    // member of the object.
    static constexpr IID iid = "{0B7F4E2A-9C51-4D6B-8E3A-5A1C2D3E4F02}"_guid;
    virtual HRESULT get_Limit(LONG* limit) = 0;
    virtual HRESULT Reset() = 0;

protected:
    ~IGauge() = default;
};

// An interface derived from IUnknown: its table describes the vtable.
struct ICounter : IUnknown {
    static constexpr IID iid = "{0B7F4E2A-9C51-4D6B-8E3A-5A1C2D3E4F03}"_guid;
    // Sits in slot 3, right behind the three methods of IUnknown.
    virtual HRESULT Add(LONG by, LONG* total) = 0;

protected:
    ~ICounter() = default;
};

}  // namespace

// The specialisations stand outside the unnamed namespace, which is closed before them and
// reopened after, because C++ allows an explicit specialisation only in the template's own
// namespace or one enclosing it. They must also be declared before a use that would instantiate
// the general template.
template <>
const DispatchTable& quor::com::dispatch_table<IMeter>() {
    // Built on the first call and shared from then on. VARIANT_BOOL is a short and DATE is a
    // double to the compiler, so Enabled and Stamp have to name VT_BOOL and VT_DATE themselves.
    // Peer has a get and a putref but no plain put, which the error cases depend on.
    static const DispatchTable table{
        prop_get(1, "Reading", &IMeter::get_Reading),
        prop_put(1, "Reading", &IMeter::put_Reading),
        prop_get(2, "Enabled", &IMeter::get_Enabled, {VT_BOOL}),
        prop_put(2, "Enabled", &IMeter::put_Enabled, {VT_BOOL}),
        prop_get(3, "Name", &IMeter::get_Name),
        prop_put(3, "Name", &IMeter::put_Name),
        method(4, "Scale", &IMeter::Scale),
        method(5, "Fail", &IMeter::Fail),
        method(6, "Bump", &IMeter::Bump),
        method(7, "Describe", &IMeter::Describe),
        prop_get(8, "Peer", &IMeter::get_Peer),
        prop_putref(8, "Peer", &IMeter::putref_Peer),
        prop_get(9, "Stamp", &IMeter::get_Stamp, {VT_DATE}),
        method(10, "Sum", &IMeter::Sum),
        prop_get(11, "Mode", &IMeter::get_Mode),
        prop_put(11, "Mode", &IMeter::put_Mode),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IGauge>() {
    static const DispatchTable table{
        prop_get(20, "Limit", &IGauge::get_Limit),
        method(21, "Reset", &IGauge::Reset),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ICounter>() {
    // DISPID 1 is also Reading in IMeter's table. The two do not meet, because this table is used
    // directly with an ICounter pointer.
    static const DispatchTable table{method(1, "Add", &ICounter::Add)};
    return table;
}

namespace {

// One object behind two dual interfaces, a vtable-only interface and ISupportErrorInfo. The
// members are public so that tests can check what a call changed without going through the
// dispatch code again.
class Meter : public ComObject<Meter, IMeter, IGauge, ICounter, ISupportErrorInfo> {
public:
    // The expected numbers start from this 7: Scale(3, 0.5) is 3 * 7 + 0.5 = 21.5.
    LONG reading = 7;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    std::u16string name = u"meter";
    CComPtr<IMeter> peer;
    MeterMode mode = mmIdle;
    int resets = 0;

    HRESULT get_Reading(LONG* value) override {
        *value = reading;
        return S_OK;
    }
    HRESULT put_Reading(LONG value) override {
        reading = value;
        return S_OK;
    }
    HRESULT get_Enabled(VARIANT_BOOL* value) override {
        *value = enabled;
        return S_OK;
    }
    HRESULT put_Enabled(VARIANT_BOOL value) override {
        enabled = value;
        return S_OK;
    }
    // Allocates a new BSTR that the caller must free; when the call comes through Invoke, it ends
    // up in the result variant.
    HRESULT get_Name(BSTR* value) override {
        *value = bstr_from_utf16(name);
        return S_OK;
    }
    HRESULT put_Name(BSTR value) override {
        name = bstr_view(value);
        return S_OK;
    }
    HRESULT Scale(LONG factor, DOUBLE offset, DOUBLE* result) override {
        *result = factor * reading + offset;
        return S_OK;
    }
    // Leaves an error object on the thread and returns its HRESULT. Invoke then has a source, a
    // description and a code to pass on.
    HRESULT Fail(BSTR why) override {
        return set_error_info(IMeter::iid, u"Meter", bstr_view(why), E_ACCESSDENIED);
    }
    HRESULT Bump(LONG* counter, LONG by) override {
        *counter += by;
        return S_OK;
    }
    // Writes the variant's type as a decimal number, so a test can see whether the argument
    // arrived unconverted: text gives "8", VT_BSTR.
    HRESULT Describe(VARIANT value, BSTR* text) override {
        *text = bstr_from_utf8(std::to_string(value.vt));
        return S_OK;
    }
    HRESULT get_Peer(IMeter** value) override { return peer.CopyTo(value); }
    // Null is a valid value and clears the peer.
    HRESULT putref_Peer(IMeter* value) override {
        peer = value;
        return S_OK;
    }
    HRESULT get_Stamp(DATE* stamp) override {
        *stamp = 45000.5;
        return S_OK;
    }
    // Reads the elements as LONG and uses the first bound alone, so it expects a one-dimensional
    // VT_I4 array. An array that cannot be accessed gives E_INVALIDARG before `total` is touched.
    HRESULT Sum(SAFEARRAY* values, LONG* total) override {
        LONG* data = nullptr;
        if (FAILED(SafeArrayAccessData(values, reinterpret_cast<void**>(&data)))) return E_INVALIDARG;
        *total = 0;
        for (ULONG i = 0; i < values->rgsabound[0].cElements; ++i) *total += data[i];
        SafeArrayUnaccessData(values);
        return S_OK;
    }
    HRESULT get_Mode(MeterMode* value) override {
        *value = mode;
        return S_OK;
    }
    HRESULT put_Mode(MeterMode value) override {
        mode = value;
        return S_OK;
    }
    HRESULT get_Limit(LONG* limit) override {
        *limit = 100;
        return S_OK;
    }
    HRESULT Reset() override {
        ++resets;
        return S_OK;
    }
    // Changes the reading as well as returning it: from 7, adding 5 leaves and returns 12.
    HRESULT Add(LONG by, LONG* total) override {
        reading += by;
        *total = reading;
        return S_OK;
    }
};

// One Invoke call: arguments in the caller's order (reversed here into
// rgvarg), optionally the put's named argument.
struct Call {
    HRESULT hr;
    CComVariant result;
    EXCEPINFO exception{};
    // No argument index in these tests comes near 0xFFFF, so finding it unchanged means that
    // Invoke blamed no argument.
    UINT arg_error = 0xFFFF;
    // EXCEPINFO hands its strings to the caller. SysFreeString accepts null, so a call that filled
    // in nothing needs no special case. A copied Call would free them twice, which is why the
    // fixture passes a unique_ptr around.
    ~Call() {
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
};

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Meter::CreateInstance(&meter), S_OK); }

    // Meter contains IDispatch twice, through IMeter and through IGauge, so a direct conversion
    // would be ambiguous. The cast chooses IMeter's.
    IDispatch* dispatch() { return static_cast<IMeter*>(meter.p); }

    std::unique_ptr<Call> invoke(DISPID id, WORD flags, std::vector<CComVariant> args,
                                 std::vector<DISPID> named = {}, bool want_exception = true) {
        auto call = std::make_unique<Call>();
        // Copies the bare VARIANT part of each argument, without taking ownership of text or
        // objects. `args` still owns them and lives until the call is over.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        // Named arguments stand at the front of rgvarg, so for a put the single name in `named`
        // belongs to rgvarg[0], the new value.
        DISPPARAMS params{reversed.data(), named.data(), static_cast<UINT>(reversed.size()),
                          static_cast<UINT>(named.size())};
        call->hr = dispatch()->Invoke(id, IID_NULL, 0, flags, &params, &call->result,
                                      want_exception ? &call->exception : nullptr, &call->arg_error);
        return call;
    }
    std::unique_ptr<Call> get(DISPID id) { return invoke(id, DISPATCH_PROPERTYGET, {}); }
    // A put must name its value DISPID_PROPERTYPUT, and the same holds for putref, which callers
    // choose through `flags`.
    std::unique_ptr<Call> put(DISPID id, CComVariant value, WORD flags = DISPATCH_PROPERTYPUT) {
        return invoke(id, flags, {std::move(value)}, {DISPID_PROPERTYPUT});
    }

    CComPtr<Meter> meter;
};

TEST_F(DispatchTest, NamesAreFoundWithoutCase) {
    // GetIDsOfNames takes non-const strings, hence the casts on literals.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"rEaDiNg")};
    DISPID id = 0;
    EXPECT_EQ(dispatch()->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);

    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Readings")};
    EXPECT_EQ(dispatch()->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // The member is known; its parameter names are not.
    LPOLESTR with_param[] = {const_cast<LPOLESTR>(u"Scale"), const_cast<LPOLESTR>(u"factor")};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(dispatch()->GetIDsOfNames(IID_NULL, with_param, 2, 0, ids), DISP_E_UNKNOWNNAME);
    // The call as a whole fails, but the member's own DISPID is still filled in; just the unknown
    // parameter name gets DISPID_UNKNOWN.
    EXPECT_EQ(ids[0], 4);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    // The interface argument is reserved and must be IID_NULL, even where the interface named is
    // one the object has.
    EXPECT_EQ(dispatch()->GetIDsOfNames(IMeter::iid, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, PropertiesAndResults) {
    // Script engines often cannot tell a call without arguments from a property read and send both
    // flags; the get must answer to either.
    auto got = invoke(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
    ASSERT_EQ(got->hr, S_OK);
    EXPECT_EQ(got->result.vt, VT_I4);
    EXPECT_EQ(got->result.lVal, 7);

    EXPECT_EQ(put(1, CComVariant(u"42"))->hr, S_OK) << "text coerced to LONG";
    EXPECT_EQ(meter->reading, 42);

    EXPECT_EQ(put(2, CComVariant(true))->hr, S_OK);
    EXPECT_EQ(meter->enabled, VARIANT_TRUE);
    // Assigning a new Call destroys the previous one together with its result.
    got = get(2);
    EXPECT_EQ(got->result.vt, VT_BOOL) << "the table names VT_BOOL for the VARIANT_BOOL";
    EXPECT_EQ(got->result.boolVal, VARIANT_TRUE);

    ASSERT_EQ(put(3, CComVariant(u"probe"))->hr, S_OK);
    got = get(3);
    ASSERT_EQ(got->result.vt, VT_BSTR);
    EXPECT_EQ(bstr_view(got->result.bstrVal), u"probe");

    got = get(9);
    EXPECT_EQ(got->result.vt, VT_DATE);
    EXPECT_EQ(got->result.date, 45000.5);

    // The number 2 arrives as a LONG and has to become the enum value mmHeld.
    ASSERT_EQ(put(11, CComVariant(LONG{2}))->hr, S_OK);
    EXPECT_EQ(meter->mode, mmHeld);
    EXPECT_EQ(get(11)->result.vt, VT_I4);

    // A result nobody asked for is freed, not leaked.
    EXPECT_EQ(dispatch()->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(DispatchTest, MethodArgumentsInCallerOrder) {
    // 3 * 7 + 0.5 = 21.5. With the two arguments swapped the sum would come out differently, so
    // the value also proves their order.
    auto scaled = invoke(4, DISPATCH_METHOD, {CComVariant(LONG{3}), CComVariant(0.5)});
    ASSERT_EQ(scaled->hr, S_OK);
    EXPECT_EQ(scaled->result.vt, VT_R8);
    EXPECT_EQ(scaled->result.dblVal, 21.5);

    // A reference is read through.
    LONG factor = 2;
    VARIANT by_ref;
    by_ref.vt = VT_BYREF | VT_I4;
    by_ref.plVal = &factor;
    scaled = invoke(4, DISPATCH_METHOD, {CComVariant(by_ref), CComVariant(u"1")});
    ASSERT_EQ(scaled->hr, S_OK);
    EXPECT_EQ(scaled->result.dblVal, 15.0);

    auto described = invoke(7, DISPATCH_METHOD, {CComVariant(u"x")});
    ASSERT_EQ(described->hr, S_OK);
    EXPECT_EQ(bstr_view(described->result.bstrVal), u"8") << "a VARIANT parameter gets the argument as it is";
}

TEST_F(DispatchTest, InOutArgumentsWriteBack) {
    // The reference has exactly the type the method wants, so the method can work on the caller's
    // variable: 10 + 5 = 15.
    LONG counter = 10;
    VARIANT exact;
    exact.vt = VT_BYREF | VT_I4;
    exact.plVal = &counter;
    ASSERT_EQ(invoke(6, DISPATCH_METHOD, {CComVariant(exact), CComVariant(LONG{5})})->hr, S_OK);
    EXPECT_EQ(counter, 15);

    // A script variable: a reference to a VARIANT, converted in place.
    CComVariant variable(u"1");
    VARIANT to_variant;
    to_variant.vt = VT_BYREF | VT_VARIANT;
    to_variant.pvarVal = &variable;
    ASSERT_EQ(invoke(6, DISPATCH_METHOD, {CComVariant(to_variant), CComVariant(LONG{1})})->hr, S_OK);
    EXPECT_EQ(variable.vt, VT_I4);
    EXPECT_EQ(variable.lVal, 2);

    // A value is accepted and the change dropped; a reference of another type is not.
    EXPECT_EQ(invoke(6, DISPATCH_METHOD, {CComVariant(LONG{1}), CComVariant(LONG{1})})->hr, S_OK);
    // A reference cannot be converted like a value: writing a LONG back through the address of a
    // SHORT would overrun it.
    SHORT small = 1;
    VARIANT wrong;
    wrong.vt = VT_BYREF | VT_I2;
    wrong.piVal = &small;
    auto refused = invoke(6, DISPATCH_METHOD, {CComVariant(wrong), CComVariant(LONG{1})});
    EXPECT_EQ(refused->hr, DISP_E_TYPEMISMATCH);
    // Argument errors are positions in the reversed rgvarg, so the first of two arguments is
    // number 1.
    EXPECT_EQ(refused->arg_error, 1u);
}

TEST_F(DispatchTest, CallerErrors) {
    struct Case {
        const char* name;
        DISPID id;
        WORD flags;
        std::vector<CComVariant> args;
        std::vector<DISPID> named;
        HRESULT expected;
        // Counted from the end of the caller's list: in a call with two arguments, 1 is the first
        // and 0 the last.
        UINT arg_error;  // 0xFFFF: left alone
    };
    // This pair of VT_ERROR and DISP_E_PARAMNOTFOUND is how a COM caller marks an argument it
    // leaves out. It still counts as an argument, so the error is about that position and not
    // about the number given.
    CComVariant missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    // DISPID 20 is Limit, which has only a get. 1e12 is a number, so the type is fine, but it does
    // not fit a LONG and gives an overflow instead of a mismatch.
    const Case cases[] = {
        {"no such DISPID", 99, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND, 0xFFFF},
        {"no put for a read-only property", 20, DISPATCH_PROPERTYPUT, {CComVariant(LONG{1})}, {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND, 0xFFFF},
        {"put where only putref exists", 8, DISPATCH_PROPERTYPUT, {CComVariant(LONG{1})}, {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND, 0xFFFF},
        {"a get called as METHOD alone", 1, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND, 0xFFFF},
        {"too few arguments", 4, DISPATCH_METHOD, {CComVariant(LONG{1})}, {}, DISP_E_BADPARAMCOUNT, 0xFFFF},
        {"too many arguments", 1, DISPATCH_PROPERTYGET, {CComVariant(LONG{1})}, {}, DISP_E_BADPARAMCOUNT, 0xFFFF},
        {"first argument of the wrong type", 4, DISPATCH_METHOD, {CComVariant(u"three"), CComVariant(0.5)}, {},
         DISP_E_TYPEMISMATCH, 1},
        {"last argument of the wrong type", 4, DISPATCH_METHOD, {CComVariant(LONG{3}), CComVariant(u"half")}, {},
         DISP_E_TYPEMISMATCH, 0},
        {"value out of range", 4, DISPATCH_METHOD, {CComVariant(1e12), CComVariant(0.5)}, {}, DISP_E_OVERFLOW, 1},
        {"an argument left out", 4, DISPATCH_METHOD, {CComVariant(LONG{3}), missing}, {}, DISP_E_PARAMNOTFOUND, 0},
        {"put without the named value", 1, DISPATCH_PROPERTYPUT, {CComVariant(LONG{1})}, {}, DISP_E_PARAMNOTFOUND,
         0xFFFF},
        {"put with another name", 1, DISPATCH_PROPERTYPUT, {CComVariant(LONG{1})}, {5}, DISP_E_NONAMEDARGS, 0xFFFF},
        {"named arguments to a method", 4, DISPATCH_METHOD, {CComVariant(LONG{3}), CComVariant(0.5)}, {0},
         DISP_E_NONAMEDARGS, 0xFFFF},
        {"object where text is expected", 3, DISPATCH_PROPERTYPUT, {CComVariant(static_cast<IUnknown*>(nullptr))},
         {DISPID_PROPERTYPUT}, DISP_E_TYPEMISMATCH, 0},
        {"text where an object is expected", 8, DISPATCH_PROPERTYPUTREF, {CComVariant(u"x")}, {DISPID_PROPERTYPUT},
         DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto call = invoke(c.id, c.flags, c.args, c.named);
        EXPECT_EQ(call->hr, c.expected);
        // Errors about the member, the count or the names leave the index alone; a value that
        // cannot be converted or is left out sets it.
        EXPECT_EQ(call->arg_error, c.arg_error);
    }
    EXPECT_EQ(meter->reading, 7) << "no failed call reached the object";
    EXPECT_EQ(dispatch()->Invoke(1, IMeter::iid, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, MemberFailureBecomesAnException) {
    // The method's own E_ACCESSDENIED moves into the scode, while the call returns
    // DISP_E_EXCEPTION to say that EXCEPINFO holds the details.
    auto failed = invoke(5, DISPATCH_METHOD, {CComVariant(u"Port busy")});
    EXPECT_EQ(failed->hr, DISP_E_EXCEPTION);
    EXPECT_EQ(failed->exception.scode, E_ACCESSDENIED);
    EXPECT_EQ(bstr_view(failed->exception.bstrSource), u"Meter");
    EXPECT_EQ(bstr_view(failed->exception.bstrDescription), u"Port busy");
    IErrorInfo* left = nullptr;
    // S_FALSE means that the thread has no error object, so `left` stays null and needs no
    // release.
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "the error information went into EXCEPINFO";

    // Without EXCEPINFO the caller gets the member's HRESULT and its error object.
    failed = invoke(5, DISPATCH_METHOD, {CComVariant(u"again")}, {}, false);
    EXPECT_EQ(failed->hr, E_ACCESSDENIED);
    CComPtr<IErrorInfo> info;
    // Fetching the error object also takes it off the thread, so it cannot be mistaken for the
    // result of a later call.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(bstr_view(description), u"again");
    SysFreeString(description);

    // Stale error information from before the call is not reported.
    set_error_info(IMeter::iid, u"old", u"stale", E_FAIL);
    EXPECT_EQ(get(1)->hr, S_OK);
}

TEST_F(DispatchTest, InterfaceAndArrayArguments) {
    CComPtr<Meter> other;
    ASSERT_EQ(Meter::CreateInstance(&other), S_OK);
    other->reading = 99;
    // Given as IUnknown, asked for IMeter.
    ASSERT_EQ(put(8, CComVariant(other->GetUnknown()), DISPATCH_PROPERTYPUTREF)->hr, S_OK);
    // The stored pointer must be the object's IMeter, found by asking the given IUnknown for it;
    // simply casting the IUnknown pointer could give a wrong address.
    EXPECT_EQ(meter->peer.p, static_cast<IMeter*>(other.p));
    auto peer = get(8);
    ASSERT_EQ(peer->result.vt, VT_DISPATCH);
    // Two interface pointers to one object may differ in value, so the comparison goes through the
    // object's identity.
    EXPECT_TRUE(CComPtr<IDispatch>(peer->result.pdispVal).IsEqualObject(other->GetUnknown()));
    // An empty object reference is converted without asking it for an interface, and it clears the
    // property.
    ASSERT_EQ(put(8, CComVariant(static_cast<IDispatch*>(nullptr)), DISPATCH_PROPERTYPUTREF)->hr, S_OK);
    EXPECT_EQ(meter->peer.p, nullptr);

    // Has ICounter and nothing else, so it is an object but not an IMeter. The put has to fail as
    // a type mismatch on argument 0.
    class Stranger : public ComObject<Stranger, ICounter> {
    public:
        HRESULT Add(LONG, LONG*) override { return E_NOTIMPL; }
    };
    CComPtr<Stranger> stranger;
    ASSERT_EQ(Stranger::CreateInstance(&stranger), S_OK);
    auto refused = put(8, CComVariant(stranger->GetUnknown()), DISPATCH_PROPERTYPUTREF);
    EXPECT_EQ(refused->hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(refused->arg_error, 0u);

    SAFEARRAY* values = SafeArrayCreateVector(VT_I4, 0, 3);
    LONG* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(values, reinterpret_cast<void**>(&data)), S_OK);
    // The array may be written only between access and unaccess; the values add up to 6.
    data[0] = 1, data[1] = 2, data[2] = 3;
    SafeArrayUnaccessData(values);
    CComVariant array;
    array.vt = VT_ARRAY | VT_I4;
    // The variant takes over the array and destroys it at the end of the test, so there is no
    // separate call to free it.
    array.parray = values;
    auto sum = invoke(10, DISPATCH_METHOD, {array});
    ASSERT_EQ(sum->hr, S_OK);
    EXPECT_EQ(sum->result.lVal, 6);
    EXPECT_EQ(invoke(10, DISPATCH_METHOD, {CComVariant(LONG{1})})->hr, DISP_E_TYPEMISMATCH);
}

TEST_F(DispatchTest, SeveralDualInterfacesAreTriedInTurn) {
    // A member of IGauge, asked for through IMeter's IDispatch: the lookup must go on to the
    // second table when the first has no match.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"limit")};
    DISPID id = 0;
    ASSERT_EQ(dispatch()->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 20);
    auto limit = get(20);
    ASSERT_EQ(limit->hr, S_OK);
    EXPECT_EQ(limit->result.lVal, 100);
    EXPECT_EQ(invoke(21, DISPATCH_METHOD, {})->hr, S_OK);
    EXPECT_EQ(meter->resets, 1);

    // Through the other interface's IDispatch too: one object, one IDispatch.
    CComPtr<IDispatch> via_gauge = static_cast<IGauge*>(meter.p);
    LPOLESTR reading[] = {const_cast<LPOLESTR>(u"Reading")};
    ASSERT_EQ(via_gauge->GetIDsOfNames(IID_NULL, reading, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);

    // QueryInterface for IDispatch answers the first dual interface.
    CComPtr<IDispatch> asked;
    ASSERT_EQ(meter->QueryInterface(&asked), S_OK);
    // The casts name the path through IMeter, since the address being compared depends on which of
    // the two bases is taken.
    EXPECT_EQ(asked.p, static_cast<IDispatch*>(static_cast<IMeter*>(meter.p)));
}

TEST_F(DispatchTest, TypeInformation) {
    UINT count = 0;
    ASSERT_EQ(dispatch()->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    CComPtr<ITypeInfo> info;
    // There is a single type description, at index 0, so index 1 fails.
    EXPECT_EQ(dispatch()->GetTypeInfo(1, 0, &info), E_FAIL);
    ASSERT_EQ(dispatch()->GetTypeInfo(0, 0, &info), S_OK);

    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, IMeter::iid);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    // A get and a put of one property count as two functions, which makes 16 for 11 DISPIDs.
    EXPECT_EQ(attr->cFuncs, 16);
    EXPECT_EQ(attr->cImplTypes, 1);
    // Seven slots inherited from IDispatch and 16 of its own: 23 pointers, or 184 bytes where a
    // pointer has 8.
    EXPECT_EQ(attr->cbSizeVft, (7 + 16) * sizeof(void*));
    // The attributes belong to the type information and must go back to the same object that gave
    // them.
    info->ReleaseTypeAttr(attr);

    HREFTYPE ref = 0;
    // The reference is a handle with meaning only for `info`, which turns it into the base's type
    // information two steps later.
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
    EXPECT_EQ(info->GetRefTypeOfImplType(1, &ref), TYPE_E_ELEMENTNOTFOUND);
    CComPtr<ITypeInfo> base;
    ASSERT_EQ(info->GetRefTypeInfo(ref, &base), S_OK);
    ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, IDispatch::iid);
    base->ReleaseTypeAttr(attr);
    INT flags = -1;
    EXPECT_EQ(info->GetImplTypeFlags(0, &flags), S_OK);

    BSTR name = nullptr;
    // MEMBERID_NIL asks about the type itself instead of a member, and so gives the interface's
    // name.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(bstr_view(name), u"IMeter");
    SysFreeString(name);
    UINT names = 0;
    ASSERT_EQ(info->GetNames(4, &name, 1, &names), S_OK);
    EXPECT_EQ(bstr_view(name), u"Scale");
    SysFreeString(name);
    EXPECT_EQ(info->GetNames(77, &name, 1, &names), TYPE_E_ELEMENTNOTFOUND);

    LPOLESTR member[] = {const_cast<LPOLESTR>(u"NAME")};
    MEMBERID id = 0;
    ASSERT_EQ(info->GetIDsOfNames(member, 1, &id), S_OK);
    EXPECT_EQ(id, 3);
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Nope")};
    EXPECT_EQ(info->GetIDsOfNames(unknown, 1, &id), DISP_E_UNKNOWNNAME);

    // Invoke on an interface pointer the caller gives.
    CComVariant result;
    DISPPARAMS none{};
    // The instance is passed as an untyped pointer and called through its vtable, so it must be
    // cast to IMeter first; the address of the Meter itself need not be the same.
    ASSERT_EQ(info->Invoke(static_cast<IMeter*>(meter.p), 1, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.lVal, 7);
}

TEST(DispatchTableTest, DescribesTheVtable) {
    const DispatchTable& meter = dispatch_table<IMeter>();
    // A DISPID alone is not enough, because the get and the put of a property share it; the invoke
    // kind selects the entry.
    const Member* reading = meter.find(1, DISPATCH_PROPERTYGET);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->slot(), 7) << "the first method after IDispatch's";
    // The returned value is listed among the parameters but not counted as an argument, so a get
    // has one parameter and no arguments.
    EXPECT_EQ(reading->argument_count(), 0u);
    ASSERT_TRUE(reading->has_retval());
    EXPECT_EQ(reading->params()[0].vt, VT_I4);

    const Member* bump = meter.find(6, DISPATCH_METHOD);
    ASSERT_NE(bump, nullptr);
    ASSERT_EQ(bump->params().size(), 2u);
    EXPECT_EQ(bump->params()[0].flow, ParamFlow::in_out);
    EXPECT_EQ(bump->params()[1].flow, ParamFlow::in);
    EXPECT_FALSE(bump->has_retval());

    const Member* peer = meter.find(8, DISPATCH_PROPERTYPUTREF);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->params()[0].vt, VT_DISPATCH);
    // The IID is kept next to the type so that an object passed as some other interface can be
    // asked for IMeter.
    EXPECT_EQ(*peer->params()[0].iid, IMeter::iid);

    // A vtable-only interface: same table, called directly.
    const DispatchTable& counter = dispatch_table<ICounter>();
    const Member* add = counter.find(1, DISPATCH_METHOD);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->slot(), 3);
    CComPtr<Meter> object;
    ASSERT_EQ(Meter::CreateInstance(&object), S_OK);
    CComVariant by(LONG{5}), total;
    // One argument needs no array: the address of a single variant serves as an rgvarg of length
    // 1.
    DISPPARAMS params{&by, nullptr, 1, 0};
    // No IDispatch takes part: the table calls slot 3 of the pointer it is given, so the pointer
    // must be an ICounter.
    ASSERT_EQ(counter.Invoke(static_cast<ICounter*>(object.p), 1, DISPATCH_METHOD, &params, &total, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(total.lVal, 12);
}

TEST(DispatchTableTest, RejectsInconsistentTables) {
    // An explicit type must fit the C++ parameter and there may be no more of them than
    // parameters; a LONG cannot be declared as text.
    EXPECT_THROW(prop_get(1, "Reading", &IMeter::get_Reading, {VT_BSTR}), std::invalid_argument);
    EXPECT_THROW(prop_get(1, "Reading", &IMeter::get_Reading, {VT_I4, VT_I4}), std::invalid_argument);
    // The same member twice. The extra parentheses are needed because the preprocessor would
    // otherwise split the macro argument at the commas inside the braces.
    EXPECT_THROW((DispatchTable{prop_get(1, "A", &IMeter::get_Reading), prop_get(1, "A", &IMeter::get_Reading)}),
                 std::invalid_argument);
    // A get and a put that share a DISPID must share a name too, since they are one property.
    EXPECT_THROW((DispatchTable{prop_get(1, "A", &IMeter::get_Reading), prop_put(1, "B", &IMeter::put_Reading)}),
                 std::invalid_argument);
    // One name for two DISPIDs. Names are compared without case, so "A" and "a" collide and a
    // lookup could not decide between them.
    EXPECT_THROW((DispatchTable{prop_get(1, "A", &IMeter::get_Reading), method(2, "a", &IMeter::Fail)}),
                 std::invalid_argument);
    EXPECT_NO_THROW(prop_put(2, "Enabled", &IMeter::put_Enabled, {VT_BOOL}));
}

// A sink of a dispinterface records what it is called with.
struct IMeterEvents : DispInterface {
    static constexpr IID iid = "{0B7F4E2A-9C51-4D6B-8E3A-5A1C2D3E4F10}"_guid;
};

}  // namespace

template <>
const DispatchTable& quor::com::dispatch_table<IMeterEvents>() {
    // A dispinterface has no C++ methods to read the signature from, so the argument types are
    // given as template arguments.
    static const DispatchTable table{event<LONG, BSTR>(1, "Changed")};
    return table;
}

namespace {

// Keeps the last event only: the list is emptied each time a new one arrives. A call that is not a
// plain method call, or that names arguments, is refused and leaves the record as it was.
class EventRecorder : public ComObject<EventRecorder, IMeterEvents> {
public:
    DISPID id = 0;
    // Holds copies, so text can still be checked after the caller has freed its own.
    std::vector<CComVariant> args;  // in the caller's order
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        if (flags != DISPATCH_METHOD || params->cNamedArgs != 0) return E_INVALIDARG;
        id = member;
        args.clear();
        // Walks from the last entry to the first to undo the reversal. The test comes before the
        // decrement, which keeps the unsigned index from wrapping when there are no arguments.
        for (UINT i = params->cArgs; i-- > 0;) args.emplace_back(params->rgvarg[i]);
        // Plays a handler that sets a cancel flag: when the last argument is a reference to a
        // VARIANT_BOOL, which is a 16-bit integer, it writes true through it.
        if (params->cArgs && params->rgvarg[0].vt == (VT_BYREF | VT_I2)) *params->rgvarg[0].piVal = VARIANT_TRUE;
        return S_OK;
    }
};

TEST(FireTest, ConvertsValuesInReverseOrder) {
    CComPtr<EventRecorder> sink;
    ASSERT_EQ(EventRecorder::CreateInstance(&sink), S_OK);
    BSTR lent = SysAllocString(u"lent");
    enum Colour { red = 3 };
    // Covers one value of each kind: integer, BSTR, bool, literal text, floating point and enum.
    // `lent` stays the test's own and is freed after the call.
    ASSERT_EQ(fire(sink, 7, LONG{5}, lent, true, u"copied", 2.5, red), S_OK);
    SysFreeString(lent);
    EXPECT_EQ(sink->id, 7);
    ASSERT_EQ(sink->args.size(), 6u);
    EXPECT_EQ(sink->args[0].vt, VT_I4);
    EXPECT_EQ(sink->args[0].lVal, 5);
    EXPECT_EQ(sink->args[1].vt, VT_BSTR);
    EXPECT_EQ(bstr_view(sink->args[1].bstrVal), u"lent");
    EXPECT_EQ(sink->args[2].vt, VT_BOOL);
    EXPECT_EQ(sink->args[2].boolVal, VARIANT_TRUE);
    EXPECT_EQ(bstr_view(sink->args[3].bstrVal), u"copied");
    EXPECT_EQ(sink->args[3].vt, VT_BSTR);
    // A BSTR carries its length in front of the characters. A bare literal pointer passed as a
    // BSTR could be read as text but would have no such length.
    EXPECT_EQ(bstr_view(sink->args[3].bstrVal).size(), 6u) << "a real BSTR with its length";
    EXPECT_EQ(sink->args[4].dblVal, 2.5);
    EXPECT_EQ(sink->args[5].vt, VT_I4);
    EXPECT_EQ(sink->args[5].lVal, 3);

    // A pointer goes by reference and comes back changed.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    ASSERT_EQ(fire(sink, 8, &cancel), S_OK);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    EXPECT_EQ(fire(nullptr, 8), E_POINTER);

    UINT count = 1;
    EXPECT_EQ(static_cast<IDispatch*>(sink.p)->GetTypeInfoCount(&count), S_OK);
    // Started at 1, so the 0 was written by the call: this sink offers no type information.
    EXPECT_EQ(count, 0u);
}

// Follows an implemented type in two steps, from index to handle and from handle to type
// information. The caller receives a counted pointer.
CComPtr<ITypeInfo> ref_type(ITypeInfo* info, UINT index) {
    HREFTYPE ref = 0;
    CComPtr<ITypeInfo> found;
    EXPECT_EQ(info->GetRefTypeOfImplType(index, &ref), S_OK);
    EXPECT_EQ(info->GetRefTypeInfo(ref, &found), S_OK);
    return found;
}

// The GUID is copied out before the attributes are released, because the structure may not be read
// after that. `kind` and `funcs` are optional.
GUID guid_of(ITypeInfo* info, TYPEKIND* kind = nullptr, WORD* funcs = nullptr) {
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
    const GUID guid = attr->guid;
    if (kind) *kind = attr->typekind;
    if (funcs) *funcs = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    return guid;
}

// Exists for its class information. The members do nothing, but they must be there, or the class
// would be abstract and could not be created.
class Instrument : public ComObject<Instrument, IMeter, IGauge, ProvideClassInfo<Instrument>> {
public:
    // Reported as the GUID of the coclass. The list below it, with its order and flags, is what
    // the type information shows.
    static constexpr CLSID clsid = "{0B7F4E2A-9C51-4D6B-8E3A-5A1C2D3E4F20}"_guid;
    using coclass = Coclass<Implements<IMeter, IMPLTYPEFLAG_FDEFAULT>, Implements<IGauge>,
                            Implements<IMeterEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE>>;
    HRESULT get_Reading(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Reading(LONG) override { return E_NOTIMPL; }
    HRESULT get_Enabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_Enabled(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
    HRESULT Scale(LONG, DOUBLE, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT Fail(BSTR) override { return E_NOTIMPL; }
    HRESULT Bump(LONG*, LONG) override { return E_NOTIMPL; }
    HRESULT Describe(VARIANT, BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Peer(IMeter**) override { return E_NOTIMPL; }
    HRESULT putref_Peer(IMeter*) override { return E_NOTIMPL; }
    HRESULT get_Stamp(DATE*) override { return E_NOTIMPL; }
    HRESULT Sum(SAFEARRAY*, LONG*) override { return E_NOTIMPL; }
    HRESULT get_Mode(MeterMode*) override { return E_NOTIMPL; }
    HRESULT put_Mode(MeterMode) override { return E_NOTIMPL; }
    HRESULT get_Limit(LONG*) override { return E_NOTIMPL; }
    HRESULT Reset() override { return E_NOTIMPL; }
};

// The counterpart without a source interface, for the case where there is no default event
// interface to name.
class Quiet : public ComObject<Quiet, IGauge, ProvideClassInfo<Quiet>> {
public:
    static constexpr CLSID clsid = "{0B7F4E2A-9C51-4D6B-8E3A-5A1C2D3E4F21}"_guid;
    using coclass = Coclass<Implements<IGauge, IMPLTYPEFLAG_FDEFAULT>>;
    HRESULT get_Limit(LONG*) override { return E_NOTIMPL; }
    HRESULT Reset() override { return E_NOTIMPL; }
};

TEST(CoclassTest, ClassInfoListsTheInterfacesAndTheDefaultSource) {
    CComPtr<Instrument> instrument;
    ASSERT_EQ(Instrument::CreateInstance(&instrument), S_OK);
    CComPtr<IProvideClassInfo> provide;
    // The object lists ProvideClassInfo once, yet must answer to both IIDs, since a client may
    // know just the older interface.
    ASSERT_EQ(instrument->QueryInterface(&provide), S_OK) << "IProvideClassInfo answers as the base";
    CComPtr<IProvideClassInfo2> provide2;
    ASSERT_EQ(instrument->QueryInterface(&provide2), S_OK);

    CComPtr<ITypeInfo> info;
    ASSERT_EQ(provide->GetClassInfo(&info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, Instrument::clsid);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    // Two interfaces the object implements and one it calls. The source counts as an entry of the
    // coclass even though Instrument does not implement it.
    EXPECT_EQ(attr->cImplTypes, 3);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
    info->ReleaseTypeAttr(attr);

    const INT expected_flags[] = {IMPLTYPEFLAG_FDEFAULT, 0, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE};
    const GUID expected_iids[] = {IMeter::iid, IGauge::iid, IMeterEvents::iid};
    for (UINT i = 0; i < 3; ++i) {
        INT flags = -1;
        ASSERT_EQ(info->GetImplTypeFlags(i, &flags), S_OK);
        // Flags and IIDs must keep the order of the coclass list, so index 2 is the event
        // interface.
        EXPECT_EQ(flags, expected_flags[i]);
        EXPECT_EQ(guid_of(ref_type(info, i)), expected_iids[i]);
    }
    EXPECT_EQ(info->GetImplTypeFlags(3, nullptr), E_INVALIDARG);

    // The source interface describes its events from its table.
    CComPtr<ITypeInfo> events = ref_type(info, 2);
    TYPEKIND kind{};
    WORD funcs = 0;
    guid_of(events, &kind, &funcs);
    EXPECT_EQ(kind, TKIND_DISPATCH);
    // One event in the table gives one function, although no C++ method stands behind it.
    EXPECT_EQ(funcs, 1);
    LPOLESTR name[] = {const_cast<LPOLESTR>(u"changed")};
    MEMBERID id = 0;
    ASSERT_EQ(events->GetIDsOfNames(name, 1, &id), S_OK);
    EXPECT_EQ(id, 1);

    GUID source{};
    ASSERT_EQ(provide2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, IMeterEvents::iid);
    // 2 is not a kind of GUID this interface knows, and it is told apart from a null output, which
    // gives E_POINTER.
    EXPECT_EQ(provide2->GetGUID(2, &source), E_INVALIDARG);
    EXPECT_EQ(provide2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);

    CComPtr<Quiet> quiet;
    ASSERT_EQ(Quiet::CreateInstance(&quiet), S_OK);
    CComQIPtr<IProvideClassInfo2> quiet_info(quiet.p);
    ASSERT_NE(quiet_info.p, nullptr);
    EXPECT_EQ(quiet_info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), E_FAIL);
    // A failed request must leave GUID_NULL, so a caller who overlooks the result does not go on
    // with an IID from an earlier call.
    EXPECT_EQ(source, GUID_NULL);
}

}  // namespace
