/*
 * Checks the switcher's glass background and its page dots, partly through the functions that
 * choose a form or colour and partly by painting into transparent images and reading pixels back.
 * The background picks one form from its own flags and from whether system glass is available, and
 * paints accordingly. The dots take their highlight from a stored colour, or from the theme when
 * none can be used.
 */
#include "switcher-views/SwitcherGlassBackground.h"
#include "switcher-views/SwitcherPageDotsView.h"
#include "switcher-views/SwitcherTheme.h"

#include "support/SimEnvironment.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace velmor {
namespace {

using Form = SwitcherGlassBackground::Form;

TEST(SwitcherGlassBackgroundTest, TheFirstMatchingFormIsDrawn)
{
    struct Case {
        const char* what;
        bool hud, high, glass;
        bool systemGlass;
        Form form;
    };
    // Order of precedence: the HUD flag, then high transparency, then glass, which needs both its
    // own flag and system glass. Whatever is left is clear.
    const Case cases[] = {
        {"the HUD outline wins over everything", true, true, true, true, Form::hudOutline},
        {"the HUD outline without glass", true, false, false, false, Form::hudOutline},
        {"high transparency with system glass", false, true, true, true, Form::fillStack},
        {"high transparency with glass off", false, true, false, false, Form::fillStack},
        {"system glass with glass on", false, false, true, true, Form::systemGlass},
        {"glass off with system glass", false, false, false, true, Form::clear},
        {"no system glass", false, false, true, false, Form::clear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwitcherGlassBackground g = SwitcherGlassBackground::grid(c.glass, c.high);
        // Set by hand because grid() takes only the glass and high transparency flags.
        g.useHUDGlass = c.hud;
        EXPECT_EQ(g.form(c.systemGlass), c.form);
    }
}

TEST(SwitcherGlassBackgroundTest, TheGridsFillStackAndAClearBackground)
{
    test::ensureQtApplication();
    const auto draw = [](const SwitcherGlassBackground& g, bool systemGlass) {
        QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        g.paint(painter, QSizeF(200, 100), systemGlass, true);
        // The painter has to finish before the image is handed out, since it must not be active on
        // an image that is being returned and read.
        painter.end();
        return canvas;
    };
    const SwitcherGlassBackground grid = SwitcherGlassBackground::grid(true, true);
    EXPECT_EQ(grid.cornerRadius, 22);
    const QImage stack = draw(grid, true);
    // White 0.2, blue 0.01 and black 0.03 over each other in the middle.
    const QColor middle = stack.pixelColor(100, 50);
    // Each layer lets through one minus its alpha: 1 - 0.8 * 0.99 * 0.97 is about 0.232.
    const double alpha = 1 - (1 - 0.2) * (1 - 0.01) * (1 - 0.03);
    EXPECT_NEAR(middle.alphaF(), alpha, 0.01);
    // pixelColor divides the alpha back out, so the mostly white stack reads as a bright red
    // channel despite its low opacity.
    EXPECT_GT(middle.red(), 200);
    // The inner outline: white at 0.4 on the edge's inner point.
    EXPECT_GT(stack.pixelColor(100, 0).alphaF(), middle.alphaF() + 0.2);
    // A corner outside the rounded shape stays clear.
    EXPECT_EQ(stack.pixelColor(0, 0).alpha(), 0);

    // Glass is on but system glass is missing, which selects the clear form, so nothing at all may
    // be painted.
    const QImage clear = draw(SwitcherGlassBackground::grid(true, false), false);
    for (int y = 0; y < clear.height(); y += 7)
        for (int x = 0; x < clear.width(); x += 7) ASSERT_EQ(qAlpha(clear.pixel(x, y)), 0);

    // The HUD outline: nothing inside, a 2-point line at the edge.
    const QImage hud = draw(SwitcherGlassBackground::splitPopup(), true);
    EXPECT_EQ(hud.pixelColor(100, 50).alpha(), 0);
    // Row 1 lies within the 2-point line and row 3 is already past it.
    EXPECT_GT(hud.pixelColor(100, 1).alpha(), 0);
    EXPECT_EQ(hud.pixelColor(100, 3).alpha(), 0);
}

TEST(SwitcherPageDotsViewTest, CurrentDotColourFromTheStoredSelectionColourElseTheTheme)
{
    using screens::Appearance;
    struct Case {
        const char* what;
        Appearance scheme;
        std::optional<QString> stored;
        QColor expected;
    };
    // A stored colour keeps its hue but takes on the theme stroke's alpha, 0.85 in dark and 0.90
    // in light. With eight digits the last pair is the colour's own alpha: 80 is 128, so 0.85 *
    // 128 / 255 gives about 0.43. The leading # is optional, and text that does not parse counts
    // as nothing stored.
    const Case cases[] = {
        {"none, dark", Appearance::dark, std::nullopt, SwitcherTheme::dark().selectedStroke},
        {"unparsable, light", Appearance::light, QStringLiteral("#12"), SwitcherTheme::light().selectedStroke},
        {"six digits, dark", Appearance::dark, QStringLiteral("#FF0000"), QColor::fromRgbF(1, 0, 0, 0.85f)},
        {"six digits, light", Appearance::light, QStringLiteral("00FF00"), QColor::fromRgbF(0, 1, 0, 0.90f)},
        {"its own alpha multiplied", Appearance::dark, QStringLiteral("#0000FF80"), QColor::fromRgbF(0, 0, 1, 0.85f * 128 / 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QColor got = SwitcherPageDotsView::currentDotColor(c.scheme, c.stored);
        EXPECT_NEAR(got.redF(), c.expected.redF(), 0.005);
        EXPECT_NEAR(got.greenF(), c.expected.greenF(), 0.005);
        EXPECT_NEAR(got.blueF(), c.expected.blueF(), 0.005);
        EXPECT_NEAR(got.alphaF(), c.expected.alphaF(), 0.005);
    }
    // Pins the theme alpha that the dark cases above write out as a number.
    EXPECT_NEAR(SwitcherTheme::dark().selectedStroke.alphaF(), 0.85, 0.001);
}

// Turns a painted row of dots into booleans, so the tests can compare which dot is highlighted
// without dealing in pixels.
class SwitcherPageDotsPaintTest : public test::SimTest {
protected:
    void SetUp() override { test::ensureQtApplication(); }

    // The dots drawn: for each, whether it has the current colour.
    static std::vector<bool> dots(const SwitcherPageDotsView& view)
    {
        // One point of margin on each side of the row, with room for at least a single 9-point
        // dot.
        const double width = std::max(view.rowWidth(), 9.0) + 2;
        QImage canvas(static_cast<int>(width), 11, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        view.paint(painter, QSizeF(width, 11));
        painter.end();
        std::vector<bool> out;
        for (int i = 0; i < view.dotCount(); ++i) {
            // Dots repeat every 16 points after the 1-point margin, and 4 more reach a dot's
            // middle pixel: dot 2 is read at x = 37.
            const QColor centre = canvas.pixelColor(1 + i * 16 + 4, 5);
            // Recognizes the theme's blue highlight only, so this helper does not work once
            // another selection colour is stored.
            out.push_back(centre.blue() > 200 && centre.red() < 150);
        }
        return out;
    }
};

TEST_F(SwitcherPageDotsPaintTest, OneDotPerPageAtLeastOneAndTheCurrentOneHighlighted)
{
    EXPECT_EQ(dots({5, 2, screens::Appearance::dark}), (std::vector<bool>{false, false, true, false, false}));
    // Zero pages still draw one dot, and it is the current one.
    EXPECT_EQ(dots({0, 0, screens::Appearance::dark}), std::vector<bool>{true});
    EXPECT_EQ(dots({1, 0, screens::Appearance::light}), std::vector<bool>{true});
    // A page index outside the row is not clamped: the dots are drawn, but none is highlighted.
    EXPECT_EQ(dots({3, -1, screens::Appearance::dark}), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(dots({3, 3, screens::Appearance::dark}), (std::vector<bool>{false, false, false}));
    // Four steps of 16 plus the last dot's 9 make 73; the static width adds the two margin points.
    EXPECT_EQ((SwitcherPageDotsView{5, 0, screens::Appearance::dark}.rowWidth()), 73);
    EXPECT_EQ(SwitcherPageDotsView::width(5), 75);

    defaults::set(QStringLiteral("switcher.selectionColor"), platform::Value(QStringLiteral("#FF0000")));
    // Without an argument the colour comes from the stored default, here opaque red, and still
    // gets the dark theme's 0.85 alpha.
    const SwitcherPageDotsView red{2, 0, screens::Appearance::dark};
    EXPECT_NEAR(red.currentDotColor().alphaF(), 0.85, 0.005);
    EXPECT_EQ(red.currentDotColor().red(), 255);
}

} // namespace
} // namespace velmor
