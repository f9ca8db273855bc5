#pragma once
// What the controls' tests share: the offscreen application, a container
// window, and push-buttons made in it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QWidget>

#include "controls/brel_bttn.h"
#include "platform/controls/tests/offscreen.h"

namespace quor::controls::testing {

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        OffscreenApplication();
        container_ = std::make_unique<QWidget>();
        container_->resize(800, 400);
        container_->show();
    }
    void TearDown() override {
        buttons_.clear();
        container_.reset();
    }
    // A push-button of `type` in the container at (x, y), w x h.
    rimbolt::CBrelBttn* Button(SHORT type, int x = 0, int y = 0, int w = 200, int h = 100) {
        CComPtr<rimbolt::CBrelBttn> button;
        EXPECT_EQ(rimbolt::CBrelBttn::CreateInstance(&button.p), S_OK);
        EXPECT_EQ(button->put_ButtonType(type), S_OK);
        QWidget* window = button->CreateControlWindow(container_.get());
        window->setGeometry(x, y, w, h);
        button->OnCreate();
        window->show();
        buttons_.push_back(button);
        return button;
    }
    static bool Check(rimbolt::CBrelBttn* button) {
        VARIANT_BOOL checked = VARIANT_FALSE;
        button->GetCheck(&checked);
        return checked != VARIANT_FALSE;
    }
    static LONG State(rimbolt::CBrelBttn* button) {
        LONG state = -1;
        button->GetButtonState(&state);
        return state;
    }

    std::unique_ptr<QWidget> container_;
    std::vector<CComPtr<rimbolt::CBrelBttn>> buttons_;
};

}  // namespace quor::controls::testing
