/*
 * Tests the switcher's HUD toasts end to end against a simulated display, clock and main queue. A
 * fixture registers an observer with WindowManager, so each toast raised through SwitcherToasts
 * leaves its configuration and thread in lists that the tests read back. Exact configurations,
 * theme choice, the hop to the main thread, stacking with expiry, and translated counts are
 * covered in turn. Tests that loop over several toasts either clear those lists between rounds or
 * index them in the order shown. The last test calls the number formatter directly and needs no
 * fixture.
 */
#include "switcher/AppWindowSwitcher.h"

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/system/System.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "services/NumberFormat.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"
#include "switcher/SwitcherToasts.h"
#include "toasts/HUDConfig.h"
#include "toasts/HUDPanel.h"
#include "toasts/WindowManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace velmor {
namespace {

using platform::ScreenRect;

class SwitcherToastTest : public test::SimTest {
protected:
    // The visible area is 800 high and starts 25 in, so its middle lies 25 points from the
    // display's middle at 450. That gap lets a test tell centring on the full screen from centring
    // on the visible area.
    SwitcherToastTest()
    {
        test::ensureQtApplication();
        sim.addDisplay({.frame = {0, 0, 1440, 900}, .visibleFrame = platform::ServerRect{0, 25, 1440, 800}});
        observer = WindowManager::addHUDObserver([this](const HUDPanel& panel, int) {
            shown.push_back(panel.config());
            shownOnMain.push_back(dispatch::isMainThread());
        });
    }
    // The observer lambda captures this, so it must be unregistered before the fixture's lists are
    // destroyed, or a later toast would write into freed memory.
    ~SwitcherToastTest() override { WindowManager::removeHUDObserver(observer); }

    AppWindowSwitcher& switcher() { return AppWindowSwitcher::shared(); }
    // Returns a reference to the manager's own list, so calling it again after time has advanced
    // shows which panels remain.
    const std::vector<std::shared_ptr<HUDPanel>>& listed() { return WindowManager::shared().hudWindows[QStringLiteral("switcherHud")]; }

