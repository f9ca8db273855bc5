// Layer objects over real database objects and the module peer: states and
// bounds, puts with their refusals, events and visibility, waiting for an
// operation, ownership, and the same through IDispatch.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/database/event_container.h"
#include "instruments/transport/database/string_container.h"
#include "instruments/transport/database/tests/db_test_objects.h"
#include "instruments/transport/application/tests/test_link.h"
#include "instruments/transport/object_model/com_base_configuration.h"
#include "instruments/transport/object_model/com_base_injection.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/win/thread.h"

namespace quor::transport {
namespace {

using com_testing::thread_error;

constexpr CLSID kInjectionClass = "{7F3D2A10-5C41-4B8E-9D06-1A2B3C4D5E61}"_guid;
constexpr CLSID kObjectClass = "{7F3D2A10-5C41-4B8E-9D06-1A2B3C4D5E62}"_guid;
constexpr CLSID kConfigurationClass = "{7F3D2A10-5C41-4B8E-9D06-1A2B3C4D5E63}"_guid;

// The class name is part of the error source the tests expect ("Quor.Pirrow.ComE1Injection.1"), so
// renaming the class breaks those checks.
class ComE1Injection : public ComBaseInjection<ComE1Injection, kInjectionClass, IBaseInjection> {};

// A statistic-like object that also signals the awaited operation on each
// notification, as the test injection object does for its state.
class ComE1Statistic : public ComBaseObject<ComE1Statistic, kObjectClass, IBaseObject> {
public:
    // The signal goes out before the base class handles the notification, so a waiting thread may
    // wake before the sinks have been called.
    void Update(Subject* subject, Argument* argument) override {
        if (signals) SignalOperation();
        ComBaseObject::Update(subject, argument);
    }
    // Off by default, so that a notification does not end a wait by accident. A test sets it
    // before the module's update is received.
    bool signals = false;
};

class ComE1Configuration : public ComBaseConfiguration<ComE1Configuration, kConfigurationClass, IBaseConfiguration> {};

// Every kind of member whose bounds a client may ask for.
class Bounded : public DbObject {
public:
    // The members are already constructed when this body runs, so their addresses can be
    // registered here. A member left out of the list could not be found by its name.
    Bounded() : DbObject(DbObjectIdentifier("E1Rx", "Bounded"), false) {
        AddMembers(*this, {&range8, &byte, &list8, &word16, &word32, &rate, &count, &signed32, &signed64, &flag,
                           &text, &event});
    }
    void SetDefaults() override {}

    // The range 1 to 10 is narrower than the type's 0 to 255, so the answer shows which of the two
    // was used.
    DbDataValidRange<unsigned char> range8{DbDataIdentifier("Range8"), 1, 10};
    DbData<unsigned char> byte{DbDataIdentifier("Byte")};
    DbDataValidList<unsigned char> list8{DbDataIdentifier("List8")};
    DbData<unsigned short> word16{DbDataIdentifier("Word16")};
    DbData<unsigned int> word32{DbDataIdentifier("Word32")};
    DbDataValidRange<double> rate{DbDataIdentifier("Rate"), 0.5, 2.5};
    // The upper bound of 2^40 does not fit in 32 bits, which is why this member's bounds are
    // expected as VT_CY and not as VT_I4.
    DbDataValidRange<std::uint64_t> count{DbDataIdentifier("Count"), 0, std::uint64_t{1} << 40};
    // The signed members do have a range, yet their bounds are expected as VT_ERROR, like those of
    // members that have no bounds at all.
    DbDataValidRange<int> signed32{DbDataIdentifier("Signed32"), -5, 5};
    DbDataValidRange<std::int64_t> signed64{DbDataIdentifier("Signed64"), -5, 5};
    DbData<bool> flag{DbDataIdentifier("Flag")};
    DbData<StringContainer> text{DbDataIdentifier("Text")};
    DbData<EventContainer> event{DbDataIdentifier("Event")};
};

// A copy of an object that the module owns.
class ModuleCopy : public DbObject {
public:
    // The false sets this object apart from the fixture's injection, which is made with true:
    // advising a sink on the copy sends a message to the module, on the injection it sends none.
    ModuleCopy() : DbObject(DbObjectIdentifier("E1Rx", "Copy"), false) { AddMember(level); }
    void SetDefaults() override {}
    DbData<unsigned char> level{DbDataIdentifier("Level")};
};

// Each char becomes a byte on the way: where char is signed, \xA7 is negative and converts to
// 0xA7, as the message carries it.
std::string KeyHex(const std::string& key) {
    return ModulePeer::ToHex(std::vector<std::uint8_t>(key.begin(), key.end()));
}
// A key in a message is the two parts of the object's identifier with the byte A7 between them.
const std::string kInjectionKey = KeyHex("E1Tx\xA7Injection");
const std::string kCopyKey = KeyHex("E1Rx\xA7" "Copy");

// A client's events sink: records each call with its thread.
class Sink : public quor::com::ComObject<Sink, IBaseObjectEvents> {
public:
    // Plain values copied out of the call, since the arguments belong to the caller and may be
    // gone once Invoke returns.
    struct Call {
        DISPID id;
        WORD flags;
        UINT count;
        VARTYPE vt;
        // Tells a null BSTR from an empty one; SysStringLen gives 0 for both.
        bool null_text;
        UINT length;
        std::string thread;
    };
    // Stores the call first and only then wakes the waiters, runs `on_call` and answers, so a sink
    // that fails has still recorded what it heard. The lock is released before `on_call`, which
    // may therefore call back into the sink or the connection point.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        const VARIANT& first = params->rgvarg[0];
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // A length of 99 stands for an argument that is no text, so a length of 0 can only
            // come from a BSTR. The thread name is taken here because Invoke runs on the thread
            // that fires the event.
            calls_.push_back({id, flags, params->cArgs, first.vt, first.vt == VT_BSTR && !first.bstrVal,
                              first.vt == VT_BSTR ? SysStringLen(first.bstrVal) : 99u,
                              quor::win::thread_name(GetCurrentThreadId())});
        }
        changed_.notify_all();
        if (on_call) on_call();
        return fails ? E_FAIL : S_OK;
    }
    // Waits at most five seconds and returns whatever has come by then, which may be fewer or more
    // calls than `count`; the caller has to check the size.
    std::vector<Call> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, std::chrono::seconds(5), [&] { return calls_.size() >= count; });
        return calls_;
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_.size();
    }
    // Invoke reads this and `on_call` without the lock, so a test sets both before the update that
    // fires the event.
    bool fails = false;
    std::function<void()> on_call;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

