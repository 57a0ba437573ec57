// The application shell: `start [login-item]` launches the system through its application delegate;
// the status menu, alert answers and reopen act as the user would; `dump statusitem`, `dump
// mainwindow`, `dump logfile` and `dump language` show the shell's state; `trace entries on|off`
// streams calls into other subsystems' entry points.

#include "app/AppDelegate.h"
#include "platform/defaults/Defaults.h"
#include "platform/screens/Screens.h"
#include "platform/screens/Windowing.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/WindowingBackend.h"
#include "platform/system/System.h"
#include "platform/workspace/Workspace.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "services/AppLanguage.h"
#include "services/AppLogFileWriter.h"
#include "services/EntryTrace.h"
#include "services/LocalizationObserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace velmor::scenario {

namespace {

using Answer = sim::WindowingBackend::AlertAnswer;

// What `start` built, kept for the rest of the run.
struct ShellState {
    // Null until `start` has run; both delegateOf() and the check against a second start rely on
    // that.
    std::unique_ptr<AppDelegate> delegate;
    // 0 means that no sink is registered, so the tokens handed out must never be 0.
    int entryToken = 0;
    // The sink goes first, because tearing down the delegate may call traced entry points, and the
    // sink would then write to the context while the run is ending. The explicit reset() fixes
    // that order whatever order the members are declared in.
    ~ShellState()
    {
        if (entryToken) removeEntryTraceSink(entryToken);
        delegate.reset();
    }
};

// The guard for commands that need a running system. The message names the command, as in
// "status-menu: the system is not started (use start first)".
AppDelegate& delegateOf(ScenarioContext& ctx, const QString& command)
{
    auto& state = ctx.state<ShellState>();
    if (!state.delegate) throw ScriptError(QStringLiteral("%1: the system is not started (use start first)").arg(command));
    return *state.delegate;
}

// The shipped translations go into the simulated bundle's resources unless the script wrote its own.
void installShippedTranslations()
{
    const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/Localization"));
    const QDir target(QDir(system::resourcesDirectory()).filePath(QStringLiteral("Localization")));
    // The target folder is taken or left as a whole. If the script wrote a `Localization` folder
    // with a single language in it, none of the shipped ones are added beside it.
    if (!shipped.exists() || target.exists()) return;
    // Goes one level deep: each language folder and the files directly in it.
    for (const QString& folder : shipped.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Has to come before the copying, since QFile::copy() creates no folders. mkpath() also
        // makes the missing parents, `Localization` itself among them.
        QDir().mkpath(target.filePath(folder));
        const QDir from(shipped.filePath(folder));
        for (const QString& file : from.entryList(QDir::Files))
            QFile::copy(from.filePath(file), QDir(target.filePath(folder)).filePath(file));
    }
}

// Prints [x, y, width, height] in the window server's coordinates, so callers convert their frames
// with screens::toServer() first.
QJsonArray rectJson(const platform::ServerRect& r) { return QJsonArray{r.x, r.y, r.width, r.height}; }

// There is no default case, so a compiler can warn when the enum gains a value. The empty string
// is only for a value outside the list.
QString policyName(workspace::ActivationPolicy p)
{
    switch (p) {
    case workspace::ActivationPolicy::regular: return QStringLiteral("regular");
    case workspace::ActivationPolicy::accessory: return QStringLiteral("accessory");
    case workspace::ActivationPolicy::prohibited: return QStringLiteral("prohibited");
    }
    return {};
}

// The app-wide facts every shell dump carries: the activation policy and the windows on screen, as
// the simulation holds them (a dump makes no call of the system's and meets none of its faults).
void addAppFacts(ScenarioContext& ctx, OutputLine& out)
{
    // The simulation may hold no record of the system's own process; the policy then prints as
    // "prohibited".
    const std::optional<sim::App> self = ctx.desktop().app(ctx.desktop().ownPid());
    out.add(QStringLiteral("activationPolicy"),
            policyName(self ? self->policy : workspace::ActivationPolicy::prohibited));
    out.add(QStringLiteral("isActive"), ctx.desktop().frontmostPid() == ctx.desktop().ownPid());
    QJsonArray onScreen;
    // One entry for each visible window, so two windows with the same role give that role twice.
    for (const screens::WindowState& w : screens::windowing().windows())
        if (w.isVisible) onScreen.append(w.role);
    out.add(QStringLiteral("onScreen"), onScreen);
}

// The order matters: the second-start check comes before anything is changed, and the login-item
// flag and the translations are in place before the delegate exists, so launch code that reads
// them finds them. The delegate is stored in the state before it is told that launching has
// finished, so it outlives this command and delegateOf() can find it.
const CommandRegistrar start("start", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({}, {QStringLiteral("login-item")});
    auto& state = ctx.state<ShellState>();
    if (state.delegate) throw ScriptError(QStringLiteral("start: the system runs already"));
    ctx.desktop().setLaunchedAsLoginItem(line.hasWord(QStringLiteral("login-item")));
    installShippedTranslations();
    ctx.markStarted();
    state.delegate = std::make_unique<AppDelegate>();
    state.delegate->applicationDidFinishLaunching();
});

