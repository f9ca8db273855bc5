/*
 * Checks the label control: its defaults, the pixels it draws, its font object and the saving and
 * loading of its properties. Drawing tests build the expected image pixel by pixel from an
 * upright, unshadowed drawing of the same caption and compare it with the real one. Persistence
 * tests start from a label whose properties were changed, so that a value left over from before a
 * load shows up as a failure. They also edit saved data by hand to imitate older versions and
 * damage.
 */
#include <gmock/gmock.h>

#include <random>

#include <QApplication>

#include "controls/memory_dc.h"
#include "controls/tests/controls_fixture.h"
#include "platform/com/ccombstr.h"
#include "platform/com/task_memory.h"
#include "platform/controls/font_object.h"

namespace {

using quor::controls::PropertyBag;
using quor::controls::rimbolt::CBrelStatic;
using quor::controls::rimbolt::DrawLabel;
using quor::controls::rimbolt::LabelLook;
using quor::controls::testing::Load;
using quor::controls::testing::LoadBag;
using quor::controls::testing::Saved;
using quor::controls::testing::SavedBag;

// The colour a turned label treats as transparent; it equals the background 0xFF00FF passed below,
// whose red and blue bytes are the same.
constexpr QRgb kKey = qRgb(255, 0, 255);
// Fills the target before drawing, so a pixel that still has this colour was not painted.
constexpr QRgb kBehind = qRgb(10, 20, 30);

// Red sits in the low byte of a colour, so 0xFF0000 becomes blue, qRgb(0, 0, 255).
QRgb Rgb(DWORD color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// The values are positional, so they must follow the order of the structs' fields. The text is
// blue, the disabled text green and the shadow red, which lets a test tell from a pixel which part
// painted it.
LabelLook Look(SHORT rotation = 0) {
    return {{u"Wg 42", QFont("DejaVu Sans", 8), 0xFF0000, 0x00FF00, 0x0000FF, false, false, 0, 2}, 0, rotation, true};
}

QImage Drawn(const LabelLook& look, QSize size, DWORD background = 0xFFFFFF) {
    QImage target(size, QImage::Format_RGB32);
    target.fill(kBehind);
    DrawLabel(target, look, background);
    return target;
}

// The pixels of the caption alone, drawn upright in one colour.
std::vector<QPoint> Glyphs(LabelLook look, QSize size) {
    // The look is a copy, so switching off shadow, disabling and rotation here does not touch the
    // caller's.
    look.caption.use_shadow = false;
    look.enabled = true;
    look.text_rotation = 0;
    const QImage plain = Drawn(look, size);
    std::vector<QPoint> glyphs;
    // Only pixels of exactly the text colour count, row by row from the top.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (plain.pixel(x, y) == Rgb(look.caption.text_color)) glyphs.emplace_back(x, y);
    return glyphs;
}

// Adds nothing to the fixture; it gives these tests their own suite name.
class LabelTest : public quor::controls::testing::ButtonTest {};

TEST_F(LabelTest, ANewLabelIsStaticAtItsSizeAndOffersItsPageThenTheFontPage) {
    CBrelStatic* label = Label();
    // The fixture only moves a label and never sizes it, so this is the size the control gives
    // itself.
    EXPECT_EQ(label->Window()->size(), QSize(54, 13));
    CComBSTR caption;
    label->get_Caption(&caption);
    EXPECT_EQ(std::u16string(caption.m_str), u"Static");
    // Each start value differs from the default expected below, so a getter that writes nothing
    // fails the comparison.
    SHORT depth = 0, align = -1, rotation = -1;
    VARIANT_BOOL shadow = VARIANT_TRUE, wrap = VARIANT_TRUE;
    label->get_ShadowDepth(&depth);
    label->get_TextAlign(&align);
    label->get_TextRotation(&rotation);
    label->get_UseShadow(&shadow);
    label->get_WordWrap(&wrap);
    EXPECT_EQ(std::tuple(depth, align, rotation, shadow, wrap), std::tuple(2, 0, 0, VARIANT_FALSE, VARIANT_FALSE));
    DWORD colours[3] = {};
    label->get_TextColor(&colours[0]);
    label->get_ShadowTextColor(&colours[1]);
    label->get_DisabledTextColor(&colours[2]);
    EXPECT_THAT(colours, ::testing::ElementsAre(0x000000, 0xFFFFFF, 0x808080));

    CAUUID pages{};
    ASSERT_EQ(static_cast<ISpecifyPropertyPages*>(label)->GetPages(&pages), S_OK);
    // Stops the test here if the count is wrong, because the next lines index the array.
    ASSERT_EQ(pages.cElems, 2u);
    EXPECT_EQ(pages.pElems[0], RIMBOLTLib::CLSID_BrelStaticPropPage);
    EXPECT_EQ(pages.pElems[1], CLSID_StockFontPage);
    // The control allocates the array of pages and the caller must free it.
    CoTaskMemFree(pages.pElems);

    // AboutBox is declared for containers but is no member of the dispatch table.
    DISPPARAMS none{};
    EXPECT_EQ(label->Invoke(-552, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

// A turned surface holds the upright drawing of the turned size; each of its
// pixels but the last row and column lands where the rotation says, key
// pixels leave the target as it was.
TEST_F(LabelTest, TurnedLabelsMoveEachSurfacePixelAndShowWhatIsBehind) {
    // The target is 20 by 60, so the upright surface is drawn with the sides swapped, at 60 by 20.
    const QSize size(20, 60);
    LabelLook surface_look = Look();
    const QImage surface = Drawn(surface_look, size.transposed(), 0xFF00FF);
    struct Case {
        // Holds a rotation and the function that maps a surface pixel to its place on the target,
        // given the surface's width and height.
        SHORT rotation;
        QPoint (*to)(int x, int y, int w, int h);
    };
    // With w = 60 and h = 20, rotation 1 sends the surface's top left pixel (0, 0) to (0, 59), the
    // bottom left of the target, and rotation 2 sends it to (19, 0), the top right.
    for (const Case& turn : {Case{1, [](int x, int y, int w, int) { return QPoint(y, w - 1 - x); }},
                             Case{2, [](int x, int y, int, int h) { return QPoint(h - 1 - y, x); }}}) {
        QImage expected(size, QImage::Format_RGB32);
        expected.fill(kBehind);
        int glyph_pixels = 0;
        for (int y = 0; y + 1 < surface.height(); ++y) {
            for (int x = 0; x + 1 < surface.width(); ++x) {
                if (surface.pixel(x, y) == kKey) continue;
                expected.setPixel(turn.to(x, y, surface.width(), surface.height()), surface.pixel(x, y));
                ++glyph_pixels;
            }
        }
        // Guards against an empty drawing, which would match an empty expectation.
        EXPECT_GT(glyph_pixels, 20);
        EXPECT_EQ(Drawn(Look(turn.rotation), size), expected) << turn.rotation;
    }
    // Left-aligned "90 up" text starts at the bottom edge; anything else draws
    // upright.
    const QImage up = Drawn(Look(1), size);
    int lowest_row = -1;
    // Rows are visited from top to bottom, so the last one stored is the lowest with a painted
    // pixel. It must be at least 56 of the rows 0 to 59.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (up.pixel(x, y) != kBehind) lowest_row = y;
    EXPECT_GE(lowest_row, size.height() - 4);
    EXPECT_EQ(Drawn(Look(3), size), Drawn(Look(0), size));
}

TEST_F(LabelTest, ShadowCopiesStepFromTheTextAndADisabledLabelShowsOneCopy) {
    const QSize size(80, 30);
    struct Case {
        const char* what;
        SHORT position;
        SHORT depth;
        bool enabled;
        // The offset from one shadow copy to the next; a null point stands for no shadow at all.
        QPoint step;  // per shadow copy; none when zero
        DWORD colour;
    };
    // The rows cover both directions, a depth that makes no copies, and a disabled label, which
    // ignores its depth of 3 and shows one copy in the disabled colour.
    for (const Case& c :
         {Case{"bottom right", 0, 3, true, {1, 1}, 0xFF0000}, Case{"top left", 7, 2, true, {-1, -1}, 0xFF0000},
          Case{"depth 0", 0, 0, true, {}, 0xFF0000}, Case{"disabled", 0, 3, false, {}, 0x00FF00}}) {
        LabelLook look = Look();
        look.caption.use_shadow = true;
        look.caption.shadow_position = c.position;
        look.caption.shadow_depth = c.depth;
        look.enabled = c.enabled;
        const std::vector<QPoint> glyphs = Glyphs(look, size);
        ASSERT_FALSE(glyphs.empty());
        QImage expected(size, QImage::Format_RGB32);
        expected.fill(qRgb(255, 255, 255));
        if (!c.step.isNull()) {
            // With depth 3 and step (1, 1), copies lie at 1, 2 and 3 pixels down and right. Those
            // falling outside the image are skipped, as they cannot be set.
            for (int k = 1; k <= c.depth; ++k)
                for (QPoint p : glyphs)
                    if (expected.rect().contains(p + k * c.step)) expected.setPixel(p + k * c.step, Rgb(0x0000FF));
        }
        // The text is set after the shadows because it covers them where they overlap.
        for (QPoint p : glyphs) expected.setPixel(p, Rgb(c.colour));
        EXPECT_EQ(Drawn(look, size), expected) << c.what;
    }
}

TEST_F(LabelTest, UserModeDisablesTheDrawingAndDesignModeDoesNot) {
    CBrelStatic* label = Label();
    label->put_UseShadow(VARIANT_TRUE);
    // The label takes the focus first, so that the loss of focus on disabling can be seen.
    label->Window()->setFocus();
    QApplication::processEvents();
    VARIANT_BOOL was_disabled = VARIANT_TRUE;
    ASSERT_EQ(label->EnableWindow(0, &was_disabled), S_OK);
    EXPECT_EQ(was_disabled, VARIANT_FALSE);
    EXPECT_FALSE(label->Window()->hasFocus());
    // The result tells the state before the call, so only this second call reports the label as
    // disabled.
    label->EnableWindow(0, &was_disabled);
    EXPECT_EQ(was_disabled, VARIANT_TRUE);

    // Collects the distinct colours of a drawing. As kBehind is not among the expected ones, the
    // label must have painted its whole area.
    auto colours = [&] {
        QImage target(label->Window()->size(), QImage::Format_RGB32);
        target.fill(kBehind);
        label->DrawInto(target, 0xFFFFFF);
        std::set<QRgb> seen;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) seen.insert(target.pixel(x, y));
        return seen;
    };
    EXPECT_EQ(colours(), (std::set<QRgb>{qRgb(255, 255, 255), Rgb(0x808080)}));
    // In design mode the label draws in its normal text colour even though its window is still
    // disabled.
    label->SetAmbientUserMode(false);
    EXPECT_EQ(colours(), (std::set<QRgb>{qRgb(255, 255, 255), Rgb(0x000000)}));  // a white shadow on white
    // was_disabled is still true from the earlier call, so the false below was written by this
    // one, and the window stays disabled.
    label->EnableWindow(1, &was_disabled);
    EXPECT_EQ(was_disabled, VARIANT_FALSE);  // design mode: nothing done
    EXPECT_FALSE(label->Window()->isEnabled());
}

// The stock Font is a font object: changing it changes the control's font,
// which persists; another control's font object can be given; a font object
// that outlives its control answers that it is disconnected.
TEST_F(LabelTest, TheStockFontIsAFontObjectLinkedToItsControl) {
    CBrelStatic* label = Label();
    CComVariant value;
    DISPPARAMS none{};
    // Fetches the font as a container would, by DISPID through Invoke, instead of calling
    // get_Font.
    ASSERT_EQ(label->Invoke(quor::controls::DISPID_FONT, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                            nullptr),
              S_OK);
    ASSERT_EQ(value.vt, VT_DISPATCH);
    CComQIPtr<quor::controls::IControlFont> font(value.pdispVal);
    ASSERT_TRUE(font);
    CComBSTR name;
    CY size{};
    font->get_Name(&name);
    font->get_Size(&size);
    EXPECT_EQ(std::u16string(name.m_str), u"DejaVu Sans");
    // CY is a fixed-point number scaled by 10,000, so 80000 means 8 points and the 120000 used
    // below means 12.
    EXPECT_EQ(size.int64, 80000);

    // Clears the flag, so that the dirty state checked below can come only from the change made
    // through the font object.
    label->SetModifiedFlag(false);
    ASSERT_EQ(font->put_Bold(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(label->Font().bold());
    EXPECT_EQ(static_cast<IPersistStreamInit*>(label)->IsDirty(), S_OK);
    CBrelStatic* copy = Label();
    ASSERT_EQ(Load(copy, Saved(label)), S_OK);
    EXPECT_TRUE(copy->Font().bold());
    // A size of zero is refused.
    EXPECT_EQ(font->put_Size(CY{.int64 = 0}), E_INVALIDARG);

    CBrelStatic* other = Label();
    CComPtr<IDispatch> other_font;
    other->get_Font(&other_font);
    CComQIPtr<quor::controls::IControlFont>(other_font)->put_Size(CY{.int64 = 120000});
    ASSERT_EQ(label->putref_Font(other_font), S_OK);
    EXPECT_EQ(label->Font().pointSize(), 12);
    // The bold set earlier is gone, so the given font replaced the whole font and not just its
    // size.
    EXPECT_FALSE(label->Font().bold());

    // Clearing the list releases the controls, while font still holds its own reference to the
    // font object.
    labels_.clear();  // the controls go; their font objects stay
    EXPECT_EQ(font->get_Name(&name), RPC_E_DISCONNECTED);
    EXPECT_EQ(font->put_Bold(VARIANT_FALSE), RPC_E_DISCONNECTED);
}

class LabelPersistence : public quor::controls::testing::ButtonTest {
protected:
    // Gives each property set here a value other than its default, so that one lost in saving or
    // loading is noticed. The caption includes a character outside ASCII.
    CBrelStatic* Changed() {
        CBrelStatic* label = Label();
        label->put_TextAlign(2);
        label->put_WordWrap(VARIANT_TRUE);
        label->put_TextColor(0x0000FF);
        label->put_ShadowTextColor(0x111111);
        label->put_DisabledTextColor(0x222222);
        label->put_UseShadow(VARIANT_TRUE);
        label->put_ShadowPosition(1);
        label->put_ShadowDepth(5);
        label->put_TextRotation(2);
        label->put_Caption(CComBSTR(u"Volts ä"));
        return label;
    }
    // Reads the properties that version 1.0 data does not hold, in a fixed order: index 4 is the
    // shadow depth. The flag is turned into 0 or 1, because VARIANT_TRUE is -1.
    static std::vector<DWORD> Newer(CBrelStatic* label) {
        DWORD disabled = 0, shadow = 0;
        VARIANT_BOOL use = 0;
        SHORT position = 0, depth = 0, rotation = 0;
        label->get_DisabledTextColor(&disabled);
        label->get_ShadowTextColor(&shadow);
        label->get_UseShadow(&use);
        label->get_ShadowPosition(&position);
        label->get_ShadowDepth(&depth);
        label->get_TextRotation(&rotation);
        return {disabled, shadow, DWORD(use != 0), DWORD(position), DWORD(depth), DWORD(rotation)};
    }
};

TEST_F(LabelPersistence, EveryPropertyRoundTripsThroughStreamAndBag) {
    CBrelStatic* changed = Changed();
    const std::vector<BYTE> data = Saved(changed);
    // The stream begins with the version as a little-endian number: bytes 2, 0, 1, 0 are
    // 0x00010002, major 1 and minor 2.
    EXPECT_THAT(std::vector<BYTE>(data.begin(), data.begin() + 4), ::testing::ElementsAre(2, 0, 1, 0));
    CBrelStatic* from_stream = Label();
    ASSERT_EQ(Load(from_stream, data), S_OK);
    // Comparing saved bytes covers every stored property at once, including those without a getter
    // call here.
    EXPECT_EQ(Saved(from_stream), data);
    CBrelStatic* from_bag = Label();
    ASSERT_EQ(LoadBag(from_bag, SavedBag(changed)), S_OK);
    EXPECT_EQ(Saved(from_bag), data);
    EXPECT_EQ(Newer(from_bag), (std::vector<DWORD>{0x222222, 0x111111, 1, 1, 5, 2}));
}

// Stream layout after TextColor: disabled and shadow colours (5 bytes each),
// position, depth, rotation (3 each), UseShadow (5).
TEST_F(LabelPersistence, OlderVersionsLoadTheirPropertiesAndDefaultTheNewer) {
    const std::vector<BYTE> data = Saved(Changed());
    // The newer properties take 5 + 5 + 3 + 3 + 3 + 5 = 24 bytes at the end of the stream.
    const std::size_t newer_at = data.size() - 24;
    // Version 1.0 data ends before them; its minor version, in the first byte, is set to 0.
    std::vector<BYTE> v10(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(newer_at));
    v10[0] = 0;
    // Version 1.1 keeps both colours and the position, 5 + 5 + 3 = 13 bytes, and leaves out depth
    // and rotation. The last 5 bytes, UseShadow, are then appended.
    std::vector<BYTE> v11(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(newer_at + 13));
    v11.insert(v11.end(), data.end() - 5, data.end());
    v11[0] = 1;
    CBrelStatic* label = Changed();
    ASSERT_EQ(Load(label, v10), S_OK);
    // Older data gives a shadow depth of 1, not the 2 of a new label. The label was changed before
    // the load, so these defaults must have been written by it.
    EXPECT_EQ(Newer(label), (std::vector<DWORD>{0x808080, 0xFFFFFF, 0, 0, 1, 0}));
    // Saving writes the current version whatever version was loaded.
    EXPECT_EQ(Saved(label)[0], 2);
    label = Changed();
    ASSERT_EQ(Load(label, v11), S_OK);
    EXPECT_EQ(Newer(label), (std::vector<DWORD>{0x222222, 0x111111, 1, 1, 1, 0}));

    // In a bag too the version decides: 1.1 ignores a stored depth.
    auto bag = SavedBag(Changed());
    // The high word is the major version and the low word the minor, so this marks the bag as 1.1.
    bag->Set(u"_Version", CComVariant(LONG{0x00010001}));
    label = Label();
    ASSERT_EQ(LoadBag(label, bag), S_OK);
    EXPECT_EQ(Newer(label), (std::vector<DWORD>{0x222222, 0x111111, 1, 1, 1, 0}));
}

TEST_F(LabelPersistence, DamagedBagsFailAndLeaveTheResetState) {
    // A new label's save stands for the reset state that a failed load must leave behind.
    const std::vector<BYTE> fresh = Saved(Label());
    struct Damage {
        const char* what;
        const char16_t* name;
        CComVariant value;
        HRESULT expected;
    };
    for (const Damage& damage :
         {Damage{"text for a number", u"TextAlign", CComVariant(u"left"), DISP_E_TYPEMISMATCH},
          Damage{"unknown version", u"_Version", CComVariant(LONG{0x00020002}), quor::controls::kUnknownVersion}}) {
        auto bag = SavedBag(Changed());
        bag->Set(damage.name, damage.value);
        // Starts from a changed label, so one that kept its old values after the failure would
        // differ from the fresh save.
        CBrelStatic* label = Changed();
        EXPECT_EQ(LoadBag(label, bag), damage.expected) << damage.what;
        EXPECT_EQ(Saved(label), fresh) << damage.what;
    }
    // A missing name takes its default.
    auto bag = SavedBag(Changed());
    bag->Erase(u"ShadowDepth");
    CBrelStatic* label = Label();
    ASSERT_EQ(LoadBag(label, bag), S_OK);
    // With the current version in the bag, a depth that is not there becomes 2, unlike the 1 given
    // to older versions.
    EXPECT_EQ(Newer(label)[4], 2u);
}

// Bounded random damage to both forms never crashes a loader.
TEST_F(LabelPersistence, RandomDataIsHarmless) {
    CBrelStatic* label = Changed();
    const std::vector<BYTE> good = Saved(label);
    const auto good_bag = SavedBag(label);
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 random(105);
    // Replacement values of other types, and numbers at or past the edge of a property's range.
    const CComVariant values[] = {CComVariant(u"x"), CComVariant(SHORT{-1}), CComVariant(LONG{0x7FFFFFFF}),
                                  CComVariant(true), CComVariant(2.5)};
    for (int round = 0; round < 2000; ++round) {
        std::vector<BYTE> data = good;
        // The length runs from 0 to 7 bytes more than the good data, so the stream is cut short or
        // padded with zeros.
        data.resize(random() % (good.size() + 8));
        // Overwrites up to three bytes; an empty stream is skipped, since the index is taken
        // modulo its size.
        for (int flips = static_cast<int>(random() % 4); flips > 0 && !data.empty(); --flips) {
            data[random() % data.size()] = static_cast<BYTE>(random());
        }
        // The result is ignored, because damaged data may load or fail. The same label serves all
        // rounds, so each load starts from what the last one left.
        Load(label, data);
        CComPtr<PropertyBag> bag;
        PropertyBag::CreateInstance(&bag.p);
        for (const auto& [name, value] : good_bag->Values()) {
            // About a quarter of the names are dropped, and about a third of the rest get a value
            // from the list above.
            if (random() % 4 == 0) continue;
            bag->Set(name, random() % 3 == 0 ? values[random() % std::size(values)] : value);
        }
        LoadBag(label, bag);
    }
    // Getting this far is the whole check.
    SUCCEED();
}

}  // namespace