// An object without the events interface.
class NotASink : public quor::com::ComObject<NotASink, ISupportErrorInfo> {
public:
    // The object offers no IBaseObjectEvents, so a connection point has to refuse it as a sink.
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }
};

class LayerObjectTest : public ::testing::Test {
protected:
    // The members below are constructed before this body runs, so the manager already has its link
    // when the database objects are registered.
    LayerObjectTest() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        manager.SetAnswerWait(2000);
        manager.Register(&injection, false);
        manager.Register(&copy, false);
        manager.Register(&bounded, false);
    }
    // The database objects leave the manager before it stops, and both happen before any member is
    // destroyed. COM pointers held by a test or a derived fixture are released earlier still,
    // while the database objects are registered.
    ~LayerObjectTest() override {
        for (DbObject* object : std::initializer_list<DbObject*>{&injection, &copy, &bounded})
            manager.Unregister(object);
        manager.Stop();
        CoUninitialize();
    }

    // Creates a COM object and binds it to `object`; null leaves it unbound, which the E_POINTER
    // tests rely on. The check is an EXPECT because the ASSERT macros cannot be used in a function
    // that returns a value.
    template <class T>
    CComPtr<T> Make(DbObject* object) {
        CComPtr<T> made;
        EXPECT_EQ(T::CreateInstance(&made.p), S_OK);
        if (object) made->SetDbObject(object);
        return made;
    }
    // A put on a member that is not editable is refused with 0xC0040403, so the members are made
    // editable first. Taking the messages at the end drops what this setup may have sent, and a
    // test then sees only its own.
    CComPtr<ComE1Injection> EditableInjection() {
        CComPtr<ComE1Injection> made = Make<ComE1Injection>(&injection);
        injection.SetMembersState(ObjectStateEditable);
        link.Take();
        return made;
    }
    // The caller receives the reference that FindConnectionPoint added. The tests store the result
    // straight into the `p` of an empty CComPtr, which releases it later without adding another.
    static IConnectionPoint* EventsPoint(IUnknown* object) {
        CComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(object->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container.p)),
                  S_OK);
        IConnectionPoint* point = nullptr;
        EXPECT_EQ(container->FindConnectionPoint(IBaseObjectEvents::iid, &point), S_OK);
        return point;
    }
    static CComPtr<Sink> MakeSink() {
        CComPtr<Sink> sink;
        EXPECT_EQ(Sink::CreateInstance(&sink.p), S_OK);
        return sink;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // database objects go before the manager, and the manager before the link whose platform it
    // was given.
    app_testing::TestLink link{true};
    DbManager manager{link.Platform()};
    // The last argument brings in the error members; an object made with false there lists just
    // the two alarm names, as the test of the available members shows.
    DbBaseInjection injection{DbObjectIdentifier("E1Tx", "Injection"), true, true};
    ModuleCopy copy;
    Bounded bounded;
};

TEST_F(LayerObjectTest, BoundsFollowTheMemberKindRangesFirst) {
    CComPtr<ComE1Statistic> object = Make<ComE1Statistic>(&bounded);
    struct Case {
        const char16_t* name;
        VARTYPE vt;
        LONGLONG minimum;
        LONGLONG maximum;
    };
    // Members with a range answer it, other unsigned members the limits of their type, and List8,
    // given no values here, does so too. The maximum of Word32 is 4294967295, whose 32 bits read
    // as -1 in the signed lVal.
    const Case cases[] = {
        {u"Range8", VT_I4, 1, 10},         {u"Byte", VT_I4, 0, 255},
        {u"List8", VT_I4, 0, 255},         {u"Word16", VT_I4, 0, 65535},
        {u"Word32", VT_I4, 0, -1},         {u"Count", VT_CY, 0, LONGLONG{1} << 40},
        {u"Signed32", VT_ERROR, 0, 0},     {u"Signed64", VT_ERROR, 0, 0},
        {u"Flag", VT_ERROR, 0, 0},         {u"Text", VT_ERROR, 0, 0},
        {u"Event", VT_ERROR, 0, 0},
    };
    for (const Case& c : cases) {
        // The name is narrowed character by character, which is enough because these names are
        // plain ASCII.
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        CComBSTR name(c.name);
        // Both start zeroed, that is as VT_EMPTY, so a getter that answered S_OK without writing
        // its result would fail the type checks below.
        VARIANT low{}, high{};
        ASSERT_EQ(object->GetMemberMinValue(name, &low), S_OK);
        ASSERT_EQ(object->GetMemberMaxValue(name, &high), S_OK);
        EXPECT_EQ(low.vt, c.vt);
        EXPECT_EQ(high.vt, c.vt);
        // For the VT_ERROR rows only the type counts; their two zeros are never compared.
        if (c.vt == VT_I4) {
            EXPECT_EQ(low.lVal, c.minimum);
            EXPECT_EQ(high.lVal, c.maximum);
        } else if (c.vt == VT_CY) {
            EXPECT_EQ(low.cyVal.int64, c.minimum);
            EXPECT_EQ(high.cyVal.int64, c.maximum);
        }
    }
    // Rate has a case of its own because its bounds are doubles. Both 0.5 and 2.5 are exact in
    // binary, so they can be compared with plain equality.
    VARIANT rate{};
    ASSERT_EQ(object->GetMemberMaxValue(CComBSTR(u"Rate"), &rate), S_OK);
    EXPECT_EQ(rate.vt, VT_R8);
    EXPECT_EQ(rate.dblVal, 2.5);
    ASSERT_EQ(object->GetMemberMinValue(CComBSTR(u"Rate"), &rate), S_OK);
    EXPECT_EQ(rate.dblVal, 0.5);
}

