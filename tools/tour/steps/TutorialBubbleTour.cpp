// The tutorial bubble as the user sees it, with the system in the dark appearance (the bubble stays
// light): each lesson, the completion with its replay button, the lesson locked behind the banner
// while permissions are missing, and the themes sunset (the default) and none; the lessons and the
// locked bubble again in English and Arabic (names ending in "-en" and "-ar").

#include "launcher/DockApp.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/BundleWriter.h"
#include "platform/sim/Desktop.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "tutorial/FirstLaunchHintController.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchHintView.h"
#include "tutorial/ModifierFlagsObserver.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/PanelTheme.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace velmor::tour {

namespace {

using namespace events;

struct BubbleTourState {
    ModifierFlagsObserver flags;
    std::vector<std::unique_ptr<FirstLaunchHintSelection>> selections;
};

std::vector<DockApp> bubbleTourApps()
{
    std::vector<DockApp> apps;
    const ModifierFlags chords[] = {kCommandFlag, kOptionFlag, kControlFlag | kCommandFlag};
    for (const workspace::RunningApplication& running : workspace::runningApplications()) {
        const std::optional<QString> path = running.bundlePath();
        if (!path || path->isEmpty() || apps.size() == 3) continue;
        if (!QDir(*path).exists())
            sim::BundleWriter::write(*path, {running.bundleIdentifier().value_or(QString()), running.localizedName().value_or(QString())});
        DockApp app;
        app.name = running.localizedName().value_or(QDir(*path).dirName());
        app.bundleID = running.bundleIdentifier().value_or(QString());
        app.path = *path;
        app.keyCode = KeyCode(18 + apps.size());
        app.modifiers = chords[apps.size()];
        apps.push_back(app);
    }
    return apps;
}

QWidget* captionedBubble(QWidget& page, BubbleTourState& state, const std::vector<DockApp>& apps, const QString& caption,
                         int step, bool completed)
{
    auto* cell = new QWidget(&page);
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* label = new QLabel(caption, cell);
    label->setFont(appFont(12, QFont::DemiBold));
    stack->addWidget(label);
    auto selection = std::make_unique<FirstLaunchHintSelection>(apps, apps.front());
    selection->setStep(*firstLaunchStepFromRaw(step));
    selection->setCompletedAllSteps(completed);
    // As wide as the controller makes it for these apps in this language: the widest of the five states.
    const double width = FirstLaunchHintController::shared().measure(apps, apps.front()).contentWidth;
    stack->addWidget(new FirstLaunchHintView(apps, state.flags, *selection, width, 0, {}, cell), 0, Qt::AlignTop | Qt::AlignLeft);
    stack->addStretch(1);
    state.selections.push_back(std::move(selection));
    return cell;
}

struct BubbleShot {
    const char* caption;
    int step;
    bool completed;
};

// One page of bubbles over a dark backdrop, saved as it shows once every spring has settled.
void saveBubblePage(TourContext& tour, const std::vector<DockApp>& apps, const std::vector<BubbleShot>& shots,
                    const QString& name)
{
    BubbleTourState state;
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette p = page.palette();
    p.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
    p.setColor(QPalette::WindowText, QColor(0xDD, 0xDD, 0xDD));
    page.setPalette(p);
    auto* grid = new QGridLayout(&page);
    grid->setContentsMargins(20, 16, 20, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    for (size_t i = 0; i < shots.size(); ++i)
        grid->addWidget(captionedBubble(page, state, apps, QString::fromUtf8(shots[i].caption), shots[i].step, shots[i].completed),
                        int(i / 3), int(i % 3));
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    page.adjustSize();
    tour.environment().fastForwardBy(1.0);
    tour.saveScreenshot(page, name);
}

const TourStepRegistrar tutorialBubbleStep(710, QStringLiteral("tutorial-bubble"), [](TourContext& tour) {
    const std::vector<DockApp> apps = bubbleTourApps();
    if (apps.empty()) {
        tour.fail();
        return;
    }
    tour.desktop().setAppearance(screens::Appearance::dark);
    tour.desktop().setTrusted(true).setScreenRecording(true);
    tour.environment().fastForwardBy(0.0);
    const std::vector<BubbleShot> lessons = {{"step 1: the all-apps key", 0, false},
                                             {"step 2: switch to an app", 1, false},
                                             {"step 3: minimize", 2, false},
                                             {"step 4: close", 3, false},
                                             {"done: replay", 3, true}};
    // Locked: both permissions missing, as the content reads them when it is made and shown.
    const auto saveLocked = [&](const QString& suffix) {
        tour.desktop().setTrusted(false).setScreenRecording(false);
        saveBubblePage(tour, apps, {{"locked: permissions missing", 1, false}}, QStringLiteral("tutorial-bubble-locked") + suffix);
        tour.desktop().setTrusted(true).setScreenRecording(true);
    };
    saveBubblePage(tour, apps, lessons, QStringLiteral("tutorial-bubble"));
    saveLocked({});

    defaults::set(kPanelBackgroundKey, platform::Value(QStringLiteral("none")));
    saveBubblePage(tour, apps, {{"theme none", 2, false}}, QStringLiteral("tutorial-bubble-theme-none"));
    defaults::remove(kPanelBackgroundKey);

    // In English and Arabic (the bubble, a panel of its own, stays left to right).
    const AppLanguage languageBefore = currentAppLanguage();
    tour.useShippedTranslations();
    const std::pair<AppLanguage, const char*> languages[] = {{AppLanguage::en, "-en"}, {AppLanguage::ar, "-ar"}};
    for (const auto& [language, suffix] : languages) {
        LocalizationObserver::setLanguage(language);
        tour.environment().runUntilIdle();
        saveBubblePage(tour, apps, lessons, QStringLiteral("tutorial-bubble") + QLatin1String(suffix));
        saveLocked(QLatin1String(suffix));
    }
    LocalizationObserver::setLanguage(languageBefore);

    tour.desktop().setAppearance(screens::Appearance::light);
    tour.environment().fastForwardBy(0.0);
});

} // namespace

} // namespace velmor::tour
