/*
 * Drives the card for window names and icons from two sides, by writing keys to the defaults store
 * and by operating the rows. Each test then reads back which rows are present, what they show,
 * which controls are enabled and what was stored. Cards come from `shown`, which also settles the
 * environment, and are built anew wherever the state at construction matters. The fixture's
 * `writes` notes the key of each store write and `entries` holds the switcher's trace, so a test
 * clears or counts them around the step it checks.
 */
#include "platform/defaults/Defaults.h"
#include "scenario/WidgetClick.h"
#include "settings/FloatTitlePanelRows.h"
#include "settings/LookCardFixture.h"
#include "settings/NameDisplayRows.h"
#include "settings/NameStyleSection.h"
#include "settings/SettingsSlider.h"
#include "settings/SettingsSliderRow.h"
#include "settings/TitleScrollSpeedRow.h"
#include "ui-kit/PreferenceGroupIcon.h"
#include "switcher/OpenSession.h"

#include <QLabel>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;

using NameStyleSectionTest = LookCardFixture;

const QString kStyle = QStringLiteral("switcher.titleStyle");
const QString kOpacity = QStringLiteral("switcher.floatTitleOpacity");
const QString kSpeed = QStringLiteral("switcher.titleScrollSpeed");

TEST_F(NameStyleSectionTest, TheTitleStyleDecidesBetweenTheScrollingSpeedAndTheFloatingRows)
{
    const auto card = shown<NameStyleSection>();
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("名称与图标"));
    EXPECT_EQ(card->icon()->name(), QStringLiteral("textformat.size"));
    const QStringList head = {"switcher.windowIcons", "switcher.titleMode", "switcher.titleStyle"};
    const QStringList middle = {"switcher.titleColor", "switcher.selectionColor", "switcher.titleSize"};
    const QStringList floating = {"switcher.floatTitleGlass", "switcher.floatTitleGlassHighTransparency",
                                  "switcher.floatTitleOpacity"};
    // Nothing stored is "scroll".
    EXPECT_EQ(presentRowIds(*card), head + QStringList{kSpeed} + middle);
    EXPECT_EQ(shownValues(*card)[kSpeed], QStringLiteral("slow"));
    struct Case {
        const char* style;
        QStringList rows;
    };
    // The style is matched by exact text. "Float" with a capital is neither known style, so it
    // gives the same rows as "normal": no speed row and no floating rows.
    for (const Case& c : {Case{"normal", head + middle}, Case{"float", head + middle + floating},
                          Case{"scroll", head + QStringList{kSpeed} + middle}, Case{"Float", head + middle}}) {
        SCOPED_TRACE(c.style);
        defaults::set(kStyle, platform::Value(QString::fromLatin1(c.style)));
        EXPECT_EQ(presentRowIds(*card), c.rows);
    }
    // These four writes are the loop's own. Rows coming and going add none, even when the floating
    // rows appear with no opacity stored.
    EXPECT_EQ(writes, QStringList({kStyle, kStyle, kStyle, kStyle}));
}

TEST_F(NameStyleSectionTest, TheStoredOpacityIsPutOnTheSlidersScaleWhenTheFloatingRowsComeIn)
{
    struct Case {
        std::optional<platform::Value> stored;
        std::optional<platform::Value> after;
        double slider;
    };
    // A number is brought to tenths and kept within 0.1 to 1.0: 0.55 becomes 0.6, 0.04 becomes 0.1
    // instead of 0, and 1.26 becomes 1.0. Text is not taken for a number: it stays in the store
    // untouched, and the slider stands at 1.0 as it does with nothing stored.
    const Case cases[] = {
        {platform::Value(0.04), platform::Value(0.1), 0.1},
        {platform::Value(1.26), platform::Value(1.0), 1.0},
        {platform::Value(0.55), platform::Value(0.6), 0.6},
        {platform::Value(0.3), platform::Value(0.3), 0.3},
        {platform::Value(-2), platform::Value(0.1), 0.1},
        {platform::Value(QStringLiteral("0.04")), platform::Value(QStringLiteral("0.04")), 1.0},
        {std::nullopt, std::nullopt, 1.0},
    };
    // The correction has two ways in: a card built while the style is already "float", and a style
    // change on a card that is already showing.
    for (const bool builtFloating : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored ? c.stored->debugString().toStdString() : "absent");
            SCOPED_TRACE(builtFloating ? "built floating" : "switched to floating");
            defaults::set(kStyle, platform::Value(QString::fromLatin1(builtFloating ? "float" : "normal")));
            if (c.stored) defaults::set(kOpacity, *c.stored);
            else defaults::remove(kOpacity);
            // Cleared after the setup writes and before the card exists, because a card built
            // floating corrects the value while it is being shown.
            writes.clear();
            const auto card = shown<NameStyleSection>();
            if (!builtFloating) {
                EXPECT_EQ(defaults::object(kOpacity), c.stored); // not before the rows come in
                defaults::set(kStyle, platform::Value(QStringLiteral("float")));
            }
            EXPECT_EQ(defaults::object(kOpacity), c.after);
            EXPECT_NEAR(card->floatRows()->opacityRow()->shownValue(), c.slider, 1e-9);
            // A value already on the scale, such as 0.3, must not be written again. An absent one
            // must stay absent.
            const bool rewritten = c.stored && c.stored != c.after;
            EXPECT_EQ(writes.contains(kOpacity), rewritten);
        }
    }
}

