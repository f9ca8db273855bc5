/*
 * Exercises a single server entry on its own, with no module broker behind it: initial values,
 * setters, the rules for starting and stopping, the dispatch object and the error-info interface.
 * SetUp creates the entry, and MakeFake gives it the fake instrument's name and marks it
 * available, which lets it start without a broker. PerformStartup heeds AutoStart, whereas
 * put_ActiveState starts the entry regardless of it, and the tests play the two against each
 * other.
 */
#include "remote/executive/kv_mono_server_ex.h"

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "remote/parser/central_log_trace.h"
#include "remote/executive/tests/executive_fixture.h"

using namespace quor::remote;
using namespace quor::remote::testing;
using MorvaneLib::IKvServerEx;
using MorvaneLib::IKvServerSetup;

namespace {

class KvMonoServerExTest : public ExecutiveTest {
protected:
    void SetUp() override {
        ExecutiveTest::SetUp();
        entry_ = NewEntry(7);
    }
    void TearDown() override {
        entry_.Release();
        ExecutiveTest::TearDown();
    }
    VARIANT_BOOL Active() {
        // The 1 is neither VARIANT_TRUE nor VARIANT_FALSE, so an unwritten result cannot pass for
        // an answer.
        VARIANT_BOOL active = 1;
        EXPECT_EQ(entry_->get_ActiveState(&active), S_OK);
        return active;
    }
    void MakeFake() {
        CComBSTR name(kFakeInstrumentName);
        ASSERT_EQ(entry_->put_DefinedName(name), S_OK);
        entry_->InternalSetAvailable(VARIANT_TRUE);
    }
    // Takes ownership of the BSTR and frees it, so a caller must not use the value afterwards but
    // may pass the same variable to the next getter.
    static std::string Text(BSTR value) {
        std::string text = quor::com::to_utf8(value);
        SysFreeString(value);
        return text;
    }
    CComPtr<CKvMonoServerEx> entry_;
};

}  // namespace

TEST_F(KvMonoServerExTest, ANewEntryHasItsInitialValues) {
    // Made directly and not through NewEntry, because entry_ was given the number 7 and so no
    // longer shows the initial index of -1.
    CComPtr<CKvMonoServerEx> fresh(InternalComCreator<CKvMonoServerEx>::Create());
    LONG value = 0;
    EXPECT_EQ(fresh->get_LogicalIndex(&value), S_OK);
    EXPECT_EQ(value, -1);
    fresh->get_Identifier(&value);
    EXPECT_EQ(value, -1);
    fresh->get_ServerType(&value);
    EXPECT_EQ(value, MorvaneLib::RST_MODULE_INSTRUMENT);
    using Getter = HRESULT (CKvMonoServerEx::*)(VARIANT_BOOL*);
    for (Getter flag : {&CKvMonoServerEx::get_AutoStart, &CKvMonoServerEx::get_ActiveState,
                        &CKvMonoServerEx::get_Available, &CKvMonoServerEx::get_CanBeRemoved}) {
        VARIANT_BOOL read = 1;
        EXPECT_EQ((fresh->*flag)(&read), S_OK);
        EXPECT_EQ(read, VARIANT_FALSE);
        EXPECT_EQ((fresh->*flag)(nullptr), E_POINTER);
    }
    using NameGetter = HRESULT (CKvMonoServerEx::*)(BSTR*);
    for (NameGetter name : {&CKvMonoServerEx::get_ClassId, &CKvMonoServerEx::get_DefinedName,
                            &CKvMonoServerEx::get_OriginalName, &CKvMonoServerEx::get_UserGivenName}) {
        BSTR read = nullptr;
        EXPECT_EQ((fresh->*name)(&read), S_OK);
        EXPECT_EQ(Text(read), "");
        EXPECT_EQ((fresh->*name)(nullptr), E_POINTER);
    }
}

TEST_F(KvMonoServerExTest, SettersStoreAndRefuseNullNames) {
    EXPECT_EQ(entry_->put_DefinedName(nullptr), E_POINTER);
    EXPECT_EQ(entry_->put_UserGivenName(nullptr), E_POINTER);
    EXPECT_EQ(entry_->InternalSetClassId(nullptr), E_POINTER);
    EXPECT_EQ(entry_->InternalSetOriginalName(nullptr), E_POINTER);
    CComBSTR name(u"Transport");
    ASSERT_EQ(entry_->put_UserGivenName(name), S_OK);
    ASSERT_EQ(entry_->InternalSetClassId(name), S_OK);
    BSTR read = nullptr;
    entry_->get_UserGivenName(&read);
    EXPECT_EQ(Text(read), "Transport");
    entry_->get_ClassId(&read);
    EXPECT_EQ(Text(read), "Transport");
}

