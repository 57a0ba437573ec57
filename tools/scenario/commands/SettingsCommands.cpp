// The switcher settings store, the exclusion rules and ignored apps, HUD toasts and the version and
// community service: `dump settings`, `dump excluded`, `toast …`, `dump toasts`, `http …`,
// `version …` and `qrcode …`. Every run gets a scripted maker's service (nothing leaves the machine)
// and an in-memory pasteboard; toasts shown stream as {"kind":"toast",…} lines.

#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/FakeHttpTransport.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/system/HttpTransport.h"
#include "platform/system/Pasteboard.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "services/AppInfoService.h"
#include "services/SwitcherSettings.h"
#include "toasts/HUDPanel.h"
#include "toasts/WindowManager.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace velmor::scenario {

namespace {

// The run's stand-ins, kept until the run ends.
struct SettingsState {
    std::shared_ptr<sim::FakeHttpTransport> transport;
    std::shared_ptr<sim::MemoryPasteboard> pasteboard;
};

// An absent value is written as an explicit null, so the key is present in the output either way.
// An empty string that is set stays "" and can be told apart from one that is not set.
QJsonValue optionalJson(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }
QJsonValue optionalJson(const std::optional<int>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

// Gives plain numbers with no rounding, so two frames compare equal in the output only when their
// coordinates really are equal.
QJsonObject rectJson(const platform::ScreenRect& r)
{
    return QJsonObject{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

QString phaseName(HUDPanel::Phase phase)
{
    // The switch has no default label, so a compiler that warns about unhandled enum values can
    // point here when a phase is added. The empty string after it is reached only by a value
    // outside the four cases.
    switch (phase) {
    case HUDPanel::Phase::fadingIn: return QStringLiteral("fadingIn");
    case HUDPanel::Phase::shown: return QStringLiteral("shown");
    case HUDPanel::Phase::fadingOut: return QStringLiteral("fadingOut");
    case HUDPanel::Phase::orderedOut: return QStringLiteral("orderedOut");
    }
    return {};
}

QJsonObject toastJson(const HUDPanel& panel)
{
    // Builds the fields that the streamed toast line and `dump toasts` have in common; each caller
    // then adds its own, the stack index there and index, alpha and phase here. A key added to
    // this object therefore shows up in both outputs.
    const HUDConfig& c = panel.config();
    QJsonObject o{{"id", c.id},
                  {"message", c.message},
                  {"systemImage", optionalJson(c.systemImage)},
                  {"style", rawValue(c.style)},
                  {"theme", rawValue(c.theme)},
                  {"verticalPosition", rawValue(c.verticalPosition)},
                  {"duration", c.duration},
                  {"level", panel.level()},
                  {"centerOnFullScreenFrame", c.centerOnFullScreenFrame},
                  {"skipWhileVisible", c.skipWhileVisible},
                  {"offsetX", c.offsetX},
                  {"offsetY", c.offsetY},
                  {"placed", panel.isPlaced()}};
    // The frame is left out, not written as null, while the panel has no place yet. A reader
    // should look at `placed` before asking for `frame`.
    if (panel.isPlaced()) o.insert("frame", rectJson(panel.frame()));
    return o;
}

const StreamRegistrar settingsStream("settings", [](ScenarioContext& ctx) -> std::function<void()> {
    // Fills the per-run state that the `http` command later reads through the same
    // ctx.state<SettingsState>() call. That command dereferences the transport without a null
    // check, so this stream has to be set up before any `http` line runs.
    auto& state = ctx.state<SettingsState>();
    state.transport = std::make_shared<sim::FakeHttpTransport>(&ctx.desktop().recorder());
    state.pasteboard = std::make_shared<sim::MemoryPasteboard>(&ctx.desktop());
    system::HttpTransport* previousTransport = system::installHttpTransport(state.transport.get());
    system::Pasteboard* previousPasteboard = system::installPasteboard(state.pasteboard.get());
    // Runs for each toast the window manager announces, whether a `toast` line or the code under
    // test asked for it. It holds ctx by reference, which is why the teardown removes it.
    const int observer = WindowManager::addHUDObserver([&ctx](const HUDPanel& panel, int stackIndex) {
        OutputLine line(QStringLiteral("toast"));
        const QJsonObject fields = toastJson(panel);
        // QJsonObject iterates in key order, not in the order of insertion, so the line starts
        // with centerOnFullScreenFrame and ends with verticalPosition, followed by `stack`.
        for (auto it = fields.begin(); it != fields.end(); ++it) line.add(it.key(), it.value());
        line.add(QStringLiteral("stack"), stackIndex);
        ctx.write(line);
    });
    return [previousTransport, previousPasteboard, observer, keep = state] {
        WindowManager::removeHUDObserver(observer);
        system::installPasteboard(previousPasteboard);
        system::installHttpTransport(previousTransport);
    };
});

// --- The maker's service ---

const CommandRegistrar httpCommand("http", [](ScenarioContext& ctx, const ScriptLine& line) {
    // Unknown keys and words are refused before anything is read, so a misspelt key ends in an
    // error instead of a silently used default.
    line.allowOnly({QStringLiteral("path"), QStringLiteral("status"), QStringLiteral("body"), QStringLiteral("delay")},
                   {QStringLiteral("hang")});
    sim::FakeHttpTransport::Answer answer;
    const QString path = line.required(QStringLiteral("path"));
    // Paths are given from the root, without scheme or host: /version is accepted, while version
    // is refused before an answer is registered.
    if (!path.startsWith(QLatin1Char('/'))) throw ScriptError(QStringLiteral("http: path= must start with /"));
    // A bare `http path=/x` therefore means an immediate 200 with an empty body; status, body and
    // delay each override one part of that.
    answer.status = static_cast<int>(line.optionalInteger(QStringLiteral("status")).value_or(200));
    answer.body = line.value(QStringLiteral("body")).value_or(QString()).toUtf8();
    answer.delay = line.optionalNumber(QStringLiteral("delay")).value_or(0);
    if (answer.delay < 0) throw ScriptError(QStringLiteral("http: delay= must be 0 or more"));
    answer.hang = line.hasWord(QStringLiteral("hang"));
    // Registers the scripted answer for this path and writes no output line. The answer matters
    // once something requests the path, so the script has to give it before the fetch it is meant
    // for.
    ctx.state<SettingsState>().transport->answer(path, answer);
});

OutputLine resultLine(const QString& command)
{
    // Starts the line that `version` and `qrcode` share. The caller adds its own fields and has to
    // write the line itself; nothing is sent from here.
    OutputLine out(QStringLiteral("result"));
    out.add(QStringLiteral("command"), command);
    return out;
}

// `immediate`: whether the answer came before the call returned (a cached value).
const CommandRegistrar versionCommand("version", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({QStringLiteral("fetch"), QStringLiteral("compare")});
    if (sub == QLatin1String("compare")) {
        line.allowOnly({}, {}, 3);
        // The subcommand counts as the first word, so `version compare 1.2 1.1` has three. The
        // exact count is needed because words[1] and words[2] are read below without further
        // checks.
        if (line.words.size() != 3) throw ScriptError(QStringLiteral("version compare: expected two versions"));
        OutputLine out = resultLine(QStringLiteral("version compare"));
        out.add(QStringLiteral("a"), line.words[1]).add(QStringLiteral("b"), line.words[2]);
        // The order of the arguments is significant: a is asked about against b, so swapping the
        // two words in the script asks the opposite question.
        out.add(QStringLiteral("newer"), AppInfoService::isVersion(line.words[1], line.words[2]));
        ctx.write(out);
        return;
    }
    line.allowOnly({}, {QStringLiteral("force")}, 1);
    const bool force = line.hasWord(QStringLiteral("force"));
    // The flag lives on the heap because the callback may run after this handler has returned. A
    // callback that runs inside the call still reads false and reports immediate=true; one that
    // runs later reads true and reports immediate=false.
    auto returned = std::make_shared<bool>(false);
    AppInfoService::shared().fetchLatestVersion(force, [&ctx, force, returned](const std::optional<QString>& version) {
        OutputLine out = resultLine(QStringLiteral("version fetch"));
        out.add(QStringLiteral("force"), force);
        out.add(QStringLiteral("immediate"), !*returned);
        // A fetch that yields no version still writes its line, with version null, so a script can
        // tell a failed answer from one that has not come yet.
        out.add(QStringLiteral("version"), optionalJson(version));
        ctx.write(out);
    });
    *returned = true;
});

const CommandRegistrar qrcodeCommand("qrcode", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.subcommand({QStringLiteral("fetch")});
    line.allowOnly({}, {QStringLiteral("force")}, 1);
    const bool force = line.hasWord(QStringLiteral("force"));
    // Same scheme as in `version fetch`: the flag turns true only after the call has returned, and
    // the callback shares ownership of it.
    auto returned = std::make_shared<bool>(false);
    AppInfoService::shared().fetchGroupQRCode(force, [&ctx, force, returned](const std::optional<QImage>& image) {
        OutputLine out = resultLine(QStringLiteral("qrcode fetch"));
        out.add(QStringLiteral("force"), force);
        out.add(QStringLiteral("immediate"), !*returned);
        // Only the size of the picture is reported, not its pixels: a 200 by 100 image gives
        // {"width":200,"height":100}, and no image gives null.
        out.add(QStringLiteral("image"), image ? QJsonValue(QJsonObject{{"width", image->width()}, {"height", image->height()}})
                                               : QJsonValue(QJsonValue::Null));
        ctx.write(out);
    });
    *returned = true;
});

// --- Toasts ---

const CommandRegistrar toastCommand("toast", [](ScenarioContext&, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("message"), QStringLiteral("id"), QStringLiteral("symbol"), QStringLiteral("style"),
                    QStringLiteral("theme"), QStringLiteral("position"), QStringLiteral("duration"),
                    QStringLiteral("offset-x"), QStringLiteral("offset-y"), QStringLiteral("level")},
                   {QStringLiteral("skip-while-visible"), QStringLiteral("full-screen-centre")});
    HUDConfig config;
    config.message = line.required(QStringLiteral("message"));
    // Toasts without an id share this identifier and so land in the same list in `dump toasts`; a
    // script that wants separate stacks has to name them.
    config.id = line.value(QStringLiteral("id")).value_or(QStringLiteral("switcherHud"));
    // Stays unset when the script names no symbol, and is then dumped as systemImage null.
    config.systemImage = line.value(QStringLiteral("symbol"));
    // optionalChoice limits the text to the listed words, and that is what allows the result of
    // fromRaw to be dereferenced unchecked. A word added to the list must also be a raw value of
    // the enum. Without the key, HUDConfig's own default stays; theme and position work the same
    // way.
    if (auto style = line.optionalChoice(QStringLiteral("style"), {"success", "info", "warning", "error"}))
        config.style = *fromRaw<HUDStyle>(*style);
    if (auto theme = line.optionalChoice(QStringLiteral("theme"), {"dark", "light", "glass"}))
        config.theme = *fromRaw<HUDMessageTheme>(*theme);
    if (auto position = line.optionalChoice(QStringLiteral("position"), {"top", "center", "bottom"}))
        config.verticalPosition = *fromRaw<ClipboardVerticalPosition>(*position);
    config.duration = line.optionalNumber(QStringLiteral("duration")).value_or(1.5);
    // Written as a negated comparison so that NaN is refused too: every comparison with NaN is
    // false, so a plain `< 0` test would let it through. Zero is accepted.
    if (!(config.duration >= 0)) throw ScriptError(QStringLiteral("toast: duration= must be 0 or more"));
    config.offsetX = line.optionalNumber(QStringLiteral("offset-x")).value_or(0);
    config.offsetY = line.optionalNumber(QStringLiteral("offset-y")).value_or(0);
    // Without level= the config keeps its built-in level, unlike duration and the offsets, which
    // get their defaults here.
    if (auto level = line.optionalInteger(QStringLiteral("level"))) config.level = static_cast<int>(*level);
    config.skipWhileVisible = line.hasWord(QStringLiteral("skip-while-visible"));
    config.centerOnFullScreenFrame = line.hasWord(QStringLiteral("full-screen-centre"));
    // This command writes nothing itself. The streamed toast line comes from the observer that the
    // settings stream registers, at the moment the manager announces the panel.
    WindowManager::shared().showHUD(config);
});