TEST_F(LayerObjectTest, UnknownNamesAndMissingObjectsFail) {
    CComPtr<ComE1Statistic> object = Make<ComE1Statistic>(&bounded);
    // An unknown name and a null one must fail alike. Detach hands the string over to the loop,
    // which frees it at its end; SysFreeString accepts the null.
    for (BSTR name : {static_cast<BSTR>(CComBSTR(u"Nope").Detach()), static_cast<BSTR>(nullptr)}) {
        VARIANT value{};
        EXPECT_EQ(object->GetMemberMinValue(name, &value), hr(0xC0040400));
        EXPECT_EQ(thread_error().description, u"Attribute not found");
        EXPECT_EQ(object->GetMemberMaxValue(name, &value), hr(0xC0040400));
        EObjectState state{};
        EXPECT_EQ(object->GetMemberState(name, &state), hr(0xC0040400));
        const auto error = thread_error();
        EXPECT_EQ(error.description, u"Attribute not found");
        EXPECT_EQ(error.guid, IBaseObject::iid);
        EXPECT_EQ(error.source, u"Quor.Pirrow.ComE1Statistic.1");
        SysFreeString(name);
    }
    // The member and its object get different states, so each getter shows that it reads its own
    // and not the other's.
    bounded.range8.SetState(ObjectStateEditable);
    bounded.SetState(ObjectStateReadOnly);
    EObjectState state{};
    EXPECT_EQ(object->GetMemberState(CComBSTR(u"Range8"), &state), S_OK);
    EXPECT_EQ(state, ObjectStateEditable);
    EXPECT_EQ(object->GetObjectState(&state), S_OK);
    EXPECT_EQ(state, ObjectStateReadOnly);
    EXPECT_EQ(object->GetObjectState(nullptr), E_POINTER);
    EXPECT_EQ(thread_error().description, u"Invalid pointer");

    // Without a database object, and with one of another kind for IBaseInjection.
    CComPtr<ComE1Injection> unbound = Make<ComE1Injection>(nullptr);
    VARIANT value{};
    LONG amount = 0;
    IMemberList* members = nullptr;
    // The arguments are ones a bound object would take: 5 lies within the accepted amounts and
    // 0.001 is an accepted rate. E_POINTER can thus only come from the absent database object, not
    // from the validation.
    const HRESULT unbound_results[] = {
        unbound->GetObjectState(&state), unbound->GetMemberState(CComBSTR(u"Byte"), &state),
        unbound->GetMemberMinValue(CComBSTR(u"Byte"), &value), unbound->GetMemberMaxValue(CComBSTR(u"Byte"), &value),
        unbound->GetAvailableMembers(&members), unbound->SendManualError(),
        unbound->get_AmountOfManualErrors(&amount), unbound->put_AmountOfManualErrors(5),
        unbound->put_AutomatedErrorRate(0.001), unbound->put_AlarmGenerationStatus(VARIANT_TRUE)};
    for (HRESULT result : unbound_results) EXPECT_EQ(result, E_POINTER);

    // Binding to another kind of object succeeds; the mismatch shows when a method of
    // IBaseInjection needs an injection record.
    CComPtr<ComE1Injection> wrong = Make<ComE1Injection>(&bounded);
    EXPECT_EQ(wrong->get_AmountOfManualErrors(&amount), E_POINTER);
    EXPECT_EQ(wrong->SendManualError(), E_POINTER);
    EXPECT_EQ(wrong->GetObjectState(&state), S_OK) << "IBaseObject answers for any database object";
}

// The list counts from 1, so the last valid index is the count itself. Each name is copied into
// the vector before its BSTR, which belongs to the caller, is freed.
std::vector<std::u16string> Names(IMemberList* list) {
    std::vector<std::u16string> names;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
        BSTR name = nullptr;
        EXPECT_EQ(list->get_Item(i, &name), S_OK);
        names.emplace_back(quor::com::bstr_view(name));
        SysFreeString(name);
    }
    return names;
}

