/*
 * Builds the tutorial's bubble in each of its states and the permission banner, gathers the
 * Chinese texts they show, and checks that these are translated in the shipped languages. The same
 * widgets are then kept, switched to English and Arabic and read again, so a text that is set once
 * and not refreshed is caught as well. The permissions, the language and the widgets are shared
 * along the way, so each step has to leave them as the next one expects.
 */
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"
#include "tutorial/FirstLaunchHintContent.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchHintView.h"
#include "tutorial/FirstLaunchPermissionBanner.h"
#include "tutorial/ModifierFlagsObserver.h"
#include "tutorial/TutorialTestApps.h"
#include "ui-kit/KitRendering.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velmor::test {
namespace {

class TutorialTranslationsTest : public SimTest {
protected:
    // The permissions are granted before any bubble is made, so only the case that withdraws them
    // is built without them.
    void SetUp() override
    {
        installShippedTranslations();
        sim.setTrusted(true).setScreenRecording(true);
        env.settle();
    }
    // The test ends with Arabic set; going back to the system language keeps that from reaching
    // the next test.
    void TearDown() override { LocalizationObserver::setLanguage(AppLanguage::system); }

    // A bubble as the controller makes it, at one state of the tutorial, laid out.
    std::unique_ptr<QWidget> bubble(FirstLaunchStep step, bool completed)
    {
        // Each selection sits behind its own pointer, so the reference handed to a view stays good
        // when the vector grows for the next bubble.
        auto& selection = *selections.emplace_back(std::make_unique<FirstLaunchHintSelection>(apps, apps.front()));
        selection.setStep(step);
        selection.setCompletedAllSteps(completed);
        auto view = std::make_unique<FirstLaunchHintView>(apps, flags, selection, 510, 0, FirstLaunchHintContent::Actions{});
        layOut(*view);
        return view;
    }
    // The width is fixed and the height is asked for anew on each call, as a text can wrap to a
    // different number of lines after a language change.
    static void layOut(QWidget& view) { renderView(view, QSize(534, view.heightForWidth(534))); }

    std::vector<DockApp> apps{tutorialApp(QStringLiteral("com.example.mail"), 46),
                              tutorialApp(QStringLiteral("com.example.notes"), 45, events::kOptionFlag | events::kShiftFlag)};
    ModifierFlagsObserver flags;
    // As a fixture member this outlives the widgets, which are locals of the test body.
    std::vector<std::unique_ptr<FirstLaunchHintSelection>> selections;
};

// What the bubble shows in its five states, locked behind the banner, and the banner with every
// permission it can list, as the Simplified-Chinese interface shows it, is translated in every shipped
// language; in English and Arabic the same views, redrawn in place, show none of it.
TEST_F(TutorialTranslationsTest, EveryTutorialTextIsTranslatedInEveryLanguageAndFollowsAChangeInPlace)
{
    // The views are made through functions, not up front, because one of them must change the
    // permissions just before its bubble is built.
    struct View {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const View views[] = {
        {"all-apps lesson", [&] { return bubble(FirstLaunchStep::allAppsHotkey, false); }},
        {"switch lesson", [&] { return bubble(FirstLaunchStep::switchApp, false); }},
        {"minimize lesson", [&] { return bubble(FirstLaunchStep::minimize, false); }},
        {"close lesson", [&] { return bubble(FirstLaunchStep::close, false); }},
        {"completed", [&] { return bubble(FirstLaunchStep::close, true); }},
        {"locked",
         [&] {
             sim.setTrusted(false).setScreenRecording(false);
             env.settle();
             std::unique_ptr<QWidget> locked = bubble(FirstLaunchStep::switchApp, false);
             // Granted again before returning, so the banner made next starts from the same state
             // as the earlier bubbles.
             sim.setTrusted(true).setScreenRecording(true);
             env.settle();
             return locked;
         }},
        {"banner with every permission",
         [&] {
             auto banner = std::make_unique<FirstLaunchPermissionBanner>(
                 std::vector<AppPermission>{AppPermission::accessibility, AppPermission::screenRecording, AppPermission::launchAtLogin},
                 [](AppPermission) {});
             layOut(*banner);
             return std::unique_ptr<QWidget>(std::move(banner));
         }},
    };

    // Filled in the order of the views, so the same index finds a widget and its name in the
    // second pass.
    std::vector<std::unique_ptr<QWidget>> made;
    std::vector<std::pair<const char*, QString>> source;
    for (const View& view : views) {
        made.push_back(view.make());
        int han = 0;
        for (const QString& text : interfaceTexts(*made.back(), true))
            if (hasHan(text)) {
                source.emplace_back(view.name, text);
                ++han;
            }
        // Each view shows Chinese texts to begin with, or there is nothing to check.
        EXPECT_GT(han, 1) << view.name;
    }

    expectTranslatedInEveryLanguage(source);
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        LocalizationObserver::setLanguage(language);
        env.settle();
        for (size_t i = 0; i < std::size(views); ++i) {
            SCOPED_TRACE(views[i].name);
            // The new texts need a new layout before they are read, since their lengths differ.
            layOut(*made[i]);
            const QStringList shown = interfaceTexts(*made[i], true);
            // With no texts at all the loop below would pass without checking anything.
            EXPECT_FALSE(shown.isEmpty());
            for (const QString& text : shown) EXPECT_FALSE(hasHan(text)) << text.toStdString();
        }
    }
}

} // namespace
} // namespace velmor::test