TEST_F(NameStyleSectionTest, FloatingRowsAreEnabledByTheSystemVersionAndTheFloatingGlass)
{
    struct Case {
        int major;
        bool glass;
        bool glassRow, highTransparencyRow, opacityRow;
    };
    // Below 26 the glass flag has no effect on the opacity slider, which stays enabled in both
    // cases. On 26 the flag hands control over: glass on enables high transparency and disables
    // opacity, glass off does the reverse.
    const Case cases[] = {
        {15, true, false, false, true},
        {15, false, false, false, true},
        {26, true, true, true, false},
        {26, false, true, false, true},
    };
    defaults::set(kStyle, platform::Value(QStringLiteral("float")));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << (c.glass ? " glass" : " no glass"));
        sim.setOsVersion(c.major);
        defaults::set(FloatTitlePanelRows::kGlassKey, platform::Value(c.glass));
        const auto card = shown<NameStyleSection>();
        const FloatTitlePanelRows& rows = *card->floatRows();
        EXPECT_EQ(rows.glassRow()->toggle()->isEnabled(), c.glassRow);
        EXPECT_EQ(rows.highTransparencyRow()->toggle()->isEnabled(), c.highTransparencyRow);
        EXPECT_EQ(rows.opacityRow()->slider()->isEnabled(), c.opacityRow);
    }
    // On 26, the switch moves the other two at once.
    const auto card = shown<NameStyleSection>();
    const FloatTitlePanelRows& rows = *card->floatRows();
    // The last case left version 26 with the glass off, so this click turns it on.
    scenario::clickWidget(*rows.glassRow()->toggle());
    EXPECT_EQ(defaults::flag(FloatTitlePanelRows::kGlassKey), std::optional<bool>(true));
    EXPECT_FALSE(rows.opacityRow()->slider()->isEnabled());
    EXPECT_TRUE(rows.highTransparencyRow()->toggle()->isEnabled());
    // The slider writes tenths.
    defaults::set(FloatTitlePanelRows::kGlassKey, platform::Value(false));
    rows.opacityRow()->slider()->dragTo(0.6);
    EXPECT_EQ(defaults::object(kOpacity), std::optional<platform::Value>(platform::Value(0.6)));
}

TEST_F(NameStyleSectionTest, AScrollingSpeedChangeReflowsAnOpenPanelWithAValidSelectionOnly)
{
    const auto card = shown<NameStyleSection>();
    SettingsChoiceRow* speed = rowNamed(*card, kSpeed);
    ASSERT_NE(speed, nullptr);
    // Counts trace entries by their first word. The trace is not cleared in this test, so the
    // expected numbers run on from step to step.
    const auto reflows = [&] { return entriesNamed(QStringLiteral("reflowPanelForTitleSettings")).size(); };

    // No panel: only stored.
    ASSERT_TRUE(speed->picker()->choose(QStringLiteral("fast")));
    EXPECT_EQ(reflows(), 0u);

    open(3, 1);
    env.advance(1);
    ASSERT_TRUE(speed->picker()->choose(QStringLiteral("medium")));
    EXPECT_EQ(reflows(), 1u);
    // Picking the speed shown changes nothing.
    ASSERT_TRUE(speed->picker()->choose(QStringLiteral("medium")));
    EXPECT_EQ(reflows(), 1u);

    // The selection out of range.
    for (int index : {-1, 3}) {
        // With three entries the valid indexes are 0 to 2, so -1 and 3 lie just outside at either
        // end. The speeds written go from medium to slow to fast, so each write is a real change
        // and the missing reflow is due to the selection.
        s.session().select(index);
        defaults::set(kSpeed, platform::Value(index < 0 ? QStringLiteral("slow") : QStringLiteral("fast")));
        EXPECT_EQ(reflows(), 1u) << index;
    }
    // The selection is made valid again first; otherwise the next check would pass for the wrong
    // reason.
    s.session().select(0);

    // Only while the row is on screen: another style removes it.
    defaults::set(kStyle, platform::Value(QStringLiteral("normal")));
    defaults::set(kSpeed, platform::Value(QStringLiteral("slow")));
    EXPECT_EQ(reflows(), 1u);
    defaults::set(kStyle, platform::Value(QStringLiteral("scroll")));
    // The pointer taken at the start still serves here, so the row must outlive its removal from
    // the card. The stored speed is "slow" by now, which makes "fast" a change.
    ASSERT_TRUE(speed->picker()->choose(QStringLiteral("fast")));
    EXPECT_EQ(reflows(), 2u);
}

} // namespace
} // namespace velmor::test