TEST_F(LayerObjectTest, AvailableMembersAreTheMappedNamesInOrder) {
    // The order is alphabetical, and SendManualError is listed although it is a method and not a
    // property.
    const std::vector<std::u16string> both = {u"AlarmGenerationStatus",
                                              u"AlarmType",
                                              u"AmountOfManualErrors",
                                              u"AutomatedErrorContinuousModeStatus",
                                              u"AutomatedErrorGenerationStatus",
                                              u"AutomatedErrorRate",
                                              u"AutomatedErrorType",
                                              u"ManualErrorType",
                                              u"SendManualError"};
    // This object is not registered with the manager; listing the members does not need that.
    DbBaseInjection alarms(DbObjectIdentifier("E1Tx", "Alarms"), true, false);
    const struct {
        DbObject* object;
        std::vector<std::u16string> names;
    } cases[] = {{&injection, both}, {&alarms, {both[0], both[1]}}};
    for (const auto& c : cases) {
        CComPtr<ComE1Statistic> object = Make<ComE1Statistic>(c.object);
        CComPtr<IMemberList> list;
        ASSERT_EQ(object->GetAvailableMembers(&list.p), S_OK);
        ASSERT_NE(list.p, nullptr);
        EXPECT_EQ(Names(list), c.names);
    }
    CComPtr<ComE1Statistic> object = Make<ComE1Statistic>(&injection);
    EXPECT_EQ(object->GetAvailableMembers(nullptr), E_POINTER);
}

