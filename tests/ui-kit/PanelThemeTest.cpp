/*
 * Checks the theme names, their colour and opacity tables, and the gradient view that draws from
 * them. The plain tests call the static tables directly. The fixture tests put raw text in the
 * defaults store, choose an appearance, then read currentLook() or render the view and compare
 * pixels. A view that already exists must notice a changed store or appearance without being told.
 * The longest test holds paintGradient() to the exact pixels of an ordinary Qt gradient fill, with
 * both drawn through the same clip and repaint region.
 */
#include "ui-kit/PanelTheme.h"
#include "ui-kit/PanelThemeGradient.h"

#include "platform/defaults/Defaults.h"
#include "services/LocalizationObserver.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/KitRendering.h"
#include "ui-kit/ViewAppearance.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace velmor {
namespace {

using screens::Appearance;

TEST(PanelTheme, ParsesOnlyTheExactRawValues)
{
    // Parsing is exact: another letter case, a leading space, empty text or an unlisted word all
    // give nullopt rather than a nearby theme.
    const std::pair<const char*, std::optional<PanelTheme>> cases[] = {
        {"none", PanelTheme::none},   {"aurora", PanelTheme::aurora}, {"midnight", PanelTheme::midnight},
        {"sunset", PanelTheme::sunset}, {"Sunset", std::nullopt},     {"SUNSET", std::nullopt},
        {" sunset", std::nullopt},    {"", std::nullopt},             {"glass", std::nullopt},
    };
    for (const auto& [raw, theme] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(fromRaw<PanelTheme>(QString::fromUtf8(raw)), theme);
        // The way back is checked only where parsing gave a theme; dereferencing an empty optional
        // would be undefined.
        if (theme) {
            EXPECT_EQ(rawValue(*theme), QString::fromUtf8(raw));
        }
    }
}

TEST(PanelTheme, ColourAndOpacityTables)
{
    EXPECT_TRUE(PanelThemes::gradientColors(PanelTheme::none).empty());
    const std::vector<QColor> sunset = PanelThemes::gradientColors(PanelTheme::sunset);
    // Stops the test here on a wrong count, since the next lines index up to 2.
    ASSERT_EQ(sunset.size(), 3u);
    // QColor keeps each channel in 16 bits, so 0.99 comes back as the nearest step of 1/65535,
    // hence the tolerance.
    EXPECT_NEAR(sunset[0].redF(), 0.99, 1e-4);
    EXPECT_NEAR(sunset[1].blueF(), 0.58, 1e-4);
    EXPECT_NEAR(sunset[2].greenF(), 0.44, 1e-4);
    for (PanelTheme theme : {PanelTheme::aurora, PanelTheme::midnight, PanelTheme::sunset}) {
        // The table's colours are opaque. The theme's opacity is kept apart in gradientOpacity()
        // and joined to them when the stops are made.
        for (const QColor& c : PanelThemes::gradientColors(theme)) EXPECT_EQ(c.alphaF(), 1.0f);
    }
    EXPECT_NEAR(PanelThemes::gradientColors(PanelTheme::aurora)[1].greenF(), 0.84, 1e-4);
    EXPECT_NEAR(PanelThemes::gradientColors(PanelTheme::midnight)[2].blueF(), 0.30, 1e-4);

    struct Case {
        std::optional<PanelTheme> theme;
        double dark, light;
    };
    // A missing theme counts as none and gives 0. Midnight is the one theme that is stronger in
    // dark (0.42) than in light (0.18), so swapped columns would show.
    const Case cases[] = {{PanelTheme::none, 0, 0},         {PanelTheme::aurora, 0.22, 0.30}, {PanelTheme::midnight, 0.42, 0.18},
                          {PanelTheme::sunset, 0.26, 0.30}, {std::nullopt, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PanelThemes::gradientOpacity(c.theme, Appearance::dark), c.dark);
        EXPECT_EQ(PanelThemes::gradientOpacity(c.theme, Appearance::light), c.light);
    }
}

TEST(PanelThemeGradient, StopsSitAt0And052And1WithTheOpacityAndNoneHasNone)
{
    // Even full opacity gives none no stops, so the empty list comes from the theme and not from a
    // zero opacity.
    EXPECT_TRUE(PanelThemeGradient::gradientStops(PanelTheme::none, 0.5).isEmpty());
    EXPECT_TRUE(PanelThemeGradient::gradientStops(PanelTheme::none, 1).isEmpty());
    const QGradientStops stops = PanelThemeGradient::gradientStops(PanelTheme::aurora, 0.5);
    const std::vector<QColor> colors = PanelThemes::gradientColors(PanelTheme::aurora);
    ASSERT_EQ(stops.size(), 3);
    const double locations[] = {0, 0.52, 1.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(stops[i].first, locations[i]);
        // QColor::rgb() reports full alpha whatever the colour holds, so this compares the hue
        // alone and the next line checks the opacity.
        EXPECT_EQ(stops[i].second.rgb(), colors[size_t(i)].rgb());
        EXPECT_NEAR(stops[i].second.alphaF(), 0.5, 1e-4);
    }
}

class PanelThemeViewTest : public test::SimTest {
protected:
    // Writes the text as it is, without parsing it, so a test can also store names that are not
    // themes.
    void store(const QString& raw) { defaults::set(kPanelBackgroundKey, platform::Value(raw)); }
};

TEST_F(PanelThemeViewTest, LocalizedOptionsAreTheFourThemesInCaseOrderInTheCurrentLanguage)
{
    // The expected titles are translated text, so the translations go in before any title is read.
    test::installShippedTranslations();
    LocalizationObserver::setLanguage(AppLanguage::zhHans);
    const std::vector<std::pair<QString, QString>> source = PanelThemes::localizedOptions();
    const std::vector<std::pair<QString, QString>> expected = {{"none", "清透素璃"}, {"aurora", "极光蓝紫"},
                                                               {"midnight", "墨石曜黑"}, {"sunset", "晚霞余晖"}};
    EXPECT_EQ(source, expected);

    LocalizationObserver::setLanguage(AppLanguage::en);
    // Titles are looked up at the call: the list must be fetched again after a language switch,
    // and the strings fetched earlier stay Chinese.
    const std::vector<std::pair<QString, QString>> english = PanelThemes::localizedOptions();
    ASSERT_EQ(english.size(), 4u);
    EXPECT_EQ(english[0], std::make_pair(QStringLiteral("none"), QStringLiteral("Clear Glass")));
    EXPECT_EQ(english[3], std::make_pair(QStringLiteral("sunset"), QStringLiteral("Sunset Glow")));
}

TEST_F(PanelThemeViewTest, NothingStoredDrawsSunsetAtItsOpacityForTheAppearance)
{
    // Nothing is stored in this test, and a missing value means sunset. That differs from stored
    // text that fails to parse, which draws nothing.
    PanelThemeGradient gradient;
    const std::vector<QColor> sunset = PanelThemes::gradientColors(PanelTheme::sunset);
    for (const auto& [appearance, opacity] : {std::pair{Appearance::dark, 0.26}, std::pair{Appearance::light, 0.30}}) {
        SCOPED_TRACE(screens::rawValue(appearance).toStdString());
        setForcedAppearance(gradient, appearance);
        EXPECT_EQ(gradient.currentLook().theme, PanelTheme::sunset);
        EXPECT_EQ(gradient.currentLook().opacity, opacity);
        const QImage picture = test::renderView(gradient, QSize(200, 40));
        // On a 200 wide view the centre of pixel 0 lies 0.25 % along the gradient and that of
        // pixel 199 lies 99.75 % along, so they show nearly pure first and last colours.
        test::expectColor(picture.pixelColor(0, 20), withOpacity(sunset[0], opacity));
        test::expectColor(picture.pixelColor(199, 20), withOpacity(sunset[2], opacity));
    }
}

TEST_F(PanelThemeViewTest, NoneAnUnknownOrDifferentlyCasedTextDrawsNothing)
{
    PanelThemeGradient gradient;
    for (const char* raw : {"none", "", "Sunset", "AURORA", "glass"}) {
        SCOPED_TRACE(raw);
        store(QString::fromUtf8(raw));
        // Empty or unknown text must not fall back to the sunset default; it acts as none does.
        EXPECT_TRUE(gradient.currentLook().stops.isEmpty());
        const QImage picture = test::renderView(gradient, QSize(120, 30));
        for (QPoint p : {QPoint(0, 0), QPoint(60, 15), QPoint(119, 29)}) EXPECT_EQ(picture.pixelColor(p).alpha(), 0);
    }
}

TEST_F(PanelThemeViewTest, MidnightFollowsTheSystemTurningDarkWithNoOtherInput)
{
    store(QStringLiteral("midnight"));
    // The light start is set and settled before the view exists, so the first reading of 0.18 has
    // a known origin.
    sim.setAppearance(Appearance::light);
    env.settle();
    PanelThemeGradient gradient;
    EXPECT_EQ(gradient.currentLook().opacity, 0.18);
    sim.setAppearance(Appearance::dark);
    env.settle();
    // The same view is read again with no setter called on it, so only its own tracking of the
    // system appearance can turn 0.18 into 0.42.
    EXPECT_EQ(gradient.currentLook().opacity, 0.42);
    const QColor first = PanelThemes::gradientColors(PanelTheme::midnight)[0];
    test::expectColor(test::renderView(gradient, QSize(100, 10)).pixelColor(0, 5), withOpacity(first, 0.42));
}

TEST_F(PanelThemeViewTest, RightToLeftRunsFromTheRightEdge)
{
    store(QStringLiteral("aurora"));
    PanelThemeGradient gradient;
    gradient.setLayoutDirection(Qt::RightToLeft);
    const std::vector<QColor> aurora = PanelThemes::gradientColors(PanelTheme::aurora);
    // No appearance is set here, so the opacity is taken from the view and not written as a
    // number.
    const double opacity = gradient.currentLook().opacity;
    const QImage picture = test::renderView(gradient, QSize(200, 10));
    test::expectColor(picture.pixelColor(199, 5), withOpacity(aurora[0], opacity));
    test::expectColor(picture.pixelColor(0, 5), withOpacity(aurora[2], opacity));
}

// A picture of `canvas` filled with `base`, then drawn on by `draw` with the view's origin at `at`,
// through `clip`.
QImage onBase(QSize canvas, QPoint at, const QPainterPath& clip, const QColor& base, const std::function<void(QPainter&)>& draw,
             const QRegion& repainted = {})
{
    QImage picture(canvas, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The base gets a painter of its own, which ends with this scope. It covers the whole
        // canvas before the system clip is set, and a second painter can then begin on the same
        // image.
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), base);
    }
    // Limits the next painter as a partial repaint of a window does. An empty region means no
    // limit. The region is in canvas coordinates, so the translation below does not move it.
    picture.paintEngine()->setSystemClip(repainted);
    QPainter painter(&picture);
    // Translating first makes the clip path move with the view, because a clip is set in the
    // painter's current coordinates.
    painter.translate(at);
    painter.setClipPath(clip);
    draw(painter);
    return picture;
}

