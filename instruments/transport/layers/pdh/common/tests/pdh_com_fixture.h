#pragma once
// A PDH application run through the server's hooks as a section's is; what
// it sends goes to the recording platform, where nothing answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_layer_calls.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "platform/com/ccombstr.h"
#include "platform/com/tests/error_seen.h"

template <class Host>
class PdhComTest : public SectionComTest<Host> {
protected:
    using SectionComTest<Host>::kPath;
    using SectionComTest<Host>::application;
    using SectionComTest<Host>::host;
    using SectionComTest<Host>::interfaces;

    PdhComTest() { application.manager.SetAnswerWait(0); }
    // As an E3 (Mapping 43) of an E-carrier standard (6).
    void JoinAndMount() { SectionComTest<Host>::JoinAndMount(43, 6); }
    // The object entered under `path` and `text`, or null.
    template <class Itf>
    CComPtr<Itf> Lookup(const std::string& text, const std::string& path = kPath) {
        CComPtr<IDispatch> found;
        interfaces.GetInterface(path + text, &found.p);
        CComPtr<Itf> object;
        if (found) found->QueryInterface(Itf::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }
    // The description of the error the last call left.
    static std::string Error() { return quor::com::testing::take_error().description; }
    // How many updates of the application's record `name` went out since the last look.
    int Sent(const std::string& name) {
        std::string key = "C8";
        for (char c : host.GetIdentifier().GetName() + "\xA7" + name) key += Hex(static_cast<unsigned char>(c));
        key += " 00";
        int count = 0;
        for (const std::string& message : application.platform.Take()) count += message.rfind(key, 0) == 0;
        return count;
    }
    template <class List>
    static std::vector<LONG> Values(List* list) {
        return pdh_testing::ValuesOf(list);
    }
    // The valid framings, alarm types and error types of a mode, as a client lists them.
    template <class Configuration>
    static std::vector<LONG> FramingsOf(Configuration* configuration) {
        CComPtr<IFramingList> list;
        EXPECT_EQ(configuration->GetAvailableFramings(&list.p), S_OK);
        return Values(list.p);
    }
    template <class Injection>
    static std::vector<LONG> AlarmTypesOf(Injection* injection) {
        CComPtr<IAlarmTypeList> list;
        EXPECT_EQ(injection->GetAvailableAlarmTypes(&list.p), S_OK);
        return Values(list.p);
    }
    template <class Injection>
    static std::vector<LONG> ErrorTypesOf(Injection* injection, EErrorGenerationMode mode) {
        CComPtr<IErrorTypeList> list;
        EXPECT_EQ(injection->GetAvailableErrorTypes(mode, &list.p), S_OK);
        return Values(list.p);
    }
    // The test started or stopped, as the test case handler tells it.
    void SetRunning(bool running) {
        this->TestInjection().RunningStatus().Set(running);
        this->TestInjection().Notify(nullptr, 0x02);
    }
    // The other direction `twin` made, owned, joined and mounted at `path`
    // beside the host; StopTwin undoes it.
    template <class Twin>
    void StartTwin(Twin& twin, const std::string& path) {
        twin.SetMainApp(&application);
        twin.CreateDbObjects();
        twin.CreateComObjects();
        twin.CreateControllers();
        twin.GetAppParam()->RegisterOwner(&this->owner);
        twin.GetAppParam()->SetReserved(true);
        twin.JoinTestStructure(&this->handler);
        twin.Mount(path, 0);
    }
    template <class Twin>
    static void StopTwin(Twin& twin) {
        twin.LeaveTestStructure();
        twin.DestroyControllers();
        twin.DestroyComObjects();
        twin.DestroyDbObjects();
    }
    // What GetAvailableMembers lists, in its order.
    static std::vector<std::string> MemberNames(IBaseObject* object) {
        CComPtr<IMemberList> members;
        EXPECT_EQ(object->GetAvailableMembers(&members.p), S_OK);
        LONG count = 0;
        if (members) members->get_Count(&count);
        std::vector<std::string> names;
        for (LONG i = 1; i <= count; ++i) {
            BSTR name = nullptr;
            members->get_Item(i, &name);
            names.push_back(quor::win::to_utf8(quor::win::wide_view(name)));
            SysFreeString(name);
        }
        return names;
    }
    static std::uint32_t State(DbObject& record, const char* member) {
        return record.FindMember(DbDataIdentifier(member))->GetState();
    }
    template <class T>
    static DbData<T>& Member(DbObject& record, const char* name) {
        return static_cast<DbData<T>&>(*record.FindMember(DbDataIdentifier(name)));
    }

private:
    static std::string Hex(unsigned char c) {
        char text[4];
        std::snprintf(text, sizeof text, " %02X", c);
        return text;
    }
};

// A child application placed with `mapping`, as the test tree adds one.
class PdhChild : public ApfTestApplication {
public:
    PdhChild(ApfApplication& application, DbOwner& owner, std::uint8_t mapping)
        : ApfTestApplication(ApfIdentifier("Child", 0)) {
        SetMainApp(&application);
        SetAppParam(new DbAppParamBase(DbObjectIdentifier("Child", "AppParam")));
        GetAppParam()->RegisterOwner(&owner);
        GetAppParam()->SetMapping(mapping);
    }
    ~PdhChild() override { DestroyDbObjects(); }
};
