#pragma once
// A GFP host run through the server's hooks as a section host is, beside
// the test's state record that its configuration follows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "instruments/transport/layers/common/tests/layer_start.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "platform/com/errorinfo.h"

template <class Host>
class GfpComTest : public SectionComTest<Host> {
protected:
    explicit GfpComTest(bool over_peer = false) : SectionComTest<Host>(over_peer) {
        this->application.manager.SetAnswerWait(0);  // nothing answers the recording platform
        this->Own(state);
        SetTestState(TestStateTestTree);
    }
    // The host lets go of the state before it goes.
    ~GfpComTest() override {
        this->TearDownHost();
        this->application.manager.Unregister(&state);
    }
    void JoinAndMount() {
        this->host.JoinTestStructure(&this->handler);
        this->host.Mount(this->kPath, 0);
    }
    void SetTestState(std::uint8_t value) {
        state.TestState().Set(value);
        state.Update();
    }
    // Another layer of the tree, started and placed at `path` as the host is.
    void StartLayer(ApfTestApplication& layer, const std::string& path) {
        layer_testing::StartLayer(layer, this->application, this->owner, &this->handler, path);
    }
    static void StopLayer(ApfTestApplication& layer) { layer_testing::StopLayer(layer); }
    // The description of the last call's error information.
    static std::string ErrorText() {
        CComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, &info.p) != S_OK || !info) return "";
        BSTR text = nullptr;
        info->GetDescription(&text);
        return SectionComTest<Host>::Text(text);
    }
    static std::uint32_t State(DbObject& record, const char* member) {
        return record.FindMember(DbDataIdentifier(member))->GetState();
    }
    // A record's key as the module's messages carry it, in hex.
    static std::string KeyHex(const DbObject& record) {
        std::string key;
        char byte[4];
        for (unsigned char c : record.GetIdentifier().GetFullName()) {
            std::snprintf(byte, sizeof byte, "%s%02X", key.empty() ? "" : " ", c);
            key += byte;
        }
        return key;
    }
    // The values of a long collection, in order.
    template <class List>
    static std::vector<LONG> Values(List* list) {
        std::vector<LONG> values;
        LONG count = 0;
        if (!list || list->get_Count(&count) != S_OK) return values;
        for (LONG index = 1; index <= count; ++index) {
            LONG value = -1;
            list->get_Item(index, &value);
            values.push_back(value);
        }
        return values;
    }

    DbTestState state{DbObjectIdentifier("TestCaseHandler", "State")};
};

// A GFP channel host below its GFP global parent of the same direction,
// the parent joined and mounted first.
template <class Host, class Parent>
class GfpChildTest : public GfpComTest<Host> {
protected:
    explicit GfpChildTest(bool over_peer = false) : GfpComTest<Host>(over_peer) {
        this->StartLayer(parent, "P/");
        this->host.SetParentApplication(&parent);
    }
    ~GfpChildTest() override {
        this->TearDownHost();
        this->StopLayer(parent);
    }

    Parent parent;
};
