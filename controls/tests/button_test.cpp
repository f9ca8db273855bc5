/*
 * Drives push-buttons through their COM methods and through simulated mouse and key events, then
 * checks the resulting state, timers and drawn pixels. The fixture makes each button from a type
 * number, and that number decides whether the button can be checked, flashed or connected. Most
 * methods report refusal in a VARIANT_BOOL and still return S_OK, so the tests read that result
 * instead of relying on the HRESULT.
 */
#include <gmock/gmock.h>

#include <QTest>

#include "controls/button_drawing.h"
#include "controls/face_picture_cache.h"
#include "controls/tests/controls_fixture.h"
#include "platform/controls/drawing_surface.h"

namespace {

using quor::controls::DrawingSurface;
using quor::controls::rimbolt::CBrelBttn;

class PushButton : public quor::controls::testing::ButtonTest {
protected:
    // Calls any method that takes a LONG and a VARIANT_BOOL pointer, expects S_OK and returns the
    // result as a bool. The result starts as VARIANT_FALSE, so a method that never writes it reads
    // as a refusal.
    static bool Flag(HRESULT (CBrelBttn::*method)(LONG, VARIANT_BOOL*), CBrelBttn* button, LONG argument) {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ((button->*method)(argument, &result), S_OK);
        return result != VARIANT_FALSE;
    }
    // Without a position, QTest clicks at the widget's centre, so press and release both land on
    // the button.
    static void Click(CBrelBttn* button) { QTest::mouseClick(button->Window(), Qt::LeftButton); }
};

TEST_F(PushButton, TheTableHoldsSeventeenNamedTypes) {
    const auto& table = quor::controls::rimbolt::Module().Table();
    ASSERT_EQ(table.size(), 17u);
    EXPECT_EQ(table[0].name, "Standard Button");
    EXPECT_EQ(table[13].name, "Packet Loss Alarm");
    EXPECT_EQ(table[16].name, "Button Invisible");
    for (const auto& row : table) EXPECT_NE(row.name, "Not Defined!");
    // The valid types are 0 to 16, so 17 and -1 are the nearest values outside on either side, and
    // the lookup answers null for them.
    EXPECT_EQ(quor::controls::rimbolt::ButtonType(17), nullptr);
    EXPECT_EQ(quor::controls::rimbolt::ButtonType(-1), nullptr);
}

TEST_F(PushButton, ButtonStateBitsFollowCheckPressAndEnable) {
    // The trace uses bits 1 (checked), 2 (pressed) and 16 (disabled): checking gives 1, disabling
    // then gives 16 + 1 = 17, and unchecking while disabled leaves 16.
    CBrelBttn* lock = Button(4);
    EXPECT_EQ(State(lock), 0);
    EXPECT_TRUE(Flag(&CBrelBttn::SetCheck, lock, 1));
    EXPECT_EQ(State(lock), 1);
    EXPECT_FALSE(Flag(&CBrelBttn::EnableWindow, lock, 0));  // it was enabled
    EXPECT_EQ(State(lock), 17);
    // SetCheck returns true although it clears the check: its result tells that the type can be
    // checked, not the new state.
    EXPECT_TRUE(Flag(&CBrelBttn::SetCheck, lock, 0));
    EXPECT_EQ(State(lock), 16);
    EXPECT_TRUE(Flag(&CBrelBttn::EnableWindow, lock, 1));
    // Pressing shows only the pressed bit; the check changes on release, so the state goes from 2
    // to 1.
    QTest::mousePress(lock->Window(), Qt::LeftButton);
    EXPECT_EQ(State(lock), 2);
    QTest::mouseRelease(lock->Window(), Qt::LeftButton);
    EXPECT_EQ(State(lock), 1);
}

TEST_F(PushButton, EnableWindowInDesignModeIsRefused) {
    CBrelBttn* button = Button(0);
    button->SetAmbientUserMode(false);
    EXPECT_FALSE(Flag(&CBrelBttn::EnableWindow, button, 0));
    // Disabling an enabled button returns false outside design mode too, so it is the window still
    // being enabled that proves the refusal.
    EXPECT_TRUE(button->Window()->isEnabled());
}

TEST_F(PushButton, KindsDecideWhatChecks) {
    // These types have no checked state, so SetCheck returns false; the streamed number names the
    // type that failed.
    for (SHORT push : {0, 7, 16}) EXPECT_FALSE(Flag(&CBrelBttn::SetCheck, Button(push), 1)) << push;
    CBrelBttn* lock = Button(4);
    Click(lock);
    EXPECT_TRUE(Check(lock));
    Click(lock);
    EXPECT_FALSE(Check(lock));
    // Released away from the control: nothing.
    QTest::mousePress(lock->Window(), Qt::LeftButton);
    // The button is 200 wide, so x = 500 lies outside it, and a release there cancels the click.
    QTest::mouseRelease(lock->Window(), Qt::LeftButton, {}, QPoint(500, 50));
    EXPECT_FALSE(Check(lock));
    CBrelBttn* led = Button(5);
    // Type 5 ignores the mouse altogether, without even a pressed bit, and changes only through
    // SetCheck.
    QTest::mousePress(led->Window(), Qt::LeftButton);
    EXPECT_EQ(State(led), 0);
    QTest::mouseRelease(led->Window(), Qt::LeftButton);
    EXPECT_FALSE(Check(led));
    EXPECT_TRUE(Flag(&CBrelBttn::SetCheck, led, 1));
    EXPECT_TRUE(Check(led));
    // Right and middle buttons do nothing; Space presses like the left one.
    QTest::mouseClick(lock->Window(), Qt::RightButton);
    QTest::mouseClick(lock->Window(), Qt::MiddleButton);
    EXPECT_FALSE(Check(lock));
    lock->Window()->setFocus();
    QTest::keyClick(lock->Window(), Qt::Key_Space);
    EXPECT_TRUE(Check(lock));
}

TEST_F(PushButton, ARadioGroupKeepsOneChecked) {
    CBrelBttn* first = Button(6, 0, 0, 100, 20);
    CBrelBttn* second = Button(6, 0, 30, 100, 20);
    CBrelBttn* third = Button(6, 0, 60, 100, 20);
    CBrelBttn* other = Button(6, 0, 90, 100, 20);
    // A group runs from one group start to the next, so first, second and third form one group and
    // other stands alone in its own.
    quor::controls::Control::SetGroupStart(first->Window(), true);
    quor::controls::Control::SetGroupStart(other->Window(), true);
    Flag(&CBrelBttn::SetCheck, first, 1);
    Flag(&CBrelBttn::SetCheck, third, 1);
    Flag(&CBrelBttn::SetCheck, other, 1);
    // Checking third has already cleared first, so the rule holds for SetCheck as well as for
    // clicks.
    EXPECT_FALSE(Check(first));
    Click(second);
    EXPECT_FALSE(Check(first));
    EXPECT_TRUE(Check(second));
    EXPECT_FALSE(Check(third));
    EXPECT_TRUE(Check(other));
    // Clicking a checked radio button leaves it checked, unlike type 4, which toggles.
    Click(second);
    EXPECT_TRUE(Check(second));
}

TEST_F(PushButton, OnlyTheAlarmFlashesAndItsFacesAlternate) {
    CBrelBttn* button = Button(0);
    EXPECT_FALSE(Flag(&CBrelBttn::SetFlash, button, 1));
    EXPECT_FALSE(Flag(&CBrelBttn::SetFlashRate, button, 100));
    CBrelBttn* alarm = Button(13, 0, 0, 100, 36);
    EXPECT_TRUE(Flag(&CBrelBttn::SetFlash, alarm, 1));
    // SetFlash returns true only when it changes something: a second start is refused here, and so
    // is a second stop below.
    EXPECT_FALSE(Flag(&CBrelBttn::SetFlash, alarm, 1));
    EXPECT_TRUE(alarm->HasTimer(quor::controls::rimbolt::kFlashTimer));
    // The background has the size of the alarm's pictures, 100 by 36, so the face is not stretched
    // and pixels can be compared at the same coordinates.
    QImage background(100, 36, QImage::Format_RGB32);
    background.fill(Qt::gray);
    using quor::controls::rimbolt::LoadBitmap;
    // Each draw while flashing moves on to the other face, so three draws in a row show 239, 236
    // and 239 again.
    const QImage a = alarm->DrawFaceNow(background);
    const QImage b = alarm->DrawFaceNow(background);
    // Away from the (empty) caption the face is the picture itself.
    EXPECT_EQ(a.pixel(5, 18), LoadBitmap(239).pixel(5, 18));
    EXPECT_EQ(b.pixel(5, 18), LoadBitmap(236).pixel(5, 18));
    EXPECT_EQ(alarm->DrawFaceNow(background).pixel(5, 18), a.pixel(5, 18));
    EXPECT_TRUE(Flag(&CBrelBttn::SetFlash, alarm, 0));
    EXPECT_FALSE(Flag(&CBrelBttn::SetFlash, alarm, 0));
    EXPECT_FALSE(alarm->HasTimer(quor::controls::rimbolt::kFlashTimer));
}

TEST_F(PushButton, ConnectionsAreRefusedBeyondTheirLimits) {
    CBrelBttn* source = Button(2, 0, 0, 80, 28);
    CBrelBttn* one = Button(2, 300, 100, 80, 28);
    CBrelBttn* two = Button(2, 300, 200, 80, 28);
    CBrelBttn* three = Button(2, 300, 300, 80, 28);
    // Gives the id by which ConnectTo finds a target button.
    auto id = [](CBrelBttn* button) {
        LONG connector = 0;
        button->GetConnectorID(&connector);
        return connector;
    };
    EXPECT_FALSE(Flag(&CBrelBttn::ConnectTo, source, 12345));
    EXPECT_TRUE(Flag(&CBrelBttn::ConnectTo, source, id(one)));
    EXPECT_TRUE(Flag(&CBrelBttn::ConnectTo, source, id(two)));
    // A source of this type holds two outgoing connections, so the third is refused though its
    // target is free.
    EXPECT_FALSE(Flag(&CBrelBttn::ConnectTo, source, id(three)));
    // Here three has no outgoing connection yet, so the refusal can come only from one, which
    // takes a single input.
    EXPECT_FALSE(Flag(&CBrelBttn::ConnectTo, three, id(one)));  // one has its input

    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::black);
    DrawingSurface surface(picture);
    LONG handle = surface.Handle();
    VARIANT_BOOL drawn = VARIANT_FALSE;
    EXPECT_EQ(source->DrawConnection(&handle, &drawn), S_OK);
    EXPECT_EQ(drawn, VARIANT_TRUE);
    // From (78, 14) to the elbow at 78 + trunc(0.5 * (302 - 78)) = 190, down to 114, on to (302, 114).
    EXPECT_EQ(picture.pixel(150, 14), quor::controls::rimbolt::ColorOf(0xE8D0C0).rgb());
    // The three samples lie on the three legs of the path to one. It starts 2 pixels inside the
    // source's right edge (80 - 2 = 78) and ends 2 pixels inside the target's left edge (300 + 2 =
    // 302), at half the height of 28 on each button.
    EXPECT_EQ(picture.pixel(190, 60), quor::controls::rimbolt::ColorOf(0xE8D0C0).rgb());
    EXPECT_EQ(picture.pixel(250, 114), quor::controls::rimbolt::ColorOf(0xE8D0C0).rgb());
    // Across the line, top to bottom: its white copy, the line, its black copy.
    std::vector<QRgb> across;
    // Runs of equal pixels collapse into one entry, so the check depends on the order of the
    // colours and not on the line's thickness.
    for (int y = 8; y <= 20; ++y) {
        if (across.empty() || across.back() != picture.pixel(150, y)) across.push_back(picture.pixel(150, y));
    }
    // The line's black copy merges with the black picture below it, which leaves four entries. The
    // line colour 0xE8D0C0 has red in its low byte, hence 192, 208, 232.
    EXPECT_THAT(across, ::testing::ElementsAre(qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(192, 208, 232), qRgb(0, 0, 0)));
    LONG unknown = handle + 1;
    EXPECT_EQ(source->DrawConnection(&unknown, &drawn), S_OK);
    EXPECT_EQ(drawn, VARIANT_FALSE);