// Follows puts from the client to the module: refused values leave the record and the link
// untouched, an accepted one is stored and sent, and a member's own state can forbid the put.
TEST_F(LayerObjectTest, InjectionPutsValidateAndReachThePeer) {
    CComPtr<ComE1Injection> object = EditableInjection();
    // The amounts 0 and 51 lie right beside accepted ones: the record holds 1 at this point, and
    // 50 is taken further down.
    for (LONG refused : {-1, 0, 51, 256}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(object->put_AmountOfManualErrors(refused), hr(0xC0040405));
        const auto error = thread_error();
        EXPECT_EQ(error.description, u"Invalid amount of manual error");
        EXPECT_EQ(error.guid, IBaseInjection::iid);
        EXPECT_EQ(error.source, u"Quor.Pirrow.ComE1Injection.1");
    }
    LONG amount = 0;
    // Still the value from before the loop, so none of the four refusals stored anything.
    EXPECT_EQ(object->get_AmountOfManualErrors(&amount), S_OK);
    EXPECT_EQ(amount, 1);
    EXPECT_TRUE(link.Take().empty()) << "a refused value is not sent";

    EXPECT_EQ(object->put_AmountOfManualErrors(50), S_OK);
    EXPECT_EQ(injection.AmountOfManualErrors().GetValue(), 50);
    const std::vector<std::string> sent = link.Take();
    ASSERT_EQ(sent.size(), 1u);
    // Only the start of the message is compared, the three characters of "C8 " and the key; the
    // values after them are not checked here.
    EXPECT_EQ(sent[0].substr(0, 3 + kInjectionKey.size()), "C8 " + kInjectionKey);

    // NaN is tried because it compares false with every bound: a check that only asks whether the
    // rate is below the minimum or above the maximum would let it pass.
    for (double refused : {std::nan(""), 0.02, 0.0, -1.0}) {
        EXPECT_EQ(object->put_AutomatedErrorRate(refused), hr(0xC0040405));
        EXPECT_EQ(thread_error().description, u"Invalid automated error rate");
    }
    DOUBLE rate = 0;
    EXPECT_EQ(object->get_AutomatedErrorRate(&rate), S_OK);
    // No put of a rate has succeeded yet, so this is the value the record started with.
    EXPECT_EQ(rate, DbBaseInjection::kMaximumErrorRate);
    EXPECT_EQ(object->put_AutomatedErrorRate(0.001), S_OK);
    EXPECT_EQ(injection.GetAutomatedErrorRate(), 0.001);

    // Only VARIANT_TRUE is true through the vtable.
    EXPECT_EQ(object->put_AlarmGenerationStatus(1), S_OK);
    EXPECT_FALSE(injection.AlarmGenerationStatus().GetValue());
    EXPECT_EQ(object->put_AlarmGenerationStatus(VARIANT_TRUE), S_OK);
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_EQ(object->get_AlarmGenerationStatus(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);

    // Only this one member becomes read-only, and a valid value is then refused because of the
    // state alone.
    injection.AutomatedErrorGenerationStatus().SetState(ObjectStateReadOnly);
    EXPECT_EQ(object->put_AutomatedErrorGenerationStatus(VARIANT_TRUE), hr(0xC0040403));
    EXPECT_EQ(thread_error().description, u"Cannot edit this attribute");
    EXPECT_FALSE(injection.AutomatedErrorGenerationStatus().GetValue());
    EXPECT_EQ(object->get_AutomatedErrorGenerationStatus(nullptr), E_POINTER);

    // The accepted puts above sent messages too; they are dropped here so that the next comparison
    // sees the message of SendManualError alone.
    link.Take();
    EXPECT_EQ(object->SendManualError(), S_OK);
    EXPECT_EQ(link.Take(), std::vector<std::string>{"CA " + kInjectionKey + " 00 64"});
}

TEST_F(LayerObjectTest, AnUpdateTheModuleDoesNotTakeFailsThePut) {
    CComPtr<ComE1Injection> object = EditableInjection();
    // With the peer closed the update cannot be sent at all, which gives 0xC0040409; a message
    // that is sent but not answered gives 0xC004040C in the next test.
    link.Peer().Close();
    link.SetAckWait(50);
    // Read before the put, since the rollback has to bring back exactly this value in place of the
    // 7.
    const auto before = injection.AmountOfManualErrors().GetValue();
    EXPECT_EQ(object->put_AmountOfManualErrors(7), hr(0xC0040409));
    EXPECT_EQ(thread_error().description, u"Fail to send the update to the module");
    EXPECT_EQ(injection.AmountOfManualErrors().GetValue(), before) << "the previous value is put back";
    // A method that sends a command fails with the same code as a put whose update is not sent.
    EXPECT_EQ(object->SendManualError(), hr(0xC0040409));
}

TEST_F(LayerObjectTest, AnUpdateTheModuleDoesNotAcknowledgeTimesThePutOut) {
    CComPtr<ComE1Injection> object = EditableInjection();
    // Shortened from the fixture's 2000, because both calls below have to wait this time out in
    // full.
    manager.SetAnswerWait(100);
    // The peer still receives the messages and only its answers are held back, so the failure is a
    // missing acknowledgement and not a failed send.
    link.Peer().Withhold(ModulePeer::Completed);
    const auto before = injection.AmountOfManualErrors().GetValue();
    db_testing::Recorder witness;
    // Registered with the observer type of the COM objects, so the witness hears what a client's
    // object would hear.
    injection.Register(&witness, kComObserverType);
    link.Take();
    EXPECT_EQ(object->put_AmountOfManualErrors(7), hr(0xC004040C));
    EXPECT_EQ(thread_error().description, u"Operation TimeOut");
    EXPECT_EQ(injection.AmountOfManualErrors().GetValue(), before) << "the previous value is put back";
    EXPECT_EQ(witness.WaitFor(2).size(), 2u) << "the clients hear the change, then the rollback";
    injection.Unregister(&witness);
    // The module may yet take the late update: the values put back follow it.
    const std::vector<std::string> sent = link.Take();
    // The first message carries the 7. The second comes from the rollback, which sends a record
    // again, without waiting, when its send went unanswered.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent.front(), sent.back());
    // Sends the record as it stands, to have something to compare: the result must equal the
    // second message, which proves that the rollback sent the old value and not the 7.
    injection.Update();
    EXPECT_EQ(link.Take(), std::vector<std::string>{sent.back()}) << "the record as it reads now";
    EXPECT_EQ(object->SendManualError(), hr(0xC004040C));
}

TEST_F(LayerObjectTest, OwnershipComesWithTheDatabaseObject) {
    CComPtr<ComE1Configuration> configuration = Make<ComE1Configuration>(&copy);
    // The cast picks the DbOwner part of the COM object, which is the pointer the database object
    // keeps and may differ from the object's own address.
    EXPECT_EQ(copy.GetOwner(), static_cast<DbOwner*>(configuration.p));
    configuration->ReleaseDbObject();
    EXPECT_EQ(configuration->GetDbObject(), nullptr);
    EXPECT_EQ(copy.GetOwner(), static_cast<DbOwner*>(configuration.p)) << "clearing keeps the ownership";

    CComPtr<ComE1Injection> second = Make<ComE1Injection>(nullptr);
    // An object that has an owner refuses a second one. SetDbObject is called by the server and
    // not by a client, so the refusal is a C++ exception and not an HRESULT.
    EXPECT_THROW(second->SetDbObject(&copy), ExceptionUnexpectedFailure);
    // ReleaseDbObject left the ownership in place, and the copy lives as long as the fixture, so
    // the ownership is ended here while the configuration still exists.
    copy.UnregisterOwner(configuration);
}

// Two sinks on one object must cost one message when the first connects and one when the last
// leaves, with nothing sent in between.
TEST_F(LayerObjectTest, AdviseMakesAModuleCopyVisibleOnce) {
    CComPtr<ComE1Statistic> object = Make<ComE1Statistic>(&copy);
    CComPtr<IConnectionPoint> point;
    point.p = EventsPoint(object->GetUnknown());
    CComPtr<Sink> first = MakeSink(), second = MakeSink();
    DWORD one = 0, two = 0;
    link.Take();
    ASSERT_EQ(point->Advise(first->GetUnknown(), &one), S_OK);
    ASSERT_EQ(point->Advise(second->GetUnknown(), &two), S_OK);
    const std::string visible = "CA " + kCopyKey + " 00 03";
    const std::string invisible = "CA " + kCopyKey + " 00 04";
    // The wait is needed because the message may reach the peer after Advise has returned.
    ASSERT_TRUE(link.Peer().WaitForMessages(1, 2000));
    EXPECT_EQ(link.Take(), std::vector<std::string>{visible});

    // Refusals change nothing.
    CComPtr<NotASink> stranger;
    ASSERT_EQ(NotASink::CreateInstance(&stranger.p), S_OK);
    DWORD refused = 0;
    EXPECT_EQ(point->Advise(stranger->GetUnknown(), &refused), CONNECT_E_CANNOTCONNECT);
    // No Advise has handed out this cookie, so there is no connection to end.
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);

    EXPECT_EQ(point->Unadvise(one), S_OK);
    EXPECT_EQ(point->Unadvise(two), S_OK);
    // The peer counts every message it has received, including those already taken: the visible
    // message was the first, so the invisible one is the second.
    ASSERT_TRUE(link.Peer().WaitForMessages(2, 2000));
    EXPECT_EQ(link.Take(), std::vector<std::string>{invisible});
    // The COM object observes the database object only while a sink is connected, so the last
    // Unadvise has ended the observation.
    EXPECT_EQ(copy.GetObserverCount(6), 0);

    // Later updates reach nobody: an observer of the same type hears one,
    // so the sinks would have by then.
    db_testing::Recorder witness;
    copy.Register(&witness, kComObserverType);
    link.Receive("C8 " + kCopyKey + " 00 09");
    EXPECT_EQ(witness.WaitFor(1).size(), 1u);
    EXPECT_EQ(first->Count() + second->Count(), 0u);
    // The witness is a local variable and the copy outlives it, so it must be unregistered before
    // the test returns.
    copy.Unregister(&witness);
}

