// The tutorial's pictures of the keys on one light page: key caps unlit and lit (a long label, an
// empty one), the all-apps card for command, option and control (one held with its trigger), the
// learning card at every step and at completion, the three lesson pictures (one with its action key
// cleared), and app cards selected and not.

#include "launcher/DockApp.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/BundleWriter.h"
#include "platform/sim/Desktop.h"
#include "platform/workspace/Workspace.h"
#include "services/Localization.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "tutorial/AllAppsHotkeyStepCard.h"
#include "tutorial/AppHintCard.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchLearningStepsView.h"
#include "tutorial/KeyIllustrationView.h"
#include "tutorial/MainKeycapView.h"
#include "tutorial/ModifierKeycapView.h"
#include "tutorial/StepKeyIllustrations.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/ViewAppearance.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace velmor::tour {

namespace {

using namespace events;

// Builds one light page out of titled rows and saves it as a single picture. The tour step at the
// end picks up to three running apps, creates the page, and hands it to the add functions in turn;
// each asks the page for a row and fills it with widgets parented to the page. Call order is
// therefore the order from top to bottom. The page also owns the selection objects its learning
// cards are built on.
class TutorialPartsPage : public QWidget {
public:
    TutorialPartsPage()
    {
        // A plain QWidget child or window paints its palette's Window colour reliably only with
        // auto-fill on, so the two palette roles below set the page's ground and its title text
        // whatever the system theme is.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0xF6, 0xF6, 0xF6));
        p.setColor(QPalette::WindowText, QColor(0x55, 0x55, 0x55));
        setPalette(p);
        setForcedAppearance(*this, screens::Appearance::light);
        column = new QVBoxLayout(this);
        column->setContentsMargins(24, 16, 24, 24);
        column->setSpacing(10);
    }

