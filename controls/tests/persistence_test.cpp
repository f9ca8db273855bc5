/*
 * Checks that a button's properties survive saving and loading, as a byte stream and as a property
 * bag, and how loading treats older, damaged and random data. The tests save a button with changed
 * properties, sometimes alter the bytes at known offsets, load them into a button and look at the
 * result. Two buttons count as equal when their saved bytes are equal.
 */
#include <gmock/gmock.h>

#include <random>

#include "controls/tests/controls_fixture.h"
#include "platform/com/ccombstr.h"

namespace {

using quor::controls::rimbolt::CBrelBttn;
using quor::controls::testing::Load;
using quor::controls::testing::LoadBag;
using quor::controls::testing::Saved;
using quor::controls::testing::SavedBag;

class ButtonPersistence : public quor::controls::testing::ButtonTest {
protected:
    // A button whose every property differs from its default.
    CBrelBttn* Changed() {
        // Type 13 is of the toggle kind, which the round trip checks through Kind().
        CBrelBttn* button = Button(13);
        button->put_TextAlign(1);
        button->put_ToolTip(CComBSTR(u"tip é"));
        button->put_TextColor(0x0000FF);
        button->put_DisabledTextColor(0x111111);
        button->put_TextShadowColor(0x222222);
        button->put_WordWrap(VARIANT_TRUE);
        button->put_UseShadow(VARIANT_FALSE);
        button->put_ShadowPosition(1);
        button->put_ShadowDepth(5);
        button->put_Caption(CComBSTR(u"Go"));
        return button;
    }
    // The stream of a version whose data ends after ShadowPosition.
    static std::vector<BYTE> OfVersion(std::vector<BYTE> data, WORD minor) {
        // The version is saved as two little-endian words, minor first, so 1.2 is 2, 0, 1, 0.
        // Changing byte 0 alone is enough for a minor version below 256.
        data[0] = static_cast<BYTE>(minor);
        data.resize(data.size() - 3);  // ShadowDepth: its type byte and two bytes
        return data;
    }
};

TEST_F(ButtonPersistence, EveryPropertyRoundTripsAndSavingWritesVersionOneTwo) {
    const std::vector<BYTE> data = Saved(Changed());
    ASSERT_GE(data.size(), 4u);
    EXPECT_THAT(std::vector<BYTE>(data.begin(), data.begin() + 4), ::testing::ElementsAre(2, 0, 1, 0));
    CBrelBttn* copy = Button(0);
    ASSERT_EQ(Load(copy, data), S_OK);
    EXPECT_EQ(Saved(copy), data);
    SHORT depth = 0;
    copy->get_ShadowDepth(&depth);
    EXPECT_EQ(depth, 5);
    // The kind follows from the type, so loading has to bring it up to date as well.
    EXPECT_EQ(copy->Kind(), quor::controls::rimbolt::KindToggle);
}

TEST_F(ButtonPersistence, EveryPropertyRoundTripsThroughABag) {
    CBrelBttn* changed = Changed();
    const auto bag = SavedBag(changed);
    // The bag holds the version as one long with the major number in the high word, the same four
    // bytes as in the stream.
    EXPECT_EQ(bag->Values().at(u"_Version").lVal, 0x00010002);
    EXPECT_EQ(bag->Values().at(u"ToolTip").vt, VT_BSTR);
    CBrelBttn* copy = Button(0);
    ASSERT_EQ(LoadBag(copy, bag), S_OK);
    EXPECT_EQ(Saved(copy), Saved(changed));
}

TEST_F(ButtonPersistence, OlderDataLoadsOneShadowCopyAndSavesAsOneTwo) {
    const std::vector<BYTE> data = Saved(Changed());
    for (WORD minor : {0, 1}) {
        CBrelBttn* copy = Button(0);
        ASSERT_EQ(Load(copy, OfVersion(data, minor)), S_OK) << minor;
        SHORT depth = 0;
        copy->get_ShadowDepth(&depth);
        // A new button has depth 2, so the 1 comes from loading version 1.0 or 1.1.
        EXPECT_EQ(depth, 1);
        EXPECT_EQ(Saved(copy)[0], 2);
    }
    CBrelBttn* newer = Button(0);
    ASSERT_EQ(Load(newer, OfVersion(data, 7)), S_OK);
    SHORT depth = 0;
    newer->get_ShadowDepth(&depth);
    EXPECT_EQ(depth, 2);  // another 1.x: ShadowDepth keeps its value
}

TEST_F(ButtonPersistence, DamagedDataFailsAndLeavesTheResetState) {
    const std::vector<BYTE> good = Saved(Changed());
    const std::vector<BYTE> fresh = Saved(Button(0));
    struct Damage {
        const char* what;
        std::vector<BYTE> data;
        HRESULT expected;
    };
    // Ten bytes end inside the caption: four of version, one of type, four of count, and the first
    // letter of "Go".
    std::vector<BYTE> truncated(good.begin(), good.begin() + 10);
    std::vector<BYTE> long_string = good;
    long_string[5] = 0xFF;  // the caption's byte count
    std::vector<BYTE> wrong_type = good;
    wrong_type[4] = 2;  // the caption announced as a long
    std::vector<BYTE> unknown = good;
    unknown[2] = 2;  // version 2.2
    std::vector<BYTE> bad_type = good;
    // Version, caption "Go", the font's family, size, bold and italic, then
    // ButtonType.
    const std::size_t family_at = 4 + 7;
    // The family takes a type byte, a four-byte count and its text; the size, bold and italic take
    // five bytes each.
    const std::size_t type_at = family_at + 5 + good[family_at + 1] + 3 * 5;
    ASSERT_EQ(bad_type[type_at], 1);  // the ButtonType field
    // Types run from 0 to 16, so 17 is the first invalid one.
    bad_type[type_at + 1] = 17;
    for (const Damage& damage :
         {Damage{"truncated", truncated, STG_E_READFAULT}, Damage{"length beyond", long_string, STG_E_READFAULT},
          Damage{"wrong type", wrong_type, DISP_E_TYPEMISMATCH},
          Damage{"unknown version", unknown, quor::controls::kUnknownVersion},
          Damage{"no such button type", bad_type, E_INVALIDARG}}) {
        // Starting from changed properties shows that a failed load resets the button instead of
        // leaving it alone.
        CBrelBttn* button = Changed();
        EXPECT_EQ(Load(button, damage.data), damage.expected) << damage.what;
        EXPECT_EQ(Saved(button), fresh) << damage.what;
    }
}

// Bounded random damage never crashes the loader or leaves a type out of range.
TEST_F(ButtonPersistence, RandomDataIsHarmless) {
    const std::vector<BYTE> good = Saved(Changed());
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(27);
    CBrelBttn* button = Button(0);
    for (int round = 0; round < 3000; ++round) {
        std::vector<BYTE> data = good;
        // The length runs from 0 to seven bytes more than the good data; added bytes are zero.
        data.resize(random() % (good.size() + 8));
        for (int flips = static_cast<int>(random() % 4); flips > 0 && !data.empty(); --flips) {
            data[random() % data.size()] = static_cast<BYTE>(random());
        }
        // The result is ignored because damaged data may load or fail. The same button serves all
        // rounds, so each load starts from what the last one left.
        Load(button, data);
        SHORT type = -1;
        button->get_ButtonType(&type);
        ASSERT_TRUE(type >= 0 && type <= 16) << round;
    }
}

}  // namespace