TEST_F(KvMonoServerExTest, StartsOnlyWhenAvailableInactiveAndWanted) {
    MakeFake();
    // Takes back the availability that MakeFake set, with AutoStart on, so that this one condition
    // is what stops the start. The next block swaps the two.
    entry_->InternalSetAvailable(VARIANT_FALSE);
    entry_->put_AutoStart(VARIANT_TRUE);
    EXPECT_EQ(entry_->PerformStartup(), S_FALSE);
    EXPECT_EQ(Active(), VARIANT_FALSE);

    entry_->InternalSetAvailable(VARIANT_TRUE);
    entry_->put_AutoStart(VARIANT_FALSE);
    EXPECT_EQ(entry_->PerformStartup(), S_FALSE);
    EXPECT_EQ(Active(), VARIANT_FALSE);

    // Asked to, it starts whatever AutoStart says; a second start does nothing.
    EXPECT_EQ(entry_->put_ActiveState(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Active(), VARIANT_TRUE);
    // The two calls report a needless start differently: put_ActiveState gives S_OK because the
    // wanted state holds, PerformStartup gives S_FALSE because it did nothing.
    EXPECT_EQ(entry_->put_ActiveState(VARIANT_TRUE), S_OK);
    EXPECT_EQ(entry_->PerformStartup(), S_FALSE);

    EXPECT_EQ(entry_->put_ActiveState(VARIANT_FALSE), S_OK);
    EXPECT_EQ(Active(), VARIANT_FALSE);
    EXPECT_EQ(entry_->put_ActiveState(VARIANT_FALSE), S_OK);
}

TEST_F(KvMonoServerExTest, AFakeEntryHasNoDispatchObjectUntilGivenOne) {
    MakeFake();
    entry_->put_AutoStart(VARIANT_TRUE);
    ASSERT_EQ(entry_->PerformStartup(), S_OK);
    EXPECT_EQ(Active(), VARIANT_TRUE);

    // The invalid pointer value shows that the getter clears its result even when it fails; a
    // caller that releases whatever it got would otherwise use a stray pointer.
    IDispatch* dispatch = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(entry_->get_DispatchObject(&dispatch), E_POINTER);
    EXPECT_EQ(dispatch, nullptr);
    EXPECT_EQ(entry_->get_DispatchObject(nullptr), E_INVALIDARG);

    auto instrument = NewInstrument(Tavrick::IS_READY);
    ASSERT_EQ(entry_->put_FakeDispatch(instrument), S_OK);
    CComPtr<IDispatch> got;
    EXPECT_EQ(entry_->get_DispatchObject(&got), S_OK);
    EXPECT_EQ(static_cast<IDispatch*>(got), static_cast<IDispatch*>(instrument));
    // Emptied before its address is passed again below, since the getter would overwrite a held
    // reference without releasing it.
    got.Release();
    // Stopping releases the dispatch object.
    EXPECT_EQ(entry_->put_ActiveState(VARIANT_FALSE), S_OK);
    EXPECT_EQ(entry_->get_DispatchObject(&got), E_POINTER);
}

TEST_F(KvMonoServerExTest, AStartWithoutABrokerFailsAndStaysInactive) {
    // MakeFake is left out, so the entry takes the real path and needs the broker. Its failure is
    // handed on as it is, hence the check against E_UNEXPECTED.
    entry_->InternalSetAvailable(VARIANT_TRUE);
    const HRESULT hr = entry_->put_ActiveState(VARIANT_TRUE);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(hr, E_UNEXPECTED);
    EXPECT_EQ(Active(), VARIANT_FALSE);
}

TEST_F(KvMonoServerExTest, ErrorInfoOnlyForTheEntryInterface) {
    CComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(entry_->QueryInterface(ISupportErrorInfo::iid, reinterpret_cast<void**>(&info)), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IKvServerEx::iid), S_OK);
    // The entry does implement this interface, as the query below shows, but does not promise
    // error information for it.
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IKvServerSetup::iid), S_FALSE);
    CComPtr<IKvServerSetup> setup;
    EXPECT_EQ(entry_->QueryInterface(IKvServerSetup::iid, reinterpret_cast<void**>(&setup)), S_OK);
    EXPECT_EQ(setup->ResetLocalProperties(), S_OK);
}

TEST_F(KvMonoServerExTest, PutLogicalIndexTracesAtTheTraceLevel) {
    TraceLevel() = 2;
    entry_->put_LogicalIndex(12);
    // Back to 0 before the second put, so 13 must leave no trace; comparing the whole list shows
    // that 12 was logged once and nothing else was.
    TraceLevel() = 0;
    entry_->put_LogicalIndex(13);
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"KvMonoServerEx::put_LogicalIndex(): 12"});
}