const CommandRegistrar statusMenu("status-menu", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({}, {}, 1);
    const QString item = line.subcommand({QStringLiteral("open"), QStringLiteral("hide"), QStringLiteral("quit")});
    // Called only for its check; the returned delegate isn't needed, as the choice goes through
    // the simulated menu.
    delegateOf(ctx, QStringLiteral("status-menu"));
    // Positions in the status menu, counted from 0: `quit` picks entry 3, and no word here stands
    // for entry 2. A change to the menu's order has to be followed here.
    const int index = item == QLatin1String("open") ? 0 : item == QLatin1String("hide") ? 1 : 3;
    if (!ctx.desktop().windowing().chooseStatusMenuItem(index))
        throw ScriptError(QStringLiteral("status-menu %1: the status item is not installed").arg(item));
});

// The answer is queued and this command doesn't look for an alert, so it can stand in the script
// ahead of the line that raises one.
const CommandRegistrar alert("alert", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("answer")});
    const QString answer = line.choice(QStringLiteral("answer"), {QStringLiteral("first"), QStringLiteral("second"),
                                                                   QStringLiteral("return"), QStringLiteral("escape")});
    // choice() has already limited the answer to the four words, so the last else can only be
    // `escape`. Buttons are counted from 0, which makes `second` index 1.
    Answer a;
    if (answer == QLatin1String("first")) a = {Answer::Kind::button, 0};
    else if (answer == QLatin1String("second")) a = {Answer::Kind::button, 1};
    else if (answer == QLatin1String("return")) a = {Answer::Kind::returnKey, 0};
    else a = {Answer::Kind::escapeKey, 0};
    ctx.desktop().windowing().queueAlertAnswer(a);
});

// Goes through the simulated desktop's windowing and not straight to the delegate.
const CommandRegistrar reopen("reopen", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({});
    ctx.desktop().windowing().reopen();
});

// Needs no running system: without a status item it prints `installed` as false and then the
// app-wide facts. With several items only the first is described.
const DumpRegistrar statusItemDump("statusitem", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const auto items = ctx.desktop().windowing().statusItems();
    out.add(QStringLiteral("installed"), !items.empty());
    if (!items.empty()) {
        const screens::StatusItemState& item = items.front();
        out.add(QStringLiteral("toolTip"), item.toolTip);
        // In points, as the status bar lays the item out (the picture carries more pixels on a dense screen).
        const QSizeF points = item.image.deviceIndependentSize();
        // deviceIndependentSize() divides the pixels by the image's ratio: 36 by 36 pixels at a
        // ratio of 2 print as [18, 18].
        out.add(QStringLiteral("image"), QJsonArray{qRound(points.width()), qRound(points.height())});
        QJsonArray menu;
        for (const screens::MenuItem& m : item.menu) {
            // Separators keep their place as "-", so an entry's place in this array is its
            // position in the menu, the number `status-menu` chooses by.
            if (m.isSeparator) menu.append(QStringLiteral("-"));
            else menu.append(QJsonObject{{"title", m.title}, {"keyEquivalent", m.keyEquivalent}});
        }
        out.add(QStringLiteral("menu"), menu);
        // Without a shared delegate, or when the delegate gives no frame for the button,
        // `buttonFrame` prints as null.
        AppDelegate* d = AppDelegate::shared();
        const auto frame = d ? d->statusItemButtonScreenFrame() : std::nullopt;
        out.add(QStringLiteral("buttonFrame"), frame ? QJsonValue(rectJson(screens::toServer(*frame))) : QJsonValue());
    }
    addAppFacts(ctx, out);
});

