#include "tutorial/KeycapView.h"

#include "platform/screens/Screens.h"
#include "support/SimEnvironment.h"
#include "tutorial/MainKeycapView.h"
#include "tutorial/ModifierKeycapView.h"
#include "tutorial/SpringAnimator.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/KitRendering.h"

#include <QFontMetricsF>
#include <QHBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace velmor {
namespace {

class KeycapViewTest : public test::SimTest {
protected:
    void SetUp() override { test::ensureQtApplication(); }
};

TEST_F(KeycapViewTest, ALongLabelShrinksToItsLimitAndIsThenCutOnOneLine)
{
    struct Case {
        const char* label;
        double minimumScale;
        bool shrinks;
        bool cut;
    };
    const Case cases[] = {
        {"Tab", 0.6, false, false},
        {"Delete", 0.6, true, false},
        {"A very long key name", 0.6, true, true},
        {"PageDown PageUp", 0.7, true, true},
        {"", 0.6, false, false},
    };
    const QFont font = appFont(22, QFont::DemiBold);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString label = QString::fromUtf8(c.label);
        const KeycapView::FittedText fitted = KeycapView::fit(label, font, 64, c.minimumScale);
        EXPECT_EQ(fitted.scale < 1, c.shrinks);
        EXPECT_GE(fitted.scale, c.minimumScale - 1e-9);
        EXPECT_EQ(fitted.text != label, c.cut) << fitted.text.toStdString();
        EXPECT_LE(QFontMetricsF(KeycapView::scaledFont(font, fitted.scale)).horizontalAdvance(fitted.text), 64.0);
    }
}

TEST_F(KeycapViewTest, CapsKeepTheirBoxWhateverTheLabelAndALitCapOverlapsItsNeighboursWithoutMovingThem)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* left = new MainKeycapView(QStringLiteral("A very long key name indeed"), false, &row);
    auto* middle = new ModifierKeycapView(QStringLiteral("⌘"), QString(), false, &row);
    auto* right = new MainKeycapView(QString(), false, &row);
    for (KeycapView* cap : {static_cast<KeycapView*>(left), static_cast<KeycapView*>(middle), static_cast<KeycapView*>(right)})
        layout->addItem(cap->layoutItem());
    test::renderView(row, row.sizeHint());
    EXPECT_EQ(row.sizeHint(), QSize(3 * 64 + 2 * 6, 52));

    const auto box = [&](KeycapView* cap) { return cap->geometry().marginsRemoved(QMargins(12, 12, 12, 12)); };
    const QRect before[] = {box(left), box(middle), box(right)};
    EXPECT_EQ(before[0], QRect(0, 0, 64, 52));
    EXPECT_EQ(before[1], QRect(70, 0, 64, 52));
    EXPECT_EQ(before[2], QRect(140, 0, 64, 52));

    middle->setHighlight(true);
    env.advance(1);
    test::renderView(row, row.size());
    EXPECT_EQ(box(left), before[0]);
    EXPECT_EQ(box(middle), before[1]);
    EXPECT_EQ(box(right), before[2]);
    // The lit tile reaches 1.6 points past its box, which the view's overhang holds.
    const KeycapView::Look lit = KeycapView::look(middle->progress(), screens::Appearance::light, screens::accentColor());
    EXPECT_DOUBLE_EQ(lit.scale, 1.05);
    EXPECT_LT(64 * (lit.scale - 1) / 2, KeycapView::kOverhang);
}

TEST_F(KeycapViewTest, TheTwoLooksAreTheControlTileAndTheAccentTile)
{
    const QColor accent(0, 122, 255);
    const KeycapView::Look unlit = KeycapView::look(0, screens::Appearance::light, accent);
    EXPECT_EQ(unlit.fill, QColor(Qt::white));
    EXPECT_NEAR(unlit.stroke.alphaF(), 0.08, 0.005);
    EXPECT_NEAR(unlit.text.alphaF(), 0.85, 0.005);
    EXPECT_EQ(unlit.text.rgb() & 0xFFFFFF, 0u);
    EXPECT_DOUBLE_EQ(unlit.shadowOpacity, 0.12);
    EXPECT_DOUBLE_EQ(unlit.shadowRadius, 3);
    EXPECT_DOUBLE_EQ(unlit.scale, 1);

    const KeycapView::Look lit = KeycapView::look(1, screens::Appearance::light, accent);
    EXPECT_EQ(lit.fill, accent);
    EXPECT_EQ(lit.stroke, accent);
    EXPECT_EQ(lit.text, QColor(Qt::white));
    EXPECT_DOUBLE_EQ(lit.shadowOpacity, 0.22);
    EXPECT_DOUBLE_EQ(lit.shadowRadius, 8);
    EXPECT_DOUBLE_EQ(lit.scale, 1.05);

    // An overshooting spring grows the tile a little further but never pushes the colours past the accent.
    const KeycapView::Look over = KeycapView::look(1.1, screens::Appearance::light, accent);
    EXPECT_EQ(over.fill, accent);
    EXPECT_GT(over.scale, 1.05);
}