// {"toasts":[…]}: every listed toast, per identifier oldest first, with its frame (screen
// coordinates, y up), alpha, phase and place in its stack.
const DumpRegistrar toastsDump("toasts", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    QJsonArray toasts;
    // The panels are grouped by identifier and `index` restarts at 0 in each group, so id and
    // index together name one toast; index alone does not.
    for (const auto& [id, panels] : WindowManager::shared().hudWindows) {
        for (size_t i = 0; i < panels.size(); ++i) {
            QJsonObject o = toastJson(*panels[i]);
            o.insert("index", static_cast<int>(i));
            // Rounded to three decimals so that small floating-point differences in a fade do not
            // change the dump: 0.33349 becomes 333.49, then 333, then 0.333.
            o.insert("alpha", std::round(panels[i]->alpha() * 1000) / 1000);
            o.insert("phase", phaseName(panels[i]->phase()));
            toasts.append(o);
        }
    }
    out.add(QStringLiteral("toasts"), toasts);
});

// --- Settings ---

QJsonValue json(bool b) { return b; }
// The overloads cover the plain value types the getters return. There is none for an optional, so
// passing one to json() does not compile; such getters go through optionalJson.
QJsonValue json(const QString& s) { return s; }
QJsonValue json(double d) { return d; }
QJsonValue json(int i) { return i; }

