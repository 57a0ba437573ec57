// `snapshot tutorial view=NAME …`: one of the tutorial's views alone, in the light appearance the
// bubble forces, transparent around it (what a view draws beyond its box, shadows and glows, is in
// the picture); `content` is the whole bubble as the controller would show it. The bubble of a
// presentation (`snapshot tutorial path=…` without view=) is the bubble panel as shown now.

#include "scenario/commands/SnapshotKinds.h"
#include "scenario/commands/StoredThemeOverride.h"
#include "scenario/commands/ViewPicture.h"

#include "launcher/DockAppStore.h"
#include "platform/ax/Accessibility.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/events/KeyChord.h"
#include "platform/sim/Desktop.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "services/Localization.h"
#include "services/SwitcherSettings.h"
#include "switcher/SwitcherActionKey.h"
#include "tutorial/AllAppsHotkeyStepCard.h"
#include "tutorial/AppHintCard.h"
#include "tutorial/FirstLaunchHintController.h"
#include "tutorial/KeyablePanel.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchHintView.h"
#include "tutorial/FirstLaunchLearningStepsView.h"
#include "tutorial/FirstLaunchPermissionBanner.h"
#include "tutorial/KeyIllustrationView.h"
#include "tutorial/MainKeycapView.h"
#include "tutorial/ModifierFlagsObserver.h"
#include "tutorial/ModifierKeycapView.h"
#include "tutorial/StepKeyIllustrations.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace velmor::scenario {

