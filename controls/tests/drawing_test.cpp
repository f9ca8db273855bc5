#include <gmock/gmock.h>

#include <QPainter>
#include <functional>

#include "controls/button_drawing.h"
#include "controls/button_type_table.h"
#include "controls/face_picture_cache.h"
#include "controls/tests/controls_fixture.h"
#include "platform/com/ccombstr.h"

namespace {

using namespace quor::controls::rimbolt;

constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kRed = qRgb(255, 0, 0);

// A caption drawn without smoothing, so that every pixel is the text's or not.
CaptionLook Look(const char16_t* text, bool shadow, SHORT position, SHORT depth) {
    QFont font("DejaVu Sans", 12);
    font.setStyleStrategy(QFont::NoAntialias);
    return {text, font, 0x000000, 0x808080, 0x0000FF, false, shadow, position, depth};
}

QImage Filled(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Every pixel of `image` against `expected(x, y)`; the first few mismatches.
::testing::AssertionResult Matches(const QImage& image, const std::function<QRgb(int, int)>& expected) {
    int wrong = 0;
    std::string where;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (expected(x, y) & 0xFFFFFF)) continue;
            if (++wrong <= 3) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ, at" << where;
}

// A face fills the control with its picture, stretched, and shows the
// background where the picture has the key colour.
TEST(ButtonDrawing, AFaceStretchesItsPictureAndShowsTheBackgroundThroughTheKey) {
    quor::controls::testing::OffscreenApplication();
    // Four quadrants, the lower right one of the key colour.
    QImage picture = Filled({101, 67}, qRgb(10, 20, 30));
    QPainter(&picture).fillRect(QRect(50, 0, 51, 33), qRgb(40, 50, 60));
    QPainter(&picture).fillRect(QRect(0, 33, 50, 34), qRgb(70, 80, 90));
    QPainter(&picture).fillRect(QRect(50, 33, 51, 34), kTransparencyKey);
    const QImage face = DrawFace(Filled({200, 100}, kWhite), picture, Look(u"", false, 0, 0), 0, {});
    ASSERT_EQ(face.size(), QSize(200, 100));
    // Away from the quadrants' edges, each lands on its quarter of the face.
    EXPECT_TRUE(Matches(face.copy(0, 0, 96, 46), [](int, int) { return qRgb(10, 20, 30); }));
    EXPECT_TRUE(Matches(face.copy(102, 0, 98, 46), [](int, int) { return qRgb(40, 50, 60); }));
    EXPECT_TRUE(Matches(face.copy(0, 52, 96, 48), [](int, int) { return qRgb(70, 80, 90); }));
    EXPECT_TRUE(Matches(face.copy(102, 52, 98, 48), [](int, int) { return kWhite; }));
}

// The shadow copies step from the text, one pixel a copy, under it.
TEST(ButtonDrawing, ShadowCopiesStepFromTheCaptionInTheShadowColour) {
    quor::controls::testing::OffscreenApplication();
    const QImage plain = DrawFace(Filled({200, 100}, kWhite), {}, Look(u"Wg", false, 0, 0), 0, {});
    auto text = [&](int x, int y) { return plain.rect().contains(x, y) && plain.pixel(x, y) == kBlack; };
    for (const auto& [position, depth, step] : {std::tuple{SHORT{0}, SHORT{2}, 1}, std::tuple{SHORT{1}, SHORT{3}, -1}}) {
        const QImage shadowed = DrawFace(Filled({200, 100}, kWhite), {}, Look(u"Wg", true, position, depth), 0, {});
        EXPECT_TRUE(Matches(shadowed, [&](int x, int y) {
            if (text(x, y)) return kBlack;
            for (int k = 1; k <= depth; ++k) {
                if (text(x - k * step, y - k * step)) return kRed;
            }
            return kWhite;
        })) << "position " << position;
    }
}

class BoxDrawing : public quor::controls::testing::ButtonTest {};

// A box kind shows its box at its own size, vertically centred, at the
// left for alignment 1 and the right for 0, with the caption 4 pixels off it.
TEST_F(BoxDrawing, TheBoxSitsAtItsEdgeAndTheCaptionBesideIt) {
    const QImage box = LoadBitmap(207);
    ASSERT_EQ(box.size(), QSize(22, 16));
    for (SHORT align : {SHORT{1}, SHORT{0}}) {
        CBrelBttn* check = Button(1, 0, 0, 160, 40);
        check->put_Caption(CComBSTR(u"Wg"));
        check->put_TextAlign(align);
        check->put_UseShadow(VARIANT_FALSE);
        const QImage drawn = check->DrawFaceNow(Filled({160, 40}, kWhite));
        const int box_left = align == 1 ? 0 : 160 - 22;
        EXPECT_TRUE(Matches(drawn.copy(box_left, 12, 22, 16), [&](int x, int y) { return box.pixel(x, y); }));
        int first = 160, last = -1;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 160; ++x) {
                if (QRect(box_left, 12, 22, 16).contains(x, y) || drawn.pixel(x, y) == kWhite) continue;
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
        if (align == 1) {
            EXPECT_GE(first, 26);
            EXPECT_LE(first, 28);
        } else {
            EXPECT_LE(last, 160 - 26 - 1);
            EXPECT_GE(last, 160 - 26 - 3);
        }
    }
}

// The pictures are made once for all push-buttons alive together, from the
// module's bitmaps: each at its size, on the pictures' background, with no
// key pixel.
TEST_F(BoxDrawing, PicturesAreSharedAndMadeOnceWhileAnyPushButtonLives) {
    const int before = FacePictureCache::Builds();
    Button(0);
    Button(13);
    EXPECT_EQ(FacePictureCache::Builds(), before + 1);
    EXPECT_EQ(FacePictureCache::Picture(13, kFlashA).size(), QSize(100, 36));
    EXPECT_TRUE(FacePictureCache::Picture(0, kFlashA).isNull());
    buttons_.clear();
    EXPECT_TRUE(FacePictureCache::Picture(13, kFlashA).isNull());
    Button(0);
    EXPECT_EQ(FacePictureCache::Builds(), before + 2);

    const struct {
        LONG first, last;
        QSize size;
    } kSizes[] = {{204, 206, {101, 67}}, {218, 218, {101, 67}}, {256, 256, {101, 67}}, {207, 208, {22, 16}},
                  {209, 212, {80, 28}},  {213, 214, {16, 16}},  {228, 229, {16, 16}},  {249, 250, {16, 16}},
                  {215, 217, {50, 70}},  {219, 220, {40, 40}},  {221, 224, {40, 30}},  {225, 226, {170, 40}},
                  {236, 237, {100, 36}}, {239, 239, {100, 36}}, {253, 255, {81, 50}}};
    for (const auto& range : kSizes) {
        for (LONG id = range.first; id <= range.last; ++id) {
            const QImage picture = LoadBitmap(id);
            EXPECT_EQ(picture.size(), range.size) << id;
            EXPECT_EQ(picture.pixel(0, 0), kPictureBackground) << id;
            EXPECT_TRUE(Matches(picture, [&](int x, int y) {
                return picture.pixel(x, y) == kTransparencyKey ? 0u : picture.pixel(x, y);
            })) << id;
        }
    }
}

}  // namespace