TEST_F(LayerObjectTest, AReleasedObjectLeavesNoObserverBehind) {
    CComPtr<Sink> sink = MakeSink();
    {
        // The block ends without an Unadvise, as with a client that simply lets go: releasing the
        // object itself has to end the observation and tell the module.
        CComPtr<ComE1Statistic> object = Make<ComE1Statistic>(&copy);
        CComPtr<IConnectionPoint> point;
        point.p = EventsPoint(object->GetUnknown());
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
        EXPECT_EQ(copy.GetObserverCount(6), 1);
        // Without this wait the visible message could arrive after the Take and turn up in the
        // comparison below.
        ASSERT_TRUE(link.Peer().WaitForMessages(1, 2000));
        link.Take();
    }
    EXPECT_EQ(copy.GetObserverCount(6), 0);
    ASSERT_TRUE(link.Peer().WaitForMessages(2, 2000));
    EXPECT_EQ(link.Take(), std::vector<std::string>{"CA " + kCopyKey + " 00 04"});
    db_testing::Recorder witness;
    copy.Register(&witness, kComObserverType);
    link.Receive("C8 " + kCopyKey + " 00 09");
    EXPECT_EQ(witness.WaitFor(1).size(), 1u);
    EXPECT_EQ(sink->Count(), 0u);
    copy.Unregister(&witness);
}

// Releasing or replacing the database object ends the observation of the
// old one: it may be unregistered and deleted before the last client leaves
// and the COM object goes.
TEST_F(LayerObjectTest, ReleasingOrReplacingTheDatabaseObjectEndsItsObservation) {
    DbBaseInjection replacement{DbObjectIdentifier("E1Tx", "Replacement"), true, true};
    manager.Register(&replacement, false);
    // Both ways of leaving a database object run through the same steps, each round with a fresh
    // object that is deleted while the COM object and its connection point are still alive.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "released");
        auto leaving = std::make_unique<DbBaseInjection>(DbObjectIdentifier("E1Tx", "Leaving"), true, true);
        manager.Register(leaving.get(), false);
        CComPtr<ComE1Injection> object = Make<ComE1Injection>(leaving.get());
        CComPtr<IConnectionPoint> point;
        point.p = EventsPoint(object->GetUnknown());
        CComPtr<Sink> sink = MakeSink();
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
        EXPECT_EQ(leaving->GetObserverCount(6), 1);
        if (replace) {
            object->SetDbObject(&replacement);
            // Binding made the COM object the owner of the replacement. That is undone at once,
            // since the replacement is used beyond the life of this COM object.
            replacement.UnregisterOwner(object);
        } else {
            EXPECT_EQ(object->ReleaseDbObject(), S_OK);
        }
        // This has to hold before the reset below: an observation still registered would tie the
        // living COM object to a deleted record.
        EXPECT_EQ(leaving->GetObserverCount(6), 0);
        EXPECT_TRUE(manager.Unregister(leaving.get()));
        leaving.reset();
        if (!replace) {
            // After the release there is no database object left to work on, so the call fails. In
            // the other round the sink is left connected, and the release of the object has to
            // clear up after it.
            EXPECT_EQ(point->Unadvise(cookie), E_POINTER);
        }
        point.Release();
        object.Release();
        // Checked after the COM object has gone, so nothing it may have registered on the
        // replacement is left behind.
        EXPECT_EQ(replacement.GetObserverCount(6), 0);
    }
    manager.Unregister(&replacement);
}

TEST_F(LayerObjectTest, ConnectionCountDoesNotWrap) {
    CComPtr<ComE1Statistic> object = Make<ComE1Statistic>(&copy);
    CComPtr<IConnectionPoint> point;
    point.p = EventsPoint(object->GetUnknown());
    CComPtr<Sink> sink = MakeSink();
    // 300 connections are more than one byte can count. A counter of that size would be back at 0
    // after the 256th, the 257th would pass for the first, and the module would be sent more than
    // the two messages expected below.
    std::vector<DWORD> cookies(300);
    link.Take();
    for (DWORD& cookie : cookies) ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    for (DWORD cookie : cookies) ASSERT_EQ(point->Unadvise(cookie), S_OK);
    ASSERT_TRUE(link.Peer().WaitForMessages(2, 2000));
    EXPECT_EQ(link.Take(), (std::vector<std::string>{"CA " + kCopyKey + " 00 03", "CA " + kCopyKey + " 00 04"}));
}