namespace {

// The learning card takes the width it is given; pictures show it at a bubble's usual width.
constexpr int kTutorialCardWidth = 510;

// Three cases are kept apart: an absent key gives the caller's `absent`, the word none gives 0,
// and other text must parse as modifiers alone. So held=opt+cmd returns those two flags, while
// held=opt+cmd+1 throws because a key code came with them.
events::ModifierFlags modifierArgument(const ScriptLine& line, const QString& key, events::ModifierFlags absent)
{
    const std::optional<QString> text = line.value(key);
    if (!text) return absent;
    if (*text == u"none") return 0;
    QString error;
    const std::optional<events::KeyChord> chord = events::parseKeyChord(*text, &error);
    // The parse can succeed and still be refused here for carrying a key code. The message
    // therefore adds the colon and the parser's reason only when `error` has text.
    if (!chord || chord->keyCode)
        throw ScriptError(QStringLiteral("snapshot tutorial: %1= takes modifier names (\"opt+cmd\") or none, not %2%3")
                              .arg(key, *text, error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    return chord->modifierFlags;
}

DockApp lessonApp(const ScriptLine& line)
{
    const QString text = line.value(QStringLiteral("chord")).value_or(QStringLiteral("cmd+1"));
    QString error;
    const std::optional<events::KeyChord> chord = events::parseKeyChord(text, &error);
    if (!chord || !chord->keyCode)
        throw ScriptError(QStringLiteral("snapshot tutorial: chord= takes a hot key (\"cmd+1\"), not %1").arg(text));
    DockApp app;
    app.name = QStringLiteral("App");
    app.bundleID = QStringLiteral("com.example.app");
    app.keyCode = *chord->keyCode;
    app.modifiers = chord->modifierFlags;
    return app;
}

// One entry of the view table: the key=value names and bare words that the view accepts, and the
// function that builds its widget. renderTutorial checks the line against the two lists before it
// calls `make`, and adds the arguments common to all views (view, path, probe, scale) itself.
struct TutorialView {
    QStringList keys;
    QStringList words;
    std::function<std::unique_ptr<QWidget>(ScenarioContext&, const ScriptLine&)> make;
};

// "accessibility,screenRecording": the permissions named, in that order; both unless given.
std::vector<AppPermission> missingArgument(const ScriptLine& line)
{
    // Empty parts are skipped, so a value holding just a comma names nothing and yields an empty
    // list, meaning no permission is missing. That differs from leaving the key out, which yields
    // two. A name given twice is kept twice.
    const QString text = line.value(QStringLiteral("missing")).value_or(QStringLiteral("accessibility,screenRecording"));
    std::vector<AppPermission> missing;
    for (const QString& name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool known = false;
        // Names are compared with caseName, so the script's spelling is the enumerator's own. A
        // permission added to the enum has to be added to this list and to the message below
        // before a script can name it.
        for (AppPermission p : {AppPermission::accessibility, AppPermission::screenRecording, AppPermission::launchAtLogin})
            if (caseName(p) == name) {
                missing.push_back(p);
                known = true;
            }
        if (!known)
            throw ScriptError(QStringLiteral("snapshot tutorial: missing= takes accessibility, screenRecording, "
                                             "launchAtLogin, not %1").arg(name));
    }
    return missing;
}

// The world's Accessibility and Screen Recording permissions as `missing=` asks, for one picture.
class PermissionOverride {
public:
    // The initializers read the present permissions before the body changes them; the destructor
    // depends on that order. Both are set outright, not just the missing ones:
    // missing=accessibility turns trust off and screen recording on, even if recording was denied
    // before. launchAtLogin changes nothing here.
    PermissionOverride(ScenarioContext& ctx, const std::vector<AppPermission>& missing)
        : ctx(ctx), trusted(ax::isProcessTrusted()), recording(capture::preflightScreenCaptureAccess())
    {
        const auto lacks = [&](AppPermission p) { return std::find(missing.begin(), missing.end(), p) != missing.end(); };
        ctx.desktop().setTrusted(!lacks(AppPermission::accessibility)).setScreenRecording(!lacks(AppPermission::screenRecording));
    }
    ~PermissionOverride() { ctx.desktop().setTrusted(trusted).setScreenRecording(recording); }
    // A copy would put the saved permissions back a second time, at the end of its own life, so
    // copying is ruled out.
    PermissionOverride(const PermissionOverride&) = delete;
    PermissionOverride& operator=(const PermissionOverride&) = delete;

private:
    ScenarioContext& ctx;
    bool trusted;
    bool recording;
};

// The bubble over the launcher apps with a hot key, at a step, with the theme and permissions asked
// for; everything it observes lives as long as the picture.
class BubblePicture : public QWidget {
public:
    // `apps` must not be empty, since its first element becomes the selected app; makeBubble
    // checks this. The list is moved into the bubble only after `selection` has read it. If a bad
    // step= throws in the body, the members already built are destroyed, which restores the
    // permissions.
    BubblePicture(ScenarioContext& ctx, const ScriptLine& line, std::vector<DockApp> apps)
        : theme(ctx, line.value(QStringLiteral("theme"))), permissions(ctx, missingArgument(line)),
          selection(apps, apps.front())
    {
        // Scripts count steps from 1 and the raw values start at 0: step=3 asks for raw value 2,
        // and a line without step= shows the first step.
        const int64_t number = line.optionalInteger(QStringLiteral("step")).value_or(1);
        const std::optional<FirstLaunchStep> step = firstLaunchStepFromRaw(int(number - 1));
        if (!step) throw ScriptError(QStringLiteral("snapshot tutorial: step= takes 1…4, not %1").arg(number));
        selection.setStep(*step);
        selection.setCompletedAllSteps(line.hasWord(QStringLiteral("completed")));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        bubble = new FirstLaunchHintView(std::move(apps), flags, selection, kTutorialCardWidth, 0, {}, this);
        layout->addWidget(bubble);
        // The layout is activated before its size hint is read, so that the fixed size is taken
        // from a layout that already accounts for the bubble.
        layout->activate();
        setFixedSize(layout->sizeHint());
    }
    // The bubble holds on to `flags` and `selection`, which are members. Left to QWidget's
    // destructor, it would be deleted as a child only after those members were gone. Deleting it
    // here comes first, and also takes it off the parent's child list, so it isn't deleted twice.
    ~BubblePicture() override { delete bubble; }

private:
    // The declaration order matters: the theme and permissions are in force before the observer,
    // the selection and the bubble are made, and they are put back after those are destroyed.
    StoredThemeOverride theme;
    PermissionOverride permissions;
    ModifierFlagsObserver flags;
    FirstLaunchHintSelection selection;
    FirstLaunchHintView* bubble = nullptr;
};

// Keeps the launcher's order, so the first app with a hot key is the one selected in the picture.
std::unique_ptr<QWidget> makeBubble(ScenarioContext& ctx, const ScriptLine& line)
{
    std::vector<DockApp> apps;
    for (const DockApp& app : DockAppStore::shared().apps)
        if (app.hasHotkey()) apps.push_back(app);
    if (apps.empty()) throw ScriptError(QStringLiteral("snapshot tutorial: view=content needs a launcher app with a hot key"));
    return std::make_unique<BubblePicture>(ctx, line, std::move(apps));
}

// Builds the key row for one lesson. The switch lesson returns early and reads neither key= nor
// the word action; these matter to minimize and close alone.
std::unique_ptr<QWidget> makeStepKeys(ScenarioContext&, const ScriptLine& line)
{
    const QString lesson = line.choice(QStringLiteral("lesson"),
                                       {QStringLiteral("switch"), QStringLiteral("minimize"), QStringLiteral("close")});
    // With no arguments this is cmd+1 with no modifier held, nothing pressed and no esc.
    const LessonKeys keys{lessonApp(line), modifierArgument(line, QStringLiteral("held"), 0),
                          line.hasWord(QStringLiteral("pressed")), line.hasWord(QStringLiteral("esc"))};
    if (lesson == u"switch") return std::make_unique<KeyIllustrationView>(switchAppKeys(keys));
    // Past the switch case just two lessons remain, so one flag decides the action, the title and
    // the last two arguments of actionKeySteps, exactly one of which is true.
    const bool minimize = lesson == u"minimize";
    const SwitcherActionKey action = minimize ? SwitcherActionKey::minimize : SwitcherActionKey::close;
    // key= changes the text on the keycap only; the action and its title still follow the lesson.
    const QString keyText = line.value(QStringLiteral("key")).value_or(displayText(action));
    const QString title = minimize ? L(QStringLiteral("最小化/反转最小化")) : L(QStringLiteral("关闭高亮卡片"));
    return std::make_unique<KeyIllustrationView>(
        actionKeySteps(keys, keyText, title, line.hasWord(QStringLiteral("action")), minimize, !minimize));
}

// The learning card observes a selection, which lives as long as the picture's view.
class LearningCardHolder : public QWidget {
public:
    // The selection starts with no apps and a default one, because this picture sets just the step
    // and the completed state.
    LearningCardHolder(FirstLaunchStep step, bool completed)
        : selection(std::vector<DockApp>{}, DockApp{})
    {
        selection.setStep(step);
        selection.setCompletedAllSteps(completed);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new FirstLaunchLearningStepsView(selection, {}, this));
        // The width is given and the height follows from it, so the height is asked for at that
        // same width.
        setFixedSize(kTutorialCardWidth, layout->heightForWidth(kTutorialCardWidth));
    }

private:
    FirstLaunchHintSelection selection;
};

// The table is built on the first call and shared afterwards. An argument that a maker reads must
// also be in its entry's lists, or allowOnly turns the line down before the maker runs. The map
// sorts by name, which gives the order of names in renderTutorial's error message.
const std::map<QString, TutorialView>& tutorialViews()
{
    static const std::map<QString, TutorialView> views{
        {QStringLiteral("keycap"),
         {{QStringLiteral("label")}, {QStringLiteral("highlight")}, [](ScenarioContext&, const ScriptLine& line) -> std::unique_ptr<QWidget> {
              return std::make_unique<MainKeycapView>(line.value(QStringLiteral("label")).value_or(QString()),
                                                      line.hasWord(QStringLiteral("highlight")));
          }}},
        {QStringLiteral("modifier-keycap"),
         {{QStringLiteral("symbol"), QStringLiteral("name")},
          {QStringLiteral("highlight")},
          [](ScenarioContext&, const ScriptLine& line) -> std::unique_ptr<QWidget> {
              return std::make_unique<ModifierKeycapView>(line.value(QStringLiteral("symbol")).value_or(QStringLiteral("⌘")),
                                                          line.value(QStringLiteral("name")).value_or(QStringLiteral("command")),
                                                          line.hasWord(QStringLiteral("highlight")));
          }}},
        {QStringLiteral("all-apps-card"),
         {{QStringLiteral("modifiers"), QStringLiteral("held")},
          {QStringLiteral("pressed"), QStringLiteral("esc")},
          [](ScenarioContext&, const ScriptLine& line) -> std::unique_ptr<QWidget> {
              // Without modifiers= the card shows the stored setting, so the picture follows the
              // scenario's settings. modifiers=none is different: it passes 0, whatever is stored.
              const events::ModifierFlags stored =
                  modifierArgument(line, QStringLiteral("modifiers"), SwitcherSettings::allAppsHotkeyModifiers());
              return std::make_unique<KeyIllustrationView>(AllAppsHotkeyStepCard::illustrationFor(
                  stored, modifierArgument(line, QStringLiteral("held"), 0), line.hasWord(QStringLiteral("pressed")),
                  line.hasWord(QStringLiteral("esc"))));
          }}},
        {QStringLiteral("learning-card"),
         {{QStringLiteral("step")}, {QStringLiteral("completed")}, [](ScenarioContext&, const ScriptLine& line) -> std::unique_ptr<QWidget> {
              const int64_t number = line.optionalInteger(QStringLiteral("step")).value_or(1);
              const std::optional<FirstLaunchStep> step = firstLaunchStepFromRaw(int(number - 1));
              if (!step) throw ScriptError(QStringLiteral("snapshot tutorial: step= takes 1…4, not %1").arg(number));
              return std::make_unique<LearningCardHolder>(*step, line.hasWord(QStringLiteral("completed")));
          }}},
        {QStringLiteral("step-keys"),
         {{QStringLiteral("lesson"), QStringLiteral("chord"), QStringLiteral("key"), QStringLiteral("held")},
          {QStringLiteral("pressed"), QStringLiteral("action"), QStringLiteral("esc")},
          makeStepKeys}},
        {QStringLiteral("banner"),
         {{QStringLiteral("missing")}, {}, [](ScenarioContext&, const ScriptLine& line) -> std::unique_ptr<QWidget> {
              // The list goes straight to the banner; unlike view=content, no PermissionOverride
              // is made, so the desktop's permissions stay as they are.
              auto banner = std::make_unique<FirstLaunchPermissionBanner>(missingArgument(line), nullptr);
              banner->setFixedSize(kTutorialCardWidth, banner->heightForWidth(kTutorialCardWidth));
              return banner;
          }}},
        {QStringLiteral("content"),
         {{QStringLiteral("missing"), QStringLiteral("step"), QStringLiteral("theme")}, {QStringLiteral("completed")}, makeBubble}},
        {QStringLiteral("app-card"),
         {{QStringLiteral("bundle")}, {QStringLiteral("selected")}, [](ScenarioContext&, const ScriptLine& line) -> std::unique_ptr<QWidget> {
              const QString bundle = line.required(QStringLiteral("bundle"));
              // The first app with this bundle ID is drawn; if none matches, the loop ends and the
              // error below is thrown.
              for (const DockApp& app : DockAppStore::shared().apps)
                  if (app.bundleID == bundle)
                      return std::make_unique<AppHintCard>(app, line.hasWord(QStringLiteral("selected")));
              throw ScriptError(QStringLiteral("snapshot tutorial: no launcher app %1").arg(bundle));
          }}},
    };
    return views;
}

// The bubble panel as shown now: its content at the panel's size and alpha.
QImage renderTutorialPanel(const ScriptLine& line)
{
    // Arguments of single views, such as step= or missing=, are not accepted here, because the
    // panel is drawn in the state it is already in.
    line.allowOnly({QStringLiteral("path"), QStringLiteral("probe"), QStringLiteral("scale")}, {}, 1);
    FirstLaunchHintController& controller = FirstLaunchHintController::shared();
    QWidget* view = controller.view();
    if (!view || !controller.panel()) throw ScriptError(QStringLiteral("snapshot tutorial: no bubble is shown"));
    const screens::WindowState state = controller.panel()->panel().state();
    const double scale = snapshotScale(line);
    // Fractional sizes are rounded up so that the last partial point isn't cut off: a width of
    // 510.5 gives 511.
    const QSize size(int(std::ceil(state.frame.width)), int(std::ceil(state.frame.height)));
    // Must come before the render below, so that the children are drawn at their places for the
    // present panel.
    controller.panel()->layOutContent();
    // The image is allocated in pixels, and the device pixel ratio lets the painter keep working
    // in points: 510 by 300 at scale 2 gives 1020 by 600 pixels.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialized memory, so it has to be cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The alpha belongs to the window, not to the view, so it is applied through the painter; a
    // panel halfway through a fade is drawn at half strength.
    painter.setOpacity(state.alphaValue);
    // DrawChildren without DrawWindowBackground keeps Qt from filling the view's background, so
    // uncovered areas stay transparent.
    view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Without view= the shown panel is drawn; otherwise the name picks a table entry, whose widget is
// built for this one picture.
QImage renderTutorial(ScenarioContext& ctx, const ScriptLine& line)
{
    const std::optional<QString> name = line.value(QStringLiteral("view"));
    if (!name) return renderTutorialPanel(line);
    const auto it = tutorialViews().find(*name);
    if (it == tutorialViews().end()) {
        QStringList names;
        for (const auto& [n, v] : tutorialViews()) names << n;
        throw ScriptError(QStringLiteral("snapshot tutorial: view=%1 is no tutorial view (%2)").arg(*name, names.join(u'|')));
    }
    const TutorialView& kind = it->second;
    // The check runs before `make`, so a misspelt argument fails before a widget is built or a
    // theme or permission is overridden.
    line.allowOnly(kind.keys + QStringList{QStringLiteral("view"), QStringLiteral("path"), QStringLiteral("probe"),
                                           QStringLiteral("scale")},
                   kind.words, 1);
    // The size is the larger of the widget's own and its hint, taken per dimension: 510 by 200
    // with a hint of 480 by 220 gives 510 by 220.
    return renderViewAlone(ctx, kind.make(ctx, line), snapshotScale(line), screens::Appearance::light,
                           [](const QWidget& view) { return view.size().expandedTo(view.sizeHint()); });
}

// Constructing this static object registers the kind at startup, so no other code here refers to
// it. The accepted arguments depend on view=, which is why renderTutorial and renderTutorialPanel
// check them.
const SnapshotRegistrar tutorialSnapshot(QStringLiteral("tutorial"), SnapshotKind{{}, {}, renderTutorial, true});

} // namespace

} // namespace velmor::scenario