// The gradient as Qt fills it across the view.
void fillWithGradient(QPainter& painter, const PanelThemeGradient& view)
{
    const bool rightToLeft = view.layoutDirection() == Qt::RightToLeft;
    const double middle = view.height() / 2.0;
    // Both ends lie at the same height, so colour depends on x alone; right to left swaps the ends
    // and leaves the stops as they are.
    QLinearGradient gradient(QPointF(rightToLeft ? view.width() : 0, middle), QPointF(rightToLeft ? 0 : view.width(), middle));
    // The stops come from the view itself, so a comparison against this fill tests the painting
    // and not the tables.
    gradient.setStops(view.currentLook().stops);
    painter.fillRect(view.rect(), gradient);
}

TEST_F(PanelThemeViewTest, ThePaintedGradientHasExactlyTheGradientsPixelsAcrossThemesSizesAndDirections)
{
    // One view through every case, so that a row kept from the case before would show.
    PanelThemeGradient view;
    struct Case {
        const char* theme;
        Appearance appearance;
        QSize size;
        Qt::LayoutDirection direction;
        QPoint at;
    };
    // Neighbouring rows often differ in little: the third changes only the appearance of the
    // second, and the fifth only the direction of the fourth. A kept row that overlooked either
    // would give wrong pixels.
    const Case cases[] = {
        {"sunset", Appearance::dark, {1328, 40}, Qt::LeftToRight, {0, 0}},
        {"sunset", Appearance::dark, {808, 40}, Qt::LeftToRight, {3, 2}},
        {"sunset", Appearance::light, {808, 40}, Qt::LeftToRight, {3, 2}},
        {"aurora", Appearance::light, {808, 40}, Qt::LeftToRight, {0, 0}},
        {"aurora", Appearance::light, {808, 40}, Qt::RightToLeft, {0, 0}},
        {"midnight", Appearance::dark, {37, 21}, Qt::RightToLeft, {5, 1}},
        {"sunset", Appearance::dark, {300, 20}, Qt::LeftToRight, {30, 30}},
        {"aurora", Appearance::light, {1328, 20}, Qt::RightToLeft, {117, 4}},
        {"sunset", Appearance::light, {808, 20}, Qt::LeftToRight, {296, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4").arg(QString::fromUtf8(c.theme)).arg(c.size.width()).arg(c.size.height())
                         .arg(c.direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr")).toStdString());
        store(QString::fromUtf8(c.theme));
        setForcedAppearance(view, c.appearance);
        view.setLayoutDirection(c.direction);
        view.resize(c.size);
        // Leaves 4 spare pixels to the right and below, so paint that strays outside the view is
        // compared too. An 808 by 40 view at (3, 2) gets a canvas of 815 by 46.
        const QSize canvas = c.size + QSize(c.at.x() + 4, c.at.y() + 4);
        // The whole view, a band of it (as a panel fills between its corners) and a rounded shape,
        // whose edge blends the gradient by coverage.
        QPainterPath whole;
        whole.addRect(QRectF(QPointF(), QSizeF(c.size)));
        QPainterPath band;
        // Integer division keeps the band on whole pixels: a width of 808 gives a band from 161 to
        // 565.
        band.addRect(QRectF(QPointF(c.size.width() / 5, 0), QSizeF(c.size.width() / 2, c.size.height())));
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(), QSizeF(c.size)), 10.5, 10.5);
        // The base is itself translucent, so the comparison also covers the alpha that results
        // from blending.
        const QColor base(40, 40, 42, 215);
        for (const QPainterPath& clip : {whole, band, rounded}) {
            // The whole canvas repainted, and a part of it (a card's repaint).
            for (const QRegion& repainted : {QRegion(), QRegion(c.at.x() + 7, c.at.y() + 1, c.size.width() / 3, c.size.height() / 2)}) {
                // The region is offset by the view's origin because it is in canvas coordinates.
                // For the 37 by 21 view at (5, 1) the partial one starts at (12, 2) and is 12 by
                // 10.
                const QImage expected = onBase(canvas, c.at, clip, base, [&](QPainter& p) { fillWithGradient(p, view); }, repainted);
                // Images are compared for equality with no tolerance, so one channel off by one in
                // one pixel fails.
                EXPECT_EQ(onBase(canvas, c.at, clip, base, [&](QPainter& p) { view.paintGradient(p); }, repainted), expected);
            }
        }
    }
}

TEST_F(PanelThemeViewTest, ClicksReachTheSurfaceBehind)
{
    QWidget surface;
    surface.resize(200, 100);
    auto* button = new QWidget(&surface);
    button->setGeometry(20, 20, 60, 30);
    auto* gradient = new PanelThemeGradient(&surface);
    gradient->setGeometry(surface.rect());
    gradient->raise();
    // The raised gradient covers the button, yet the hit test must pass through it.
    EXPECT_EQ(surface.childAt(QPoint(40, 30)), button);
    // Only the gradient lies at this point, so a null child means the click goes to the surface
    // itself.
    EXPECT_EQ(surface.childAt(QPoint(150, 80)), nullptr);
}

TEST_F(PanelThemeViewTest, AStoredChangeRedrawsEveryOpenGradient)
{
    // The first view has its look read before the change and the second does not, so both a look
    // already in use and a fresh one are covered.
    PanelThemeGradient first, second;
    EXPECT_EQ(first.currentLook().theme, PanelTheme::sunset);
    store(QStringLiteral("aurora"));
    for (PanelThemeGradient* gradient : {&first, &second}) {
        EXPECT_EQ(gradient->currentLook().theme, PanelTheme::aurora);
        const QColor leading = test::renderView(*gradient, QSize(50, 10)).pixelColor(0, 5);
        test::expectColor(leading, withOpacity(PanelThemes::gradientColors(PanelTheme::aurora)[0], gradient->currentLook().opacity));
    }
    // Removing the key brings the default back, which storing empty text would not do.
    defaults::remove(kPanelBackgroundKey);
    EXPECT_EQ(second.currentLook().theme, PanelTheme::sunset);
}

} // namespace
} // namespace velmor