    // Appends a row to the column and returns it for the caller to fill; the column owns it. An
    // empty title adds neither label nor extra gap, so the row reads as a continuation of the
    // section above.
    QHBoxLayout* section(const QString& title)
    {
        if (!title.isEmpty()) {
            auto* label = new QLabel(title, this);
            label->setFont(appFont(12, QFont::DemiBold));
            column->addSpacing(6);
            column->addWidget(label);
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(24);
        row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addLayout(row);
        return row;
    }

    // Held by pointer, so each selection keeps its address when the vector grows; the cards were
    // given references to them.
    std::vector<std::unique_ptr<FirstLaunchHintSelection>> selections;

private:
    QVBoxLayout* column = nullptr;
};

// The name is the last component of the path, extension included: "/Applications/Mail.app" gives
// "Mail.app".
DockApp tutorialTourApp(const QString& path, const QString& bundleID, KeyCode keyCode, ModifierFlags modifiers)
{
    DockApp app;
    app.name = QDir(path).dirName();
    app.bundleID = bundleID;
    app.path = path;
    app.keyCode = keyCode;
    app.modifiers = modifiers;
    return app;
}

void addCaps(TutorialPartsPage& page)
{
    QHBoxLayout* row = page.section(QStringLiteral("Key caps: unlit and lit, a long label, an empty one"));
    // Unlike addWidget, addItem does not reparent the widget, which is why each cap is given the
    // page as its parent when constructed.
    const auto add = [&](KeycapView* cap) { row->addItem(cap->layoutItem()); };
    add(new MainKeycapView(QStringLiteral("Tab"), false, &page));
    add(new MainKeycapView(QStringLiteral("Tab"), true, &page));
    add(new ModifierKeycapView(QStringLiteral("⌘"), QStringLiteral("command"), false, &page));
    add(new ModifierKeycapView(QStringLiteral("⌥"), QStringLiteral("option"), true, &page));
    add(new MainKeycapView(QStringLiteral("PageDown"), false, &page));
    add(new MainKeycapView(QStringLiteral("A very long key name"), true, &page));
    add(new MainKeycapView(QString(), false, &page));
}

void addAllAppsCards(TutorialPartsPage& page)
{
    QHBoxLayout* first = page.section(QStringLiteral("All-apps card: command stored, command and Tab held; option stored"));
    // The arguments run: stored modifiers, modifiers held now, trigger key down, esc just pressed.
    first->addItem((new KeyIllustrationView(AllAppsHotkeyStepCard::illustrationFor(kCommandFlag, kCommandFlag, true, false), &page))
                       ->layoutItem());
    first->addItem((new KeyIllustrationView(AllAppsHotkeyStepCard::illustrationFor(kOptionFlag | kCommandFlag, 0, false, false),
                                            &page))
                       ->layoutItem());
    QHBoxLayout* second = page.section(QStringLiteral("All-apps card: control stored, esc just pressed"));
    second->addItem(
        (new KeyIllustrationView(AllAppsHotkeyStepCard::illustrationFor(kControlFlag, 0, false, true), &page))->layoutItem());
}

void addLearningCards(TutorialPartsPage& page)
{
    QHBoxLayout* row = nullptr;
    int placed = 0;
    // States 0 to 3 are the four steps; state 4 is the last step again, marked completed. Two
    // cards go in a row, so states 0, 2 and 4 each open one, and only the first has a title.
    for (int state = 0; state <= 4; ++state) {
        if (placed % 2 == 0) row = page.section(placed == 0 ? QStringLiteral("Learning card: steps 1 to 4, then done") : QString());
        auto selection = std::make_unique<FirstLaunchHintSelection>(std::vector<DockApp>{}, DockApp{});
        // The clamp keeps the raw value within 0 to 3, as the result is dereferenced unchecked.
        selection->setStep(*firstLaunchStepFromRaw(std::min(state, 3)));
        selection->setCompletedAllSteps(state == 4);
        auto* card = new FirstLaunchLearningStepsView(*selection, {}, &page);
        // The height is asked for once and then fixed, so the step and completion must be set
        // before this.
        card->setFixedSize(420, card->heightForWidth(420));
        row->addWidget(card);
        page.selections.push_back(std::move(selection));
        ++placed;
    }
}

void addLessons(TutorialPartsPage& page, const DockApp& app)
{
    QHBoxLayout* first = page.section(QStringLiteral("Switch-app lesson (⌘ held, key down) and minimize lesson (action key taken)"));
    // The braces hold the app, the modifiers held, whether its key is down and whether esc was
    // just pressed.
    first->addItem((new KeyIllustrationView(switchAppKeys({app, kCommandFlag, true, false}), &page))->layoutItem());
    first->addItem((new KeyIllustrationView(actionKeySteps({app, 0, false, false}, QStringLiteral("M"),
                                                           L(QStringLiteral("最小化/反转最小化")), true, true, false),
                                            &page))
                       ->layoutItem());
    QHBoxLayout* second = page.section(QStringLiteral("Close lesson with its key cleared, esc just pressed"));
    second->addItem((new KeyIllustrationView(
                         actionKeySteps({app, 0, false, true}, QString(), L(QStringLiteral("关闭高亮卡片")), false, false, true), &page))
                        ->layoutItem());
}

const TourStepRegistrar tutorialPartsStep(700, QStringLiteral("tutorial-parts"), [](TourContext& tour) {
    std::vector<DockApp> apps;
    const ModifierFlags chords[] = {kCommandFlag, kOptionFlag | kShiftFlag, kControlFlag | kOptionFlag | kShiftFlag | kCommandFlag};
    for (const workspace::RunningApplication& running : workspace::runningApplications()) {
        const std::optional<QString> path = running.bundlePath();
        // Stopping at three keeps the index into chords in range. The apps taken get key codes 18,
        // 19 and 20, each with the chord at the same position.
        if (!path || path->isEmpty() || apps.size() == 3) continue;
        // A bundle is written only where no directory exists, so one already there is left alone.
        if (!QDir(*path).exists())
            sim::BundleWriter::write(*path, {running.bundleIdentifier().value_or(QString()), running.localizedName().value_or(QString())});
        apps.push_back(tutorialTourApp(*path, running.bundleIdentifier().value_or(QString()), KeyCode(18 + apps.size()),
                                       chords[apps.size()]));
    }
    // A copy, so changing its modifiers below leaves the first app's own card as it was. With no
    // usable app, a made-up one keeps the lessons drawable.
    DockApp lessonApp = apps.empty() ? tutorialTourApp(QStringLiteral("/Applications/Mail.app"), QStringLiteral("com.example.mail"), 18,
                                                       kCommandFlag | kShiftFlag)
                                     : apps.front();
    // Two modifiers, of which the switch lesson holds only command: the chord is shown half
    // pressed.
    lessonApp.modifiers = kCommandFlag | kShiftFlag;

    TutorialPartsPage page;
    addCaps(page);
    addAllAppsCards(page);
    addLearningCards(page);
    addLessons(page, lessonApp);
    QHBoxLayout* cards = page.section(QStringLiteral("App cards: the first selected"));
    // Replaces the 24 pixels section() sets. With no apps the title stands over an empty row.
    cards->setSpacing(10);
    for (size_t i = 0; i < apps.size(); ++i) cards->addItem((new AppHintCard(apps[i], i == 0, &page))->layoutItem());
    // Must precede show(): the page is then polished and laid out as a shown widget without
    // appearing on the screen.
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    page.adjustSize();
    // Gives anything timed that showing set off a second of virtual time before the picture is
    // taken.
    tour.environment().fastForwardBy(1.0);
    tour.saveScreenshot(page, QStringLiteral("tutorial-parts"));
});

} // namespace

} // namespace velmor::tour