TEST_F(LayerObjectTest, AdviseWithoutADatabaseObjectKeepsNoConnection) {
    CComPtr<ComE1Statistic> object = Make<ComE1Statistic>(nullptr);
    CComPtr<IConnectionPoint> point;
    point.p = EventsPoint(object->GetUnknown());
    CComPtr<Sink> sink = MakeSink();
    // Starts at 7 so that the zero expected after the failed call shows that Advise cleared it.
    DWORD cookie = 7;
    EXPECT_EQ(point->Advise(sink->GetUnknown(), &cookie), E_POINTER);
    EXPECT_EQ(cookie, 0u);
    // Enumerating shows that the refused sink was dropped and not merely reported as failed: the
    // first Next already finds nothing.
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections.p), S_OK);
    CONNECTDATA data{};
    ULONG fetched = 9;
    EXPECT_EQ(connections->Next(1, &data, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // An owned object is never announced.
    CComPtr<ComE1Injection> owner = EditableInjection();
    CComPtr<IConnectionPoint> owned;
    owned.p = EventsPoint(owner->GetUnknown());
    ASSERT_EQ(owned->Advise(sink->GetUnknown(), &cookie), S_OK);
    EXPECT_EQ(owned->Unadvise(cookie), S_OK);
    EXPECT_TRUE(link.Take().empty());
}

TEST_F(LayerObjectTest, APeerUpdateNotifiesEverySinkOnTheNotificationThread) {
    CComPtr<ComE1Statistic> object = Make<ComE1Statistic>(&copy);
    CComPtr<IConnectionPoint> point;
    point.p = EventsPoint(object->GetUnknown());
    CComPtr<Sink> failing = MakeSink(), second = MakeSink(), late = MakeSink();
    // The failing sink is advised first, so the test shows that its E_FAIL does not keep the next
    // one from being called.
    failing->fails = true;
    DWORD cookies[3] = {};
    ASSERT_EQ(point->Advise(failing->GetUnknown(), &cookies[0]), S_OK);
    ASSERT_EQ(point->Advise(second->GetUnknown(), &cookies[1]), S_OK);
    // A sink that connects another from its callback.
    IConnectionPoint* raw = point;
    bool advised = false;
    // The callback runs while the point is in the middle of notifying its sinks. The exchange
    // makes only the first call advise, so `late` is connected once even though a second update
    // follows.
    second->on_call = [&] {
        if (!std::exchange(advised, true)) raw->Advise(late->GetUnknown(), &cookies[2]);
    };

    link.Receive("C8 " + kCopyKey + " 00 09");
    for (Sink* sink : {failing.p, second.p}) {
        const std::vector<Sink::Call> calls = sink->WaitFor(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].id, 1);
        EXPECT_EQ(calls[0].flags, DISPATCH_METHOD);
        EXPECT_EQ(calls[0].count, 1u);
        EXPECT_EQ(calls[0].vt, VT_BSTR);
        // The event carries an empty string and not a null one: the type is VT_BSTR, the pointer
        // is set and the length is 0.
        EXPECT_FALSE(calls[0].null_text);
        EXPECT_EQ(calls[0].length, 0u);
        EXPECT_EQ(calls[0].thread, "Db Notification");
    }
    // A second update, with another value, is sent because the first was already being delivered
    // when `late` was connected.
    link.Receive("C8 " + kCopyKey + " 00 0A");
    EXPECT_EQ(late->WaitFor(1).size(), 1u) << "the sink advised from a callback hears the next update";
    // The third cookie was written by the callback on the notification thread; `late` has been
    // called by now, so the value is there.
    for (DWORD cookie : cookies) EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_F(LayerObjectTest, WaitForOperationTimesOutAndEndsOnASignal) {
    CComPtr<ComE1Statistic> object = Make<ComE1Statistic>(&copy);
    // Taken before the call, so the measured time covers the whole wait. Only the lower bound is
    // checked, since a busy machine may take longer than 50 milliseconds.
    const auto start = std::chrono::steady_clock::now();
    try {
        object->WaitForOperation(50);
        ADD_FAILURE() << "no signal came";
    } catch (const ExceptionUnexpectedFailure& failure) {
        EXPECT_STREQ(failure.what(), "Operation TimeOut");
        // HRESULT is signed and this code has its top bit set, so the comparison is made as DWORD.
        EXPECT_EQ(static_cast<DWORD>(failure.GetHResult()), 0xC004040Cu);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    // A signal with nothing armed is dropped; one after arming is kept.
    object->SignalOperation();
    EXPECT_THROW(object->WaitForOperation(20), ExceptionUnexpectedFailure);
    // The ticket marks the moment from which signals count, so a signal that comes between arming
    // and waiting is not lost.
    auto ticket = object->ArmOperation();
    object->SignalOperation();
    EXPECT_NO_THROW(object->WaitForOperation(ticket, 5000));

    // The module's update brings the signal through the database tasks.
    CComPtr<IConnectionPoint> point;
    point.p = EventsPoint(object->GetUnknown());
    CComPtr<Sink> sink = MakeSink();
    DWORD cookie = 0;
    // Without a connected sink the COM object does not observe the copy, its Update would not run,
    // and no signal would come.
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    object->signals = true;
    // Armed before the update is received, because the signal may arrive before this thread gets
    // to its wait.
    ticket = object->ArmOperation();
    link.Receive("C8 " + kCopyKey + " 00 09");
    EXPECT_NO_THROW(object->WaitForOperation(ticket, 5000));

    // One signal wakes both waiters.
    const auto first = object->ArmOperation(), second = object->ArmOperation();
    std::thread other([&] { EXPECT_NO_THROW(object->WaitForOperation(second, 5000)); });
    object->SignalOperation();
    EXPECT_NO_THROW(object->WaitForOperation(first, 5000));
    other.join();
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// Through IDispatch, as a script reaches the object.
class LayerDispatchTest : public LayerObjectTest {
protected:
    LayerDispatchTest() {
        object = EditableInjection();
        EXPECT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)), S_OK);
    }
    // A property put passes its new value as an argument named DISPID_PROPERTYPUT, hence one
    // argument and one named argument. `value` is a shallow copy: a string in it still belongs to
    // the caller's variant, which frees it.
    HRESULT Put(DISPID id, VARIANT value, EXCEPINFO* exception = nullptr, UINT* arg_error = nullptr) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, exception, arg_error);
    }
    CComPtr<ComE1Injection> object;
    CComPtr<IDispatch> dispatch;
};

