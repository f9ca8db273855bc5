#pragma once
// A section application run through the server's hooks, its COM objects
// owning its injection records, joined and mounted for a line; clients
// find its objects under the mount path.
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

template <class Host>
class SectionComTest : public ControllerTest {
protected:
    static inline const std::string kPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/";

    // Over the module peer when `over_peer`, else the recording platform.
    explicit SectionComTest(bool over_peer = false) : ControllerTest(over_peer) {
        application.SetInterfaceManager(&interfaces);
        layer_testing::MakeLayer(host, application, owner);
    }
    ~SectionComTest() override { TearDownHost(); }
    void TearDownHost() {
        if (done_) return;
        done_ = true;
        host.DestroyControllers();
        host.DestroyComObjects();
        host.DestroyDbObjects();
    }
    void JoinAndMount(std::uint8_t mapping, std::uint8_t standard) {
        host.GetAppParam()->SetMapping(mapping);
        host.GetAppParam()->SetStandard(standard);
        host.JoinTestStructure(&handler);
        host.Mount(kPath, 0);
    }
    // The object entered under the mount path and `text`, or null.
    template <class Itf>
    CComPtr<Itf> Find(const std::string& text) {
        CComPtr<IDispatch> found;
        EXPECT_EQ(interfaces.GetInterface(kPath + text, &found.p), S_OK);
        CComPtr<Itf> object;
        if (found) found->QueryInterface(Itf::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }
    static std::string Text(BSTR text) {
        std::string narrow = quor::transport::WideToAnsi(quor::com::bstr_view(text));
        SysFreeString(text);
        return narrow;
    }

    quor::transport::ComInterfaceManager interfaces;
    Host host;

private:
    bool done_ = false;
};
