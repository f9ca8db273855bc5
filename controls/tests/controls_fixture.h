/*
 * Gives the control tests a shared fixture and helpers that save and load a control through a
 * memory stream or a property bag. The fixture starts the offscreen application, shows an 800 by
 * 400 container and makes controls inside it. It keeps a reference to each control it makes, so
 * the raw pointers it hands out stay valid until the control is removed from its list or the test
 * ends.
 */
#pragma once
// What the controls' tests share: the offscreen application, a container
// window, and push-buttons made in it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QWidget>

#include "controls/brel_bttn.h"
#include "controls/brel_static.h"
#include "platform/controls/tests/offscreen.h"

namespace quor::controls::testing {

// A control's stream save, and a load of `data`.
template <class C>
std::vector<BYTE> Saved(C* control) {
    // The cast selects the stream interface, because the control also has a Save for property
    // bags.
    CComPtr<IStream> stream;
    EXPECT_EQ(com::create_memory_stream(&stream), S_OK);
    EXPECT_EQ(static_cast<IPersistStreamInit*>(control)->Save(stream, TRUE), S_OK);
    // Saving leaves the stream position at the end, so without this rewind the read would return
    // nothing.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    // The buffer limits a save to 4096 bytes; the resize below cuts it to the bytes actually read.
    std::vector<BYTE> data(4096);
    ULONG read = 0;
    stream->Read(data.data(), static_cast<ULONG>(data.size()), &read);
    data.resize(read);
    return data;
}

template <class C>
HRESULT Load(C* control, std::vector<BYTE> data) {
    // Returns the load's HRESULT unchecked, so tests can also feed it data that should fail.
    CComPtr<IStream> stream;
    EXPECT_EQ(com::create_memory_stream(&stream, std::move(data)), S_OK);
    return static_cast<IPersistStreamInit*>(control)->Load(stream);
}

// A control's bag save into a new bag.
template <class C>
CComPtr<PropertyBag> SavedBag(C* control) {
    CComPtr<PropertyBag> bag;
    EXPECT_EQ(PropertyBag::CreateInstance(&bag.p), S_OK);
    // The two flags ask the control to clear its dirty state and to write all properties, even
    // those at their defaults.
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(control)->Save(bag, TRUE, TRUE), S_OK);
    return bag;
}

template <class C>
HRESULT LoadBag(C* control, PropertyBag* bag) {
    return static_cast<IPersistPropertyBag*>(control)->Load(bag, nullptr);
}

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before the first widget is made.
        OffscreenApplication();
        container_ = std::make_unique<QWidget>();
        container_->resize(800, 400);
        container_->show();
    }
    void TearDown() override {
        // The controls go before the container: a parent widget deletes its children, which would
        // take the windows away from controls still alive.
        buttons_.clear();
        labels_.clear();
        container_.reset();
    }
    // A push-button of `type` in the container at (x, y), w x h.
    rimbolt::CBrelBttn* Button(SHORT type, int x = 0, int y = 0, int w = 200, int h = 100) {
        // The order matters to the tests: the type is set before the window exists, and the window
        // has its final geometry before OnCreate runs.
        CComPtr<rimbolt::CBrelBttn> button;
        EXPECT_EQ(rimbolt::CBrelBttn::CreateInstance(&button.p), S_OK);
        EXPECT_EQ(button->put_ButtonType(type), S_OK);
        QWidget* window = button->CreateControlWindow(container_.get());
        window->setGeometry(x, y, w, h);
        button->OnCreate();
        window->show();
        // This reference keeps the button alive after the local pointer is gone; the caller only
        // borrows the returned pointer.
        buttons_.push_back(button);
        return button;
    }
    // A label in the container at (x, y), at its own size.
    rimbolt::CBrelStatic* Label(int x = 0, int y = 0) {
        CComPtr<rimbolt::CBrelStatic> label;
        EXPECT_EQ(rimbolt::CBrelStatic::CreateInstance(&label.p), S_OK);
        QWidget* window = label->CreateControlWindow(container_.get());
        window->move(x, y);
        window->show();
        labels_.push_back(label);
        return label;
    }
    static bool Check(rimbolt::CBrelBttn* button) {
        VARIANT_BOOL checked = VARIANT_FALSE;
        button->GetCheck(&checked);
        return checked != VARIANT_FALSE;
    }
    static LONG State(rimbolt::CBrelBttn* button) {
        // Starts at -1, so a call that writes nothing cannot pass for state 0.
        LONG state = -1;
        button->GetButtonState(&state);
        return state;
    }

    std::unique_ptr<QWidget> container_;
    std::vector<CComPtr<rimbolt::CBrelBttn>> buttons_;
    std::vector<CComPtr<rimbolt::CBrelStatic>> labels_;
};

}  // namespace quor::controls::testing
