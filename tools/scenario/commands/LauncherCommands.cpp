// The launcher store's operations as the main window calls them, auto-listen, the system Dock (its
// preference file, its live order and frame, a drop onto it), and the dumps of the launcher list
// and of the installed-apps scan.

#include "launcher/DockAppStore.h"
#include "launcher/DockAutoListenManager.h"
#include "launcher/DockBarApp.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "launcher/InstalledApp.h"
#include "launcher/KeyDisplay.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "platform/events/KeyChord.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DockPreferencesWriter.h"
#include "platform/sim/EventsBackend.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

// Registers the `launcher` and `dock` commands and the two dumps through namespace-scope
// constants, whose constructors run during static initialization. The `launcher` command and its
// dump work on the shared store and managers, so both go through the check below first; `dock`
// changes only the simulated desktop and the installed-apps dump only scans, so neither asks for a
// started system. A handler checks the options it accepts before it changes anything, and bad
// input leaves as a ScriptError. The launcher dump reads the same store that the subcommands
// write, so a script sees their result there.
void requireStarted(ScenarioContext& ctx, const QString& what)
{
    if (!ctx.isStarted()) throw ScriptError(QStringLiteral("%1: the system has not started (`start` first)").arg(what));
}

// Refuses a chord made of modifiers alone as well as one that fails to parse, so a caller may read
// keyCode without testing it. When the parser leaves no message, the error quotes the text as the
// script gave it.
events::KeyChord chordOf(const QString& text)
{
    QString error;
    auto chord = events::parseKeyChord(text, &error);
    if (!chord || !chord->keyCode) throw ScriptError(QStringLiteral("chord=: %1").arg(error.isEmpty() ? text : error));
    return *chord;
}

// --- launcher ---

void add(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({QStringLiteral("bundle"), QStringLiteral("name"), QStringLiteral("path"), QStringLiteral("chord")}, {}, 1);
    DockApp app;
    app.bundleID = line.required(QStringLiteral("bundle"));
    app.name = line.required(QStringLiteral("name"));
    app.path = ctx.resolvePath(line.required(QStringLiteral("path")));
    // Without chord= the three key fields keep the defaults of a fresh DockApp.
    if (auto chord = line.value(QStringLiteral("chord"))) {
        const events::KeyChord c = chordOf(*chord);
        app.keyCode = *c.keyCode;
        // Only the bits inside the four-modifier mask are kept, and the display text is built from
        // the masked value, so the text agrees with the stored keys.
        app.modifiers = c.modifierFlags & events::kFourModifiersMask;
        app.keyDisplay = hotkeyDisplayText(app.keyCode, app.modifiers);
    }
    app.source = DockApp::Source::manual;
    app.dateAdded = dispatch::now();
    // The add dialog's save: the entry replaces one of the same app, the list is ordered, saved and
    // its keys registered again.
    DockAppStore& store = DockAppStore::shared();
    // Copies every entry but those with the new bundle ID, so exactly one remains afterwards even
    // if the list held several: A, B, A plus a new A gives B, A before sorting.
    std::vector<DockApp> next;
    for (const DockApp& a : store.apps)
        if (a.bundleID != app.bundleID) next.push_back(a);
    next.push_back(app);
    // The assignment has to come before the other two steps: registerAll is handed store.apps and
    // would otherwise bind the keys of the old list.
    store.assignApps(DockAppStore::sortApps(next, {}));
    store.save();
    DockLaunchHotkeyManager::shared().registerAll(store.apps);
}

void remove(const ScriptLine& line)
{
    line.allowOnly({QStringLiteral("bundle")}, {}, 1);
    const QString bundle = line.required(QStringLiteral("bundle"));
    DockAppStore& store = DockAppStore::shared();
    // Starts from a record that holds only the ID. If the list has no such app, that bare record
    // is what goes to the store, and no error is raised here; if it has one, the full entry
    // replaces it.
    DockApp app;
    app.bundleID = bundle;
    for (const DockApp& a : store.apps)
        if (a.bundleID == bundle) app = a;
    store.remove(app);
}