    // A destroyed target leaves its source drawing safely.
    std::erase(buttons_, CComPtr<CBrelBttn>(two));
    // The temporary pointer used for the erase is gone by now, so neither it nor the fixture keeps
    // two alive while the source draws.
    EXPECT_EQ(source->DrawConnection(&handle, &drawn), S_OK);
    VARIANT_BOOL done = VARIANT_FALSE;
    source->Disconnect(&done);
    EXPECT_EQ(done, VARIANT_TRUE);
    // Starts as true, so the test fails if the call writes nothing.
    VARIANT_BOOL input = VARIANT_TRUE;
    one->IsInputConnected(&input);
    EXPECT_EQ(input, VARIANT_FALSE);
    // The first call dropped the connections, so this one finds nothing to drop and returns false.
    source->Disconnect(&done);
    EXPECT_EQ(done, VARIANT_FALSE);
}

TEST_F(PushButton, ATypeWithoutARowIsRefused) {
    CBrelBttn* button = Button(4);
    // A refused type must leave the old one in place, which the read below confirms.
    EXPECT_EQ(button->put_ButtonType(17), E_INVALIDARG);
    EXPECT_EQ(button->put_ButtonType(-1), E_INVALIDARG);
    SHORT type = -1;
    button->get_ButtonType(&type);
    EXPECT_EQ(type, 4);
}

}  // namespace