TEST_F(KeycapViewTest, ALitCapIsPaintedInTheAccentColourWithWhiteText)
{
    QWidget host;
    setForcedAppearance(host, screens::Appearance::light);
    // Of the pixels well inside the tile (clear of its corners and edge), the one farthest from the
    // fill is the core of the label's strokes.
    const auto farthestFrom = [](const QImage& image, const QColor& fill) {
        const auto distance = [&](const QColor& c) {
            return std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue());
        };
        QColor farthest = fill;
        for (int y = 2 * (12 + 8); y < 2 * (12 + 52 - 8); ++y)
            for (int x = 2 * (12 + 10); x < 2 * (12 + 64 - 10); ++x)
                if (const QColor c = image.pixelColor(x, y); distance(c) > distance(farthest)) farthest = c;
        return farthest;
    };
    MainKeycapView cap(QStringLiteral("Tab"), true, &host);
    const QImage lit = test::renderView(cap, cap.size(), 2);
    // Inside the tile, clear of the label.
    test::expectColor(lit.pixelColor(2 * (12 + 6), 2 * (12 + 26)), screens::accentColor(), 2);
    test::expectColor(farthestFrom(lit, screens::accentColor()), QColor(Qt::white), 8);
    MainKeycapView dark(QStringLiteral("Tab"), false, &host);
    const QImage unlit = test::renderView(dark, dark.size(), 2);
    test::expectColor(unlit.pixelColor(2 * (12 + 6), 2 * (12 + 26)), QColor(Qt::white), 2);
    // The unlit label is the dark label colour on white.
    EXPECT_LT(farthestFrom(unlit, QColor(Qt::white)).lightness(), 80);
}

// Finished caps are kept and shared between caps: whatever a cap shows must still come out as a
// cap drawn afresh in the same state would, after its label, appearance or scale changed.
TEST_F(KeycapViewTest, AKeptCapPictureNeverStandsInForAnotherLabelAppearanceOrScale)
{
    QWidget host;
    setForcedAppearance(host, screens::Appearance::light);
    MainKeycapView cap(QStringLiteral("A"), false, &host);
    const QImage a = test::renderView(cap, cap.size(), 2);
    cap.setLabel(QStringLiteral("B"));
    const QImage b = test::renderView(cap, cap.size(), 2);
    EXPECT_NE(a, b);
    MainKeycapView fresh(QStringLiteral("B"), false, &host);
    EXPECT_EQ(test::renderView(fresh, fresh.size(), 2), b);
    EXPECT_EQ(test::renderView(fresh, fresh.size(), 1).size(), fresh.size());

    setForcedAppearance(host, screens::Appearance::dark);
    const QImage dark = test::renderView(cap, cap.size(), 2);
    EXPECT_NE(dark, b);
    // The fill inside the tile, clear of the label, follows the appearance.
    EXPECT_NE(dark.pixelColor(2 * (12 + 6), 2 * (12 + 26)), b.pixelColor(2 * (12 + 6), 2 * (12 + 26)));

    ModifierKeycapView one(QStringLiteral("⌘"), QStringLiteral("command"), false, &host);
    ModifierKeycapView other(QStringLiteral("⌘"), QStringLiteral("control"), false, &host);
    EXPECT_NE(test::renderView(one, one.size(), 2), test::renderView(other, other.size(), 2));
}

TEST_F(KeycapViewTest, TheSpringRunsOnTheDispatchClockAndEndsExactlyOnTheLastValue)
{
    int frames = 0;
    SpringAnimator spring(KeycapView::kSpring, 0, [&] { ++frames; });
    spring.setTarget(1);
    EXPECT_TRUE(spring.isAnimating());
    EXPECT_EQ(spring.value(), 0);
    env.advance(0.05);
    const double early = spring.value();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 1);
    EXPECT_GT(frames, 0);

    // Released within the motion: it turns back from where it stands (continuity: SpringAnimatorTest).
    const double beforeTurn = spring.value();
    spring.setTarget(0);
    env.advance(0.15);
    EXPECT_LT(spring.value(), beforeTurn);

    spring.setTarget(1);
    env.advance(2);
    EXPECT_EQ(spring.value(), 1);
    EXPECT_FALSE(spring.isAnimating());
    EXPECT_EQ(env.time.pendingTaskCount(), 0u) << "no frame is asked for once it rests";
}

TEST(SpringAnimatorTest, TheMotionIsContinuousInValueAndVelocityAcrossARestart)
{
    const SpringAnimator::Parameters p{0.18, 0.7};
    const SpringAnimator::State start{0, 0};
    const SpringAnimator::State mid = SpringAnimator::evaluate(start, 1, p, 0.06);
    // Restarting toward another target from the state shown keeps the value and the velocity.
    const SpringAnimator::State turned = SpringAnimator::evaluate(mid, 0, p, 0);
    EXPECT_NEAR(turned.value, mid.value, 1e-12);
    EXPECT_NEAR(turned.velocity, mid.velocity, 1e-9);
    // An underdamped spring overshoots a little, then settles on its target.
    double peak = 0;
    for (double t = 0; t < 1; t += 0.005) peak = std::max(peak, SpringAnimator::evaluate(start, 1, p, t).value);
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.1);
    EXPECT_NEAR(SpringAnimator::evaluate(start, 1, p, 2).value, 1, 1e-6);
    // Critically damped (and stiffer) springs do not overshoot.
    for (double t = 0; t < 1; t += 0.01) EXPECT_LE(SpringAnimator::evaluate(start, 1, {0.2, 1}, t).value, 1 + 1e-12);
}

} // namespace
} // namespace velmor