// The batch dialog over the Dock's first ten apps, every one chosen, bound to modifier+digit.
void batchAdd(const ScriptLine& line)
{
    line.allowOnly({QStringLiteral("modifier")}, {}, 1);
    // The reverse of chordOf: a key code is refused and at least one modifier is required, so
    // `cmd` passes while cmd with a digit does not. Doing it in a lambda lets the result be const.
    const events::KeyChord chord = [&] {
        QString error;
        auto c = events::parseKeyChord(line.required(QStringLiteral("modifier")), &error);
        if (!c || c->keyCode || !c->modifierFlags) throw ScriptError(QStringLiteral("modifier=: a modifier such as cmd"));
        return *c;
    }();
    const auto dock = DockBarApp::loadPersistentApps();
    // Only a failed read stops here. A Dock that was read and holds no apps goes on and syncs an
    // empty list.
    if (!dock) throw ScriptError(QStringLiteral("launcher batch-add: the Dock's preferences cannot be read"));
    std::vector<DockApp> chosen;
    // The index picks both the app and its digit key, so the bound must hold for both lists: a
    // Dock of 3 apps gives 3 entries, one of 14 stops at 10.
    for (size_t i = 0; i < dock->size() && i < DockAutoListenManager::kMaxDockApps; ++i) {
        DockApp app;
        app.name = (*dock)[i].name;
        app.bundleID = (*dock)[i].bundleID;
        app.path = (*dock)[i].path;
        app.keyCode = DockAutoListenManager::kDigitKeyCodes[i];
        app.modifiers = chord.modifierFlags;
        app.keyDisplay = hotkeyDisplayText(app.keyCode, app.modifiers);
        chosen.push_back(app);
    }
    DockAppStore::shared().syncBatchApps(chosen);
}

// The started check runs before the subcommand is read, so before `start` even a misspelt
// subcommand reports that the system has not started.
const CommandRegistrar launcher("launcher", [](ScenarioContext& ctx, const ScriptLine& line) {
    requireStarted(ctx, QStringLiteral("launcher"));
    const QString sub = line.subcommand({QStringLiteral("add"), QStringLiteral("remove"), QStringLiteral("clear-all"),
                                         QStringLiteral("batch-add"), QStringLiteral("auto-listen"), QStringLiteral("sync")});
    if (sub == QLatin1String("add")) return add(ctx, line);
    if (sub == QLatin1String("remove")) return remove(line);
    if (sub == QLatin1String("batch-add")) return batchAdd(line);
    if (sub == QLatin1String("clear-all")) {
        line.allowOnly({}, {}, 1);
        return DockAppStore::shared().clearAll();
    }
    if (sub == QLatin1String("sync")) {
        line.allowOnly({}, {QStringLiteral("live")}, 1);
        return DockAutoListenManager::shared().requestSync(line.hasWord(QStringLiteral("live")));
    }
    // `auto-listen` is the one name left from the list above, so it is reached without a
    // comparison; a new subcommand must return before this point. Its on or off is a second plain
    // word, hence 2 where the others pass 1.
    line.allowOnly({}, {}, 2);
    const QString onOff = line.word(1, QStringLiteral("on or off"));
    if (onOff != QLatin1String("on") && onOff != QLatin1String("off"))
        throw ScriptError(QStringLiteral("launcher auto-listen: on or off"));
    DockAutoListenManager::shared().setEnabled(onOff == QLatin1String("on"));
});

// --- dock ---

void writePrefs(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({QStringLiteral("apps"), QStringLiteral("labels"), QStringLiteral("format")}, {QStringLiteral("atomic")}, 1);
    // Empty paths are dropped but empty labels are kept, because labels are matched by position:
    // with three paths, labels=A,,C leaves the second tile unlabelled. A list of labels that is
    // too short leaves the tiles at the end unlabelled too, since value(i) past the end is an
    // empty string. Without apps= a file with no tiles is written.
    const QStringList paths = line.value(QStringLiteral("apps")).value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList labels = line.value(QStringLiteral("labels")).value_or(QString()).split(QLatin1Char(','));
    std::vector<sim::DockPreferencesWriter::Tile> tiles;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        sim::DockPreferencesWriter::Tile tile;
        tile.path = ctx.resolvePath(paths[i]);
        // Labels default to the bundle's file name; an empty label is left out.
        const QString label = line.has(QStringLiteral("labels")) ? labels.value(i) : QFileInfo(tile.path).completeBaseName();
        if (!label.isEmpty()) tile.label = label;
        tiles.push_back(tile);
    }
    // An absent format= compares unequal to xml, so binary is the default.
    const auto format = line.optionalChoice(QStringLiteral("format"), {QStringLiteral("binary"), QStringLiteral("xml")})
                                == QLatin1String("xml")
                            ? sim::DockPreferencesWriter::Format::xml
                            : sim::DockPreferencesWriter::Format::binary;
    const auto mode = line.hasWord(QStringLiteral("atomic")) ? sim::DockPreferencesWriter::Mode::atomic
                                                             : sim::DockPreferencesWriter::Mode::inPlace;
    if (!sim::DockPreferencesWriter::write(ctx.desktop().dockPreferencesPath(), tiles, format, mode))
        throw ScriptError(QStringLiteral("dock prefs: cannot write the Dock's preference file"));
}