// The window and the router are looked up separately. With no main window the output has `exists`
// false and no window keys, but the router can still be printed.
const DumpRegistrar mainWindowDump("mainwindow", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    std::optional<screens::WindowState> window;
    // The loop runs to the end, so if more than one window has this role the last is kept.
    for (const screens::WindowState& w : ctx.desktop().windowing().windows())
        if (w.role == QLatin1String("mainWindow")) window = w;
    out.add(QStringLiteral("exists"), bool(window));
    if (window) {
        out.add(QStringLiteral("isVisible"), window->isVisible);
        out.add(QStringLiteral("isKey"), window->isKey);
        out.add(QStringLiteral("frame"), rectJson(screens::toServer(window->frame)));
        out.add(QStringLiteral("level"), window->level);
        out.add(QStringLiteral("styleMask"), qint64(window->styleMask));
        out.add(QStringLiteral("collectionBehavior"), qint64(window->collectionBehavior));
        out.add(QStringLiteral("hasShadow"), window->hasShadow);
        out.add(QStringLiteral("isOpaque"), window->isOpaque);
    }
    // Without a delegate, a main window controller or a router the `router` key is left out.
    // Within it, a missing overlay or route prints as null, so the object's keys stay the same.
    if (AppDelegate* d = AppDelegate::shared(); d && d->mainWindowController()) {
        if (AppRouter* r = d->mainWindowController()->window()->router()) {
            out.add(QStringLiteral("router"),
                    QJsonObject{{"overlay", r->overlay() ? QJsonValue(rawValue(*r->overlay())) : QJsonValue()},
                                {"addAppRoute", r->addAppRoute() ? QJsonValue(r->addAppRoute()->identifier()) : QJsonValue()},
                                {"batchAddPresented", r->batchAddPresented()},
                                {"appPickerPresented", r->appPickerPresented()},
                                {"ignoredAppsPickerPresented", r->ignoredAppsPickerPresented()}});
        }
    }
    addAppFacts(ctx, out);
});

// A file that can't be opened gives null, while an empty one gives [] or a count of 0, so the two
// can be told apart. Empty parts are skipped: "a\nb\n" counts as 2 lines, and blank lines between
// entries are not counted either.
QJsonValue fileLines(const QString& path, bool countOnly)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QJsonValue();
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (countOnly) return lines.size();
    return QJsonArray::fromStringList(lines);
}

const DumpRegistrar logFileDump("logfile", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    // Has to come before the reading, so that lines the writer still holds back are in the file.
    AppLogFileWriter::shared().flush();
    const QString path = AppLogFileWriter::logFilePath();
    out.add(QStringLiteral("lines"), fileLines(path, false));
    // The older file is only counted; null means that it couldn't be opened.
    out.add(QStringLiteral("oldLines"), fileLines(AppLogFileWriter::predecessorPath(path), true));
});

// Uses neither the context nor the shell's state, so it also answers before `start`.
// `AppleLanguages` is null when the defaults give no string array, which differs from an empty
// list.
const DumpRegistrar languageDump("language", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    out.add(QStringLiteral("current"), rawValue(currentAppLanguage()));
    out.add(QStringLiteral("language"), rawValue(effectiveAppLanguage()));
    out.add(QStringLiteral("isRightToLeft"), isRightToLeft());
    const auto apple = defaults::stringArray(QStringLiteral("AppleLanguages"));
    out.add(QStringLiteral("AppleLanguages"), apple ? QJsonValue(QJsonArray::fromStringList(*apple)) : QJsonValue());
});

const TraceRegistrar entries("entries", [](ScenarioContext& ctx, bool on) {
    auto& state = ctx.state<ShellState>();
    // An earlier sink is removed even for `on`, so switching on twice leaves one sink and each
    // call is printed once. The token is then cleared, so that neither a later `off` nor the
    // destructor removes the same sink again.
    if (state.entryToken) removeEntryTraceSink(state.entryToken);
    state.entryToken = 0;
    if (!on) return;
    // The sink keeps a reference to the context after this call returns. It must therefore be
    // removed while the context is alive, which `off` or the destructor of ShellState does.
    state.entryToken = addEntryTraceSink([&ctx](const QString& name, const platform::ValueDict& args) {
        OutputLine out(QStringLiteral("entry"));
        out.add(QStringLiteral("name"), name);
        // Modifier flags print as hex text, as everywhere else in the output.
        QJsonObject shown = valueToJson(platform::Value(args)).toObject();
        // The arguments are converted as a whole first, then these two are overwritten. One that
        // is absent is skipped, and one that isn't an integer keeps its plain conversion.
        for (const QString& flagsName : {QStringLiteral("modifiers"), QStringLiteral("triggerModifiers")}) {
            const auto found = args.find(flagsName);
            if (found == args.end()) continue;
            if (const std::optional<int64_t> flags = found->second.asInt64()) shown.insert(flagsName, hexText(uint64_t(*flags)));
        }
        out.add(QStringLiteral("args"), shown);
        ctx.write(out);
    });
});

} // namespace

} // namespace velmor::scenario
