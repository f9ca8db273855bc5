#pragma once
// A path application run through the server's hooks (section_com_fixture.h),
// a payload application below it whose Mapping the path reads, and what a
// failed call left as error information.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"
#include "instruments/transport/database/path_types.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "platform/com/ccombstr.h"
#include "platform/com/errorinfo.h"

namespace path_testing {

inline constexpr HRESULT kNotSupported = static_cast<HRESULT>(0xC0040401);
inline constexpr HRESULT kReadOnly = static_cast<HRESULT>(0xC0040403);
inline constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0xC0040405);

struct Answer {
    HRESULT result;
    std::string source;
    std::string description;
};
// A call's result with the error information it left.
inline Answer Answered(HRESULT result) {
    Answer answer{result, "", ""};
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return answer;
    BSTR text = nullptr;
    info->GetSource(&text);
    answer.source = quor::transport::WideToAnsi(quor::com::bstr_view(text));
    SysFreeString(text);
    text = nullptr;
    info->GetDescription(&text);
    answer.description = quor::transport::WideToAnsi(quor::com::bstr_view(text));
    SysFreeString(text);
    info->Release();
    return answer;
}

inline CComBSTR Wide(const std::string& text) { return CComBSTR(std::u16string_view(quor::transport::AnsiToWide(text))); }

template <class Host>
class PathTest : public SectionComTest<Host> {
protected:
    PathTest() { this->application.manager.SetAnswerWait(0); }  // nothing answers the recording platform
    ~PathTest() override {
        if (child_) child_->DestroyDbObjects();
    }
    // The payload application below the path, at `mapping`.
    ApfTestApplication& Child(std::uint8_t mapping) {
        if (!child_) {
            child_ = std::make_unique<ApfLayerApplication<ApfTestApplication>>(ApfIdentifier("E3Tx", 1));
            child_->SetMainApp(&this->application);
            child_->CreateDbObjects();
            child_->GetAppParam()->RegisterOwner(&this->owner);
        }
        child_->GetAppParam()->SetMapping(mapping);
        return *child_;
    }
    // Joined and mounted at `mapping` with a child at `first`, then out of
    // the test and the controllers gone: what removing that child and adding
    // one at `then` sends (the test structure may still move a child while
    // the application stops).
    std::vector<std::string> SentForAChildMovedAfterTheControllersWent(std::uint8_t mapping, std::uint8_t first,
                                                                       std::uint8_t then) {
        this->JoinAndMount(mapping, 3);
        this->host.AddChildApplication(&Child(first));
        this->host.Unmount();
        this->host.LeaveTestStructure();
        this->host.DestroyControllers();
        ApfTestApplication& child = Child(then);
        this->application.platform.Take();
        this->host.RemoveChildApplication(&child);
        this->host.AddChildApplication(&child);
        return this->application.platform.Take();
    }
    template <class T>
    static T& Member(DbObject& record, const char* name) {
        return static_cast<T&>(*record.FindMember(DbDataIdentifier(name)));
    }
    static std::uint32_t State(DbObject& record, const char* name) {
        return record.FindMember(DbDataIdentifier(name))->GetState();
    }
    static LONG Bound(IBaseObject* object, const char* member, bool maximum) {
        VARIANT value{};
        const CComBSTR name = Wide(member);
        const HRESULT result =
            maximum ? object->GetMemberMaxValue(name, &value) : object->GetMemberMinValue(name, &value);
        EXPECT_EQ(result, S_OK) << member;
        EXPECT_EQ(value.vt, VT_I4) << member;
        return value.lVal;
    }
    // A receiver with PLM monitoring off: PLM's two alarms neither show nor
    // trigger, while AIS keeps the record's state and stays listed; with no
    // valid trace received, the trace members show nothing. A label the
    // module sends that the enumeration does not name reaches the client as
    // its number. `triggers` is the SDT list, `base` its layer's first
    // alarm trigger, `uneq` UNEQ's alarm key.
    template <class Label, class Itf>
    static void ExpectPlmOffAndALabelPassedOn(DbObject& statistic, const std::vector<unsigned>& triggers,
                                              unsigned base, unsigned uneq, Itf* client) {
        const struct {
            const char* member;
            std::uint32_t state;
            unsigned trigger;
            bool listed;
        } cases[] = {{"AlarmPlm", ObjectStateUnapplicable, base + 8, false},
                     {"AlarmUneq", ObjectStateUnapplicable, base + uneq, false},
                     {"AlarmAis", statistic.GetState(), base, true}};
        for (const auto& c : cases) {
            EXPECT_EQ(State(statistic, c.member), c.state) << c.member;
            EXPECT_EQ(std::count(triggers.begin(), triggers.end(), c.trigger), c.listed) << c.member;
        }
        EXPECT_NE(statistic.GetState(), ObjectStateUnapplicable);
        for (const char* member : {"Trace", "TraceFormat"})
            EXPECT_EQ(State(statistic, member), ObjectStateUnapplicable) << member;
        Member<DbData<std::uint8_t>>(statistic, "PathSignalLabel").Set(0x07);
        Label label{};
        ASSERT_EQ(client->get_PathSignalLabel(&label), S_OK);
        EXPECT_EQ(label, 0x07);
    }
    // What an object reads: an overhead byte, the signal label, a trace.
    template <class Itf, class Key>
    static LONG ByteOf(const CComPtr<Itf>& overhead, Key byte) {
        LONG value = -1;
        EXPECT_EQ(overhead->GetOhByte(byte, &value), S_OK);
        return value;
    }
    template <class Label, class Itf>
    static LONG LabelOf(const CComPtr<Itf>& object) {
        Label label{};
        EXPECT_EQ(object->get_PathSignalLabel(&label), S_OK);
        return label;
    }
    template <class Itf>
    static std::string TraceOf(const CComPtr<Itf>& injection, ETraceFormat format) {
        BSTR trace = nullptr;
        EXPECT_EQ(injection->GetTrace(format, &trace), S_OK);
        return SectionComTest<Host>::Text(trace);
    }
    template <class List>
    static std::vector<LONG> Values(List* list) {
        std::vector<LONG> values;
        LONG count = 0;
        if (!list) return values;
        list->get_Count(&count);
        for (LONG index = 1; index <= count; ++index) {
            LONG value = 0;
            list->get_Item(index, &value);
            values.push_back(value);
        }
        list->Release();
        return values;
    }

private:
    std::unique_ptr<ApfLayerApplication<ApfTestApplication>> child_;
};

}  // namespace path_testing