    // ASSERT_TRUE needs a void function and returns only from this helper, so a failed open does
    // not stop the calling test. The folder is made first because QFile does not create missing
    // directories, and the text is flushed when f closes on return.
    void writeTranslation(const char* language, const QByteArray& json)
    {
        const QString folder = QDir(system::resourcesDirectory()).filePath(QStringLiteral("Localization/%1.lproj").arg(QLatin1String(language)));
        QDir().mkpath(folder);
        QFile f(QDir(folder).filePath(QStringLiteral("zz-test.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }

    int observer = 0;
    // Filled together with shownOnMain by the observer, so the same index in both lists describes
    // the same toast.
    std::vector<HUDConfig> shown;
    std::vector<bool> shownOnMain;
};

// Holds the values shared by all four toasts, leaving the varying ones as parameters. Glass is the
// expected theme because the test using this never sets the glass panel preference.
HUDConfig expected(const char* message, std::optional<QString> symbol, HUDStyle style, bool fullScreenCentre)
{
    HUDConfig c;
    c.id = QStringLiteral("switcherHud");
    c.message = QString::fromUtf8(message);
    c.systemImage = symbol;
    c.style = style;
    c.theme = HUDMessageTheme::glass;
    c.duration = 1.5;
    c.skipWhileVisible = false;
    c.verticalPosition = ClipboardVerticalPosition::center;
    c.offsetX = 0;
    c.offsetY = 0;
    c.centerOnFullScreenFrame = fullScreenCentre;
    c.level = 102;
    return c;
}

TEST_F(SwitcherToastTest, TheFourMessagesCarryTheirExactConfiguration)
{
    const QString warning = QStringLiteral("exclamationmark.triangle.fill");
    struct Case {
        const char* name;
        std::function<void(AppWindowSwitcher&)> show;
        HUDConfig config;
    };
    // Only the cross-Space refusal centres on the full screen, and only the "no open windows"
    // toast has no symbol and uses the info style.
    const Case cases[] = {
        {"cross-Space refusal", [](AppWindowSwitcher&) { SwitcherToasts::showCrossSpaceBlockedHUD(); },
         expected("跨空间操作可能导致窗口异常，已禁止", warning, HUDStyle::warning, true)},
        {"skipped windows", [](AppWindowSwitcher&) { SwitcherToasts::showSkippedOtherSpaceWindowsHUD(3); },
         expected("已跳过 3 个其他空间窗口", warning, HUDStyle::warning, false)},
        {"no open windows", [](AppWindowSwitcher&) { SwitcherToasts::showNoOpenWindowsHUD(); },
         expected("当前未打开窗口", std::nullopt, HUDStyle::info, false)},
        {"no windows on this Space", [](AppWindowSwitcher&) { SwitcherToasts::showNoWindowsOnCurrentSpaceHUD(); },
         expected("当前空间无可用窗口", warning, HUDStyle::warning, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that index 0 is this case's toast and a size of 1 proves it was
        // shown exactly once.
        shown.clear();
        c.show(switcher());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.config);
        EXPECT_TRUE(shownOnMain[0]);
    }
}

TEST_F(SwitcherToastTest, ThemeIsGlassWhileTheGlassPanelIsOnElseTheAppearances)
{
    struct Case {
        const char* name;
        // nullopt means the key is removed, which is different from storing false: an absent
        // setting counts as on.
        std::optional<bool> glass;
        screens::Appearance appearance;
        HUDMessageTheme theme;
    };
    const Case cases[] = {
        {"setting absent, dark", std::nullopt, screens::Appearance::dark, HUDMessageTheme::glass},
        {"glass on, light", true, screens::Appearance::light, HUDMessageTheme::glass},
        {"glass off, dark", false, screens::Appearance::dark, HUDMessageTheme::dark},
        {"glass off, light", false, screens::Appearance::light, HUDMessageTheme::light},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings outlive a loop round, so each row must set or remove the key itself; otherwise
        // it would inherit the previous row's value.
        if (c.glass) defaults::set(QStringLiteral("switcher.glassPanelEnabled"), platform::Value(*c.glass));
        else defaults::remove(QStringLiteral("switcher.glassPanelEnabled"));
        sim.setAppearance(c.appearance);
        shown.clear();
        SwitcherToasts::showNoOpenWindowsHUD();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].theme, c.theme);
    }
}

TEST_F(SwitcherToastTest, AToastAskedForOffMainIsShownOnMainShortlyAfter)
{
    // Glass off with a dark appearance gives a theme other than the default glass, so the later
    // theme check can't pass by accident.
    defaults::set(QStringLiteral("switcher.glassPanelEnabled"), platform::Value(false));
    sim.setAppearance(screens::Appearance::dark);
    dispatch::global().async([this] { SwitcherToasts::showCrossSpaceBlockedHUD(); });
    // Nothing may appear until settle() runs the queued work.
    EXPECT_TRUE(shown.empty());
    env.settle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shownOnMain[0]);
    // The theme was decided when the toast was built, off main.
    EXPECT_EQ(shown[0].theme, HUDMessageTheme::dark);
    EXPECT_TRUE(shown[0].centerOnFullScreenFrame);
}

TEST_F(SwitcherToastTest, TwoRefusalsStackAndEachStaysItsOwnTime)
{
    // Fixed text measurements keep the panel frames independent of installed fonts: 7 per
    // character, so the 17-character refusal measures 119, and always 15 for the other.
    WindowManager::shared().hudMetrics = HUDLayout::Metrics{
        [](const QString& t) { return 7.0 * t.size(); }, [](const QString&, double) { return 15.0; }, 18, 18};
    SwitcherToasts::showCrossSpaceBlockedHUD();
    env.advance(0.5);
    SwitcherToasts::showCrossSpaceBlockedHUD();
    ASSERT_EQ(listed().size(), 2u);
    // Frames are copied now, because the first panel leaves the list before the last comparison.
    const ScreenRect first = listed()[0]->frame();
    const ScreenRect second = listed()[1]->frame();
    // Centred on the whole screen, the second one its height plus 8 points higher.
    EXPECT_EQ(first.midY(), 450);
    EXPECT_EQ(second.y, first.y + first.height + 8);

    // The toasts start at 0 and 0.5 and last 1.5 each. This step reaches 1.5 plus the fade, when
    // only the first is gone; the next 0.5 reaches 2.0 plus the fade, ending the second.
    env.advance(1.0 + HUDPanel::kFadeOutDuration);
    ASSERT_EQ(listed().size(), 1u);
    // The remaining toast keeps its place instead of dropping into the freed slot.
    EXPECT_EQ(listed()[0]->frame(), second);
    env.advance(0.5);
    EXPECT_TRUE(listed().empty());
}

TEST_F(SwitcherToastTest, SkippedCountGoesIntoTheTranslatedFormat)
{
    test::installShippedTranslations();
    LocalizationObserver::setLanguage(AppLanguage::en);
    SwitcherToasts::showSkippedOtherSpaceWindowsHUD(3);
    LocalizationObserver::setLanguage(AppLanguage::ru);
    SwitcherToasts::showSkippedOtherSpaceWindowsHUD(12);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, QStringLiteral("Skipped 3 windows on other Spaces"));
    EXPECT_EQ(shown[1].message, QStringLiteral("Пропущено окон из других пространств: 12"));

    // Every shipped language has exactly one number in its format.
    for (AppLanguage language : allAppLanguages()) {
        SCOPED_TRACE(rawValue(language).toStdString());
        LocalizationObserver::setLanguage(language);
        const QString format = L(QStringLiteral("已跳过 %d 个其他空间窗口"));
        // A format with no number or several gives nullopt, so a bad translation in any language
        // fails here with its text printed.
        const auto filled = fillNumberFormat(format, 7);
        ASSERT_TRUE(filled.has_value()) << format.toStdString();
        EXPECT_TRUE(filled->contains(QLatin1Char('7')));
    }
}

TEST_F(SwitcherToastTest, ATranslationWithoutExactlyOneNumberFallsBackToTheSource)
{
    // French has an object placeholder instead of a number and Spanish has two numbers, so both
    // fall back. Japanese is accepted: its positional %1$lld becomes 3 and %% becomes a single
    // percent sign.
    writeTranslation("fr", R"json({"已跳过 %d 个其他空间窗口": "%@ fenêtres ignorées"})json");
    writeTranslation("es", R"json({"已跳过 %d 个其他空间窗口": "%d de %d ventanas"})json");
    writeTranslation("ja", R"json({"已跳过 %d 个其他空间窗口": "ウインドウ %1$lld 個 (100%%)"})json");
    for (AppLanguage language : {AppLanguage::fr, AppLanguage::es}) {
        LocalizationObserver::setLanguage(language);
        SwitcherToasts::showSkippedOtherSpaceWindowsHUD(3);
    }
    LocalizationObserver::setLanguage(AppLanguage::ja);
    SwitcherToasts::showSkippedOtherSpaceWindowsHUD(3);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].message, QStringLiteral("已跳过 3 个其他空间窗口"));
    EXPECT_EQ(shown[1].message, QStringLiteral("已跳过 3 个其他空间窗口"));
    EXPECT_EQ(shown[2].message, QStringLiteral("ウインドウ 3 個 (100%)"));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[Localization] 译文占位符不符，改用原文 format=%@ fenêtres ignorées")));
}