TEST_F(LayerDispatchTest, NamesAndSlotsAreThoseOfTheInterfaces) {
    // The last name is written in lower case and must still find 0x1E, so the lookup ignores case.
    const std::pair<const char16_t*, DISPID> names[] = {
        {u"GetObjectState", 1},           {u"GetMemberState", 2},
        {u"GetMemberMinValue", 3},        {u"GetMemberMaxValue", 4},
        {u"GetAvailableMembers", 5},      {u"SendManualError", 0x19},
        {u"AlarmGenerationStatus", 0x1A}, {u"AutomatedErrorGenerationStatus", 0x1B},
        {u"AutomatedErrorContinuousModeStatus", 0x1C}, {u"AmountOfManualErrors", 0x1D},
        {u"automatederrorrate", 0x1E},
    };
    for (const auto& [name, id] : names) {
        // GetIDsOfNames takes pointers to non-const text but only reads it, so the const can be
        // cast away.
        LPOLESTR asked = const_cast<LPOLESTR>(name);
        DISPID found = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &asked, 1, 0, &found), S_OK);
        EXPECT_EQ(found, id);
    }
    std::vector<int> slots;
    for (const auto& member : quor::com::dispatch_table<IBaseObject>().members()) slots.push_back(member.slot());
    // IUnknown and IDispatch take the slots 0 to 6, so the first method of IBaseObject sits in
    // slot 7.
    EXPECT_EQ(slots, (std::vector<int>{7, 8, 9, 10, 11}));
    slots.clear();
    for (const auto& member : quor::com::dispatch_table<IBaseInjection>().members()) slots.push_back(member.slot());
    // Continues after the base interface: one method and a getter and setter for each of five
    // properties make 11 entries, 12 to 22.
    EXPECT_EQ(slots, (std::vector<int>{12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));
}

TEST_F(LayerDispatchTest, PutsThroughInvokeConvertAndReportFailures) {
    EXCEPINFO exception{};
    // Invoke does not return the method's own code: it answers DISP_E_EXCEPTION and puts the code
    // and the texts into the EXCEPINFO.
    EXPECT_EQ(Put(0x1E, CComVariant(std::nan("")), &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<DWORD>(exception.scode), 0xC0040405u);
    EXPECT_EQ(quor::com::bstr_view(exception.bstrDescription), u"Invalid automated error rate");
    EXPECT_EQ(quor::com::bstr_view(exception.bstrSource), u"Quor.Pirrow.ComE1Injection.1");
    // The strings in the EXCEPINFO belong to the caller; one that was not set is null, which
    // SysFreeString accepts.
    for (BSTR text : {exception.bstrSource, exception.bstrDescription, exception.bstrHelpFile}) SysFreeString(text);

    UINT arg_error = 9;
    CComVariant text(u"x");
    // The text "x" is no number, so the conversion fails before the put is reached. `arg_error`
    // then names the argument by its index, 0 for the only one, replacing the 9.
    EXPECT_EQ(Put(0x1E, text, nullptr, &arg_error), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(arg_error, 0u);

    // VT_I4 1 converts to VARIANT_TRUE, where the vtable's 1 is false.
    EXPECT_EQ(Put(0x1A, CComVariant(LONG{1})), S_OK);
    EXPECT_TRUE(injection.AlarmGenerationStatus().GetValue());

    EXPECT_EQ(Put(0x1D, CComVariant(LONG{12})), S_OK);
    DISPPARAMS none{};
    VARIANT amount{};
    // Reads the 12 back through Invoke; the answer comes as VT_I4, matching the LONG of the
    // getter.
    EXPECT_EQ(dispatch->Invoke(0x1D, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &amount, nullptr, nullptr), S_OK);
    EXPECT_EQ(amount.vt, VT_I4);
    EXPECT_EQ(amount.lVal, 12);
}

// The class information is implemented but not answered; what it would
// give is the events interface that has a point.
TEST_F(LayerDispatchTest, TheDefaultSourceIsTheEventsInterfaceThatHasAPoint) {
    for (const IID& iid : {IID_IProvideClassInfo, IID_IProvideClassInfo2}) {
        // Starts as a pointer that is not null, so the check below shows that a refused query
        // clears it.
        void* answered = object.p;
        EXPECT_EQ(object->QueryInterface(iid, &answered), E_NOINTERFACE);
        EXPECT_EQ(answered, nullptr);
    }
    EXPECT_EQ(object->QueryInterface(IID_IProvideClassInfo2, nullptr), E_POINTER);
    // QueryInterface refuses this interface, so the test reaches it by the C++ conversion to the
    // base class.
    IProvideClassInfo2* info = object.p;
    GUID source = GUID_NULL;
    ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, IBaseObjectEvents::iid);
    CComPtr<IConnectionPoint> point;
    point.p = EventsPoint(object->GetUnknown());
    EXPECT_NE(point.p, nullptr);

    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object->QueryInterface(ISupportErrorInfo::iid, reinterpret_cast<void**>(&support.p)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IBaseInjection::iid), S_OK);
    // Error information is confirmed for the interface the class was made with, but not for
    // IBaseObject, which it also answers.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IBaseObject::iid), S_FALSE);
}

}  // namespace
}  // namespace quor::transport
