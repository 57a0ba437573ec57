/*
 * Checks a title that slides back and forth when its text is too long for its box, and the colour
 * presets of the switcher theme. The offset follows from the uptime and a State of text width and
 * start time, so the timing tests pass plain numbers and never wait. One cycle is a hold of 0.9 s,
 * the slide out, another hold of 0.9 s and the slide back. The tests that measure or paint text
 * work with real fonts and set up the Qt application first.
 */
#include "switcher-views/SwitcherMarqueeTitle.h"
#include "switcher-views/SwitcherTheme.h"

#include "support/SimEnvironment.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Height 24 and font size 18 are the same for each title made here; at that size a title moves
// once it overflows by more than 9.
SwitcherMarqueeTitle title(double width, double speed, bool scrolling = true)
{
    return {QStringLiteral("A long window title"), Qt::white, width, 24, scrolling, 18, speed};
}

TEST(SwitcherMarqueeTitleTest, OffsetFollowsTheUptimeThroughTheCycle)
{
    const SwitcherMarqueeTitle t = title(100, 40);
    const SwitcherMarqueeTitle::State state{180, 1000}; // overflow 80: travel 2 s, period 5.8 s
    struct Case {
        double at;
        double offset;
    };
    // The title holds until 0.9, slides until 2.9, holds until 3.8 and is back at 5.8, so 7.7
    // repeats 1.9. Uptimes before the start answer 0: merely wrapped into the cycle, −0.5 and −3.0
    // would land at 5.3 and 2.8, both in mid-slide.
    const Case cases[] = {
        {0, 0},     {0.5, 0},    {0.9, 0},  {1.9, 40}, {2.9, 80}, {3.3, 80},   {3.79, 80},
        {4.8, 40},  {5.8, 0},    {6.7, 0},  {7.7, 40}, {-0.5, 0}, {-3.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_NEAR(t.offset(1000 + c.at, state), c.offset, 1e-9);
    }
    EXPECT_DOUBLE_EQ(t.travel(180), 2);
}

TEST(SwitcherMarqueeTitleTest, WithoutASpeedTheSlideTakesAFixedTime)
{
    // Without a positive speed each slide takes 2.4 s whether it covers 30 or 300, and a cycle
    // lasts 2 × (0.9 + 2.4) = 6.6 s.
    for (double speed : {0.0, -10.0}) {
        for (double textWidth : {130.0, 400.0}) {
            const SwitcherMarqueeTitle t = title(100, speed);
            const SwitcherMarqueeTitle::State state{textWidth, 0};
            const double overflow = textWidth - 100;
            EXPECT_DOUBLE_EQ(t.travel(textWidth), 2.4);
            EXPECT_NEAR(t.offset(0.9 + 1.2, state), overflow / 2, 1e-9);
            EXPECT_NEAR(t.offset(3.3, state), overflow, 1e-9);
            // The end hold lasts from 3.3 to 4.2 s, so 5.4 s is halfway through the slide back.
            EXPECT_NEAR(t.offset(3.3 + 0.9 + 1.2, state), overflow / 2, 1e-9);
            EXPECT_NEAR(t.offset(6.6, state), 0, 1e-9); // a new cycle
        }
    }
}

TEST(SwitcherMarqueeTitleTest, MovesOnlyWhenScrollingAndTooLongByMoreThanHalfTheFontSize)
{
    struct Case {
        const char* what;
        double textWidth;
        bool scrolling;
        double boxWidth;
        bool moves;
    };
    // The limit is strict: an overflow of exactly 9, half of font size 18, stays still.
    const Case cases[] = {
        {"10 too wide at font 18", 110, true, 100, true},
        {"9 too wide", 109, true, 100, false},
        {"8 too wide", 108, true, 100, false},
        {"not measured yet", 0, true, 100, false},
        {"not scrolling", 500, false, 100, false},
        {"a box of width 0", 0, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SwitcherMarqueeTitle t = title(c.boxWidth, 40, c.scrolling);
        EXPECT_EQ(t.moves(c.textWidth), c.moves);
        // A title that doesn't move must report no offset either. The 500-wide one would otherwise
        // be 2 s into a 10 s slide at this uptime.
        if (!c.moves) {
            EXPECT_EQ(t.offset(2.9, {c.textWidth, 0}), 0);
        }
    }
}

TEST(SwitcherMarqueeTitleTest, AKeptWidthAnswersOnlyForItsOwnTextAndFont)
{
    test::ensureQtApplication();
    const auto measured = [](const QString& text, double fontSize) {
        // Each call builds a new title, so only a width kept outside the object can carry over
        // from an earlier call.
        SwitcherMarqueeTitle t = title(100, 40);
        t.text = text;
        t.fontSize = fontSize;
        return std::pair{t.measuredWidth(), QFontMetricsF(t.font()).horizontalAdvance(text)};
    };
    const QString text = QStringLiteral("A long window title");
    // The order matters: sizes 18, 24 and 18 again for one text show that neither size gets the
    // other's width. The last two rows then change only the text.
    const struct {
        QString text;
        double fontSize;
    } cases[] = {{text, 18}, {text, 24}, {text, 18}, {text + QStringLiteral(" 2"), 18}, {QString(), 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE((c.text + QStringLiteral(" @ ") + QString::number(c.fontSize)).toStdString());
        const auto [kept, direct] = measured(c.text, c.fontSize);
        EXPECT_DOUBLE_EQ(kept, direct);
    }
    // Both sides of the comparison above use font(), so they would agree even if it ignored
    // fontSize; this line would not pass then.
    EXPECT_GT(measured(text, 24).first, measured(text, 18).first);
}

// Paints a title into a picture and answers the columns that hold ink.
std::pair<int, int> inkColumns(const SwitcherMarqueeTitle& t, const SwitcherMarqueeTitle::State& state, double uptime)
{
    // Leaves 20 clear columns on either side of the box, where ink that escapes it shows up.
    QImage picture(static_cast<int>(t.width) + 40, static_cast<int>(t.height), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the scan below takes any alpha above 0 for ink.
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        t.paint(painter, QRectF(20, 0, t.width, t.height), state, uptime);
    }
    // Both stay −1 when nothing was drawn, which fails the caller's check that first is at least
    // 20.
    int first = -1, last = -1;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (qAlpha(picture.pixel(x, y)) > 0) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(SwitcherMarqueeTitleTest, AStillTitleIsCentredAndCutAMovingOneSlidesInsideItsBox)
{
    test::ensureQtApplication();
    SwitcherMarqueeTitle t = title(120, 40);
    t.text = QStringLiteral("Quarterly report final version two.txt");
    const double natural = t.measuredWidth();
    // Makes sure the text overflows the 120-wide box by more than 80 with whatever font is in use,
    // so it has to be cut or slide.
    ASSERT_GT(natural, 200);

    // Static: the middle is cut, the ink stays inside the box.
    t.scrolling = false;
    auto [first, last] = inkColumns(t, {natural, 0}, 0);
    EXPECT_GE(first, 20);
    EXPECT_LE(last, 20 + 120);

    // Moving: at the end hold the text's end meets the box's right edge; nothing leaves the box.
    t.scrolling = true;
    const SwitcherMarqueeTitle::State state{natural, 0};
    // This is 0.1 s into the end hold, when the text is fully shifted.
    std::tie(first, last) = inkColumns(t, state, 0.9 + t.travel(natural) + 0.1);
    EXPECT_GE(first, 20);
    // Four columns of slack, since a glyph's ink may end before its advance width does.
    EXPECT_GE(last, 20 + 120 - 4);
    EXPECT_LE(last, 20 + 120);
}

TEST(SwitcherThemeTest, PresetsByColourScheme)
{
    const SwitcherTheme& dark = SwitcherTheme::forScheme(screens::Appearance::dark);
    const SwitcherTheme& light = SwitcherTheme::forScheme(screens::Appearance::light);
    // Compares addresses: forScheme must hand out the shared presets, not copies.
    EXPECT_EQ(&dark, &SwitcherTheme::dark());
    EXPECT_EQ(&light, &SwitcherTheme::light());
    EXPECT_EQ(dark.material, screens::VisualEffectMaterial::hudWindow);
    EXPECT_EQ(light.material, screens::VisualEffectMaterial::hudWindow);
    const auto rgba = [](const QColor& c) {
        return std::array<double, 4>{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    };
    struct Case {
        const char* field;
        QColor darkColor, lightColor;
        std::array<double, 4> darkValue, lightValue;
    };
    const Case cases[] = {
        {"card", dark.card, light.card, {1, 1, 1, 0.06}, {1, 1, 1, 0.18}},
        {"cardBorder", dark.cardBorder, light.cardBorder, {1, 1, 1, 0.10}, {1, 1, 1, 0.42}},
        {"text", dark.text, light.text, {0.96, 0.97, 0.98, 1}, {0.12, 0.12, 0.15, 1}},
        {"secondaryText", dark.secondaryText, light.secondaryText, {1, 1, 1, 0.52}, {0, 0, 0, 0.42}},
        {"selectedFill", dark.selectedFill, light.selectedFill, {0.24, 0.52, 0.99, 0.22}, {0.18, 0.46, 0.98, 0.16}},
        {"selectedStroke", dark.selectedStroke, light.selectedStroke, {0.44, 0.67, 1.0, 0.85}, {0.16, 0.42, 0.96, 0.90}},
        {"selectionGlow", dark.selectionGlow, light.selectionGlow, {0.24, 0.52, 0.99, 0.35}, {0.26, 0.55, 0.98, 0.28}},
    };
    // QColor keeps 16 bits per RGB channel, so rounding stays far below 1e-4. An 8-bit channel
    // would fail: 0.06 would become 15 / 255 = 0.0588.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(rgba(c.darkColor)[static_cast<size_t>(i)], c.darkValue[static_cast<size_t>(i)], 1e-4);
            EXPECT_NEAR(rgba(c.lightColor)[static_cast<size_t>(i)], c.lightValue[static_cast<size_t>(i)], 1e-4);
        }
    }
}

} // namespace
} // namespace velmor