TEST(NumberFormatTest, FillsExactlyOneNumberPlaceholder)
{
    struct Case {
        const char* format;
        std::optional<const char*> filled;
    };
    // Accepted are d, i and u, optionally with l, ll or z, or with position 1. Refused are a field
    // width, position 2, an overlong run of l, a lone trailing percent sign, other conversions,
    // and any count of numbers but one. An escaped %% is not a number, so "100%% done" is refused
    // while "%ld/%%" gives "42/%".
    const Case cases[] = {
        {"已跳过 %d 个其他空间窗口", "已跳过 42 个其他空间窗口"},
        {"%i left", "42 left"},
        {"%u left", "42 left"},
        {"%ld/%%", "42/%"},
        {"%lld", "42"},
        {"%1$d windows", "42 windows"},
        {"%1$ld windows", "42 windows"},
        {"%zu", "42"},
        {"no number", std::nullopt},
        {"%d and %d", std::nullopt},
        {"%@", std::nullopt},
        {"%s windows", std::nullopt},
        {"%f", std::nullopt},
        {"%2$d", std::nullopt},
        {"%5d", std::nullopt},
        {"trailing %", std::nullopt},
        {"%lllld", std::nullopt},
        {"%d %@", std::nullopt},
        {"100%% done", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto filled = fillNumberFormat(QString::fromUtf8(c.format), 42);
        if (c.filled) {
            EXPECT_EQ(filled, QString::fromUtf8(*c.filled));
        } else {
            EXPECT_EQ(filled, std::nullopt);
        }
    }
}

} // namespace
} // namespace velmor