// {"settings":{getter: value}}: every getter as the system reads it now; the selected card's frame
// rate for the main screen.
const DumpRegistrar settingsDump("settings", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    using S = SwitcherSettings;
    // Read once into a local, so the test for a value and the value written come from the same
    // read. No key code gives null.
    const auto keyCode = S::allAppsHotkeyKeyCode();
    // The keys repeat the getter names, and scripts compare against them, so renaming a key here
    // changes the output format. Each value comes from the getter, so any default or clamping it
    // applies is already included.
    QJsonObject o{
        {"allAppsHotkeyKeyCode", keyCode ? QJsonValue(int(*keyCode)) : QJsonValue(QJsonValue::Null)},
        {"allAppsHotkeyModifiers", static_cast<qint64>(S::allAppsHotkeyModifiers())},
        {"batchActionIncludesSelected", json(S::batchActionIncludesSelected())},
        {"titleMode", json(S::titleMode())},
        {"windowScope", json(S::windowScope())},
        {"focusMode", json(S::focusMode())},
        {"focusModeAction", json(S::focusModeAction())},
        {"autoConfirmOnRelease", json(S::autoConfirmOnRelease())},
        {"singleWindowPanel", json(S::singleWindowPanel())},
        {"windowIcons", json(S::windowIcons())},
        {"windowExclusionEnabled", json(S::windowExclusionEnabled())},
        {"idleThumbnailCaptureLimit", optionalJson(S::idleThumbnailCaptureLimit())},
        {"thumbnailCacheToDisk", json(S::thumbnailCacheToDisk())},
        {"screenshotQuality", json(S::screenshotQuality())},
        {"thumbnailRefresh", json(S::thumbnailRefresh())},
        {"thumbnailRefreshFrames", json(S::thumbnailRefreshFrames())},
        {"thumbnailCacheLimit", json(S::thumbnailCacheLimit())},
        {"thumbnailRefreshSensitivity", json(S::thumbnailRefreshSensitivity())},
        {"startupThumbnailPrewarm", json(S::startupThumbnailPrewarm())},
        {"selectedThumbnailFrameRate", optionalJson(S::selectedThumbnailFrameRate(screens::mainScreen()))},
        {"imageFit", json(S::imageFit())},
        {"glassPanelEnabled", json(S::glassPanelEnabled())},
        {"glassHighTransparency", json(S::glassHighTransparency())},
        {"offsetX", json(S::offsetX())},
        {"offsetY", json(S::offsetY())},
        {"verticalPosition", json(S::verticalPosition())},
        {"panelBackground", json(S::panelBackground())},
        {"pageAnimation", json(S::pageAnimation())},
        {"panelAnimationSpeed", json(S::panelAnimationSpeed())},
        {"floatTitleGlass", json(S::floatTitleGlass())},
        {"floatTitleGlassHighTransparency", json(S::floatTitleGlassHighTransparency())},
        {"floatTitleOpacity", json(S::floatTitleOpacity())},
        {"titleStyle", json(S::titleStyle())},
        {"titleSize", json(S::titleSize())},
        {"titleScrollSpeed", json(S::titleScrollSpeed())},
        {"titleColor", optionalJson(S::titleColor())},
        {"selectionColor", optionalJson(S::selectionColor())},
        {"closeEffect", json(S::closeEffect())},
        {"closeDirection", json(S::closeDirection())},
        {"closeAnimationSpeed", json(S::closeAnimationSpeed())},
        {"splitLayoutPosition", json(S::splitLayoutPosition())},
        {"splitLayoutStyle", json(S::splitLayoutStyle())},
        {"splitLayoutIsRadial", json(S::splitLayoutIsRadial())},
        {"splitQuickKeyEnabled", json(S::splitQuickKeyEnabled())},
    };
    // Built separately because each app becomes an object of its own. The stored path passes
    // through ctx.scriptPath before it is written.
    QJsonArray ignored;
    for (const GlobalIgnoredApp& app : S::globalIgnoredApps())
        ignored.append(QJsonObject{{"name", app.name}, {"bundleID", app.bundleID}, {"path", ctx.scriptPath(app.path)}});
    o.insert("globalIgnoredApps", ignored);
    // Rules and drafts are given as counts only; `dump excluded` shows what the rules do to the
    // windows.
    o.insert("exclusionRules", static_cast<int>(S::exclusionRules().size()));
    o.insert("exclusionDrafts", static_cast<int>(S::exclusionDrafts().size()));
    out.add(QStringLiteral("settings"), o);
});