// The Dock list's frame as Accessibility reports it (server coordinates).
platform::ServerRect dockListFrame(ScenarioContext& ctx)
{
    return ctx.desktop().withWorld([](const sim::World& w) { return w.dock.listFrame(w); });
}

const CommandRegistrar dock("dock", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({QStringLiteral("prefs"), QStringLiteral("live"), QStringLiteral("frame"), QStringLiteral("drop")});
    if (sub == QLatin1String("prefs")) return writePrefs(ctx, line);
    if (sub == QLatin1String("live")) {
        line.allowOnly({QStringLiteral("titles")}, {QStringLiteral("off")}, 1);
        // Passing no value takes the override away again. The cast keeps every return of this
        // lambda void, whatever the setter returns.
        if (line.hasWord(QStringLiteral("off"))) return void(ctx.desktop().setDockLiveTitles(std::nullopt));
        // The split keeps empty parts, so a,,b is three titles with an empty one in the middle.
        ctx.desktop().setDockLiveTitles(line.required(QStringLiteral("titles")).split(QLatin1Char(',')));
        return;
    }
    if (sub == QLatin1String("frame")) {
        line.allowOnly({QStringLiteral("rect")}, {QStringLiteral("default")}, 1);
        if (line.hasWord(QStringLiteral("default"))) return void(ctx.desktop().setDockFrame(std::nullopt));
        ctx.desktop().setDockFrame(line.rect(QStringLiteral("rect")));
        return;
    }
    // A drag that ends over the Dock: the pointer moves there and the left button comes up.
    line.allowOnly({QStringLiteral("at")}, {}, 1);
    platform::ServerPoint at;
    if (auto text = line.value(QStringLiteral("at"))) {
        const QStringList xy = text->split(QLatin1Char(','));
        if (xy.size() != 2) throw ScriptError(QStringLiteral("dock drop at=: x,y"));
        at = {ScriptLine::toNumber(xy[0], QStringLiteral("at x")), ScriptLine::toNumber(xy[1], QStringLiteral("at y"))};
    } else {
        const platform::ServerRect frame = dockListFrame(ctx);
        // Without at= the drop lands in the middle of the list: a frame at 100,800 of 600×80 gives
        // 400,840.
        at = {frame.x + frame.width / 2, frame.y + frame.height / 2};
    }
    // The pointer must be over the Dock before the button comes up. No press is sent, so only the
    // end of a drag is played.
    ctx.desktop().events().moveMouse(at);
    ctx.desktop().events().mouseUp(at);
});

// --- dumps ---

QJsonObject appJson(ScenarioContext& ctx, const DockApp& a)
{
    // The path goes through scriptPath, not out as stored. The casts pick number types that
    // QJsonValue takes without ambiguity.
    return {{"name", a.name},
            {"bundleID", a.bundleID},
            {"path", ctx.scriptPath(a.path)},
            {"keyCode", int(a.keyCode)},
            {"modifiers", static_cast<qint64>(a.modifiers)},
            {"keyDisplay", a.keyDisplay},
            {"source", DockApp::rawValue(a.source)},
            {"dateAdded", a.dateAdded},
            {"autoOwned", a.autoOwned}};
}

// {"apps":[…], "autoListenEnabled", "autoListenManager":{"isRunning"}}: the launcher list in order
// with every record field.
const DumpRegistrar launcherDump("launcher", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    requireStarted(ctx, QStringLiteral("dump launcher"));
    const DockAppStore& store = DockAppStore::shared();
    QJsonArray apps;
    for (const DockApp& a : store.apps) apps.append(appJson(ctx, a));
    out.add(QStringLiteral("apps"), apps);
    out.add(QStringLiteral("autoListenEnabled"), store.autoListenEnabled);
    out.add(QStringLiteral("autoListenManager"), QJsonObject{{"isRunning", DockAutoListenManager::shared().isRunning}});
});

// {"apps":[{"name","path","bundleID"}]}: the installed-apps scan run now.
const DumpRegistrar installedDump("installed", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    QJsonArray apps;
    // The scan is called directly and its result is not kept here, so two dumps may differ if apps
    // changed between them.
    for (const InstalledApp& a : InstalledApp::scanInstalledApps())
        apps.append(QJsonObject{{"name", a.name}, {"path", ctx.scriptPath(a.path)}, {"bundleID", a.bundleID}});
    out.add(QStringLiteral("apps"), apps);
});

} // namespace

} // namespace velmor::scenario