// The world's windows as cards: the window server's entries, with the title the world holds and
// the owner as the workspace reports it.
std::vector<AXWindowInfo> worldCards(ScenarioContext& ctx)
{
    std::vector<AXWindowInfo> cards;
    const auto entries = windowserver::copyWindowInfo(windowserver::kCGWindowListOptionAll);
    // No list from the window server gives no cards, so `dump excluded` then reports an empty
    // window array instead of failing.
    if (!entries) return cards;
    // A local copy, so every card takes its title from the same state of the world.
    const sim::World world = ctx.desktop().world();
    for (const platform::Value& entry : *entries) {
        const auto wid = entry[windowserver::kCGWindowNumber].asUInt32();
        const auto pid = entry[windowserver::kCGWindowOwnerPID].asInt32();
        // An entry without a window number or owner pid is passed over: both are dereferenced
        // below, and the dump identifies a window by them.
        if (!wid || !pid || !entry.asDict()) continue;
        AXWindowInfo card;
        card.windowID = *wid;
        card.cgWindowInfo = platform::SharedValueDict::of(entry);
        // The title is looked up by window id in the simulated world. A window the world does not
        // list keeps the empty title of a new card.
        for (const sim::Window& w : world.windows)
            if (w.wid == *wid) card.title = w.title;
        card.owner.pid = *pid;
        // The pid is set in any case, but bundle id and name need a running application. Without
        // one the card has no bundle id, so it cannot count as an ignored app below.
        if (auto app = workspace::runningApplication(*pid)) {
            card.owner.bundleID = app->bundleIdentifier();
            card.owner.appName = app->localizedName().value_or(QString());
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

// {"enabled":…,"windows":[{"wid","pid","bundleID","title","ignoredApp","rule"}]}: the windows that
// the all-apps panel's ignored apps or an enabled exclusion rule leave out; "rule" is the first
// matching rule's id (null when only the ignored app applies).
const DumpRegistrar excludedDump("excluded", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const bool enabled = SwitcherSettings::windowExclusionEnabled();
    // Read regardless of `enabled`: windows of ignored apps are listed even while the exclusion
    // rules are switched off.
    const QSet<QString> ignored = SwitcherSettings::ignoredBundleIDs();
    std::vector<WindowExclusionRule> rules;
    // With exclusion switched off the list stays empty, so no window can be given a rule id. The
    // stored order is kept, because the first match below decides which id is shown.
    if (enabled)
        for (const WindowExclusionRule& rule : SwitcherSettings::exclusionRules())
            if (rule.enabled) rules.push_back(rule);
    const std::vector<AXWindowInfo> cards = worldCards(ctx);
    // The product's own exclusion decision for all cards at once. The rule loop below only looks
    // for the id behind that decision and does not replace it.
    const QSet<uint32_t> excluded = SwitcherSettings::excludedWindowIDs(cards);

    QJsonArray windows;
    for (const AXWindowInfo& card : cards) {
        // The bundle id is tested first because it may be absent; an app without one is never
        // treated as ignored here.
        const bool ignoredApp = card.owner.bundleID && ignored.contains(*card.owner.bundleID);
        std::optional<QString> matched;
        // A card outside the excluded set keeps rule null, even if a rule would match it taken
        // alone.
        if (excluded.contains(card.windowID)) {
            for (const WindowExclusionRule& rule : rules) {
                if (SwitcherSettings::matchesExclusionRule(rule, card)) {
                    // The id is written in upper case without braces, so scripts have to compare
                    // it in that form.
                    matched = rule.id.toString(QUuid::WithoutBraces).toUpper();
                    break;
                }
            }
        }
        // Either reason is enough to be listed: an ignored app without a matching rule appears
        // with rule null, a matched window of another app with ignoredApp false, and a window with
        // neither is dropped.
        if (!ignoredApp && !matched) continue;
        // The window id is an unsigned 32-bit number, for which QJsonValue has no constructor;
        // qint64 holds its whole range.
        windows.append(QJsonObject{{"wid", static_cast<qint64>(card.windowID)},
                                   {"pid", card.owner.pid},
                                   {"bundleID", optionalJson(card.owner.bundleID)},
                                   {"title", card.title},
                                   {"ignoredApp", ignoredApp},
                                   {"rule", optionalJson(matched)}});
    }
    out.add(QStringLiteral("enabled"), enabled);
    out.add(QStringLiteral("windows"), windows);
});

} // namespace

} // namespace velmor::scenario
