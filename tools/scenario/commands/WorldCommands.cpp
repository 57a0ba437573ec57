// The simulated world: displays, Spaces, apps and windows, the changes a user or an app makes to
// them, scripted faults, permissions and languages, and `dump world`. Each line checks what it
// names (a window, an app, a Space) before it reaches the simulation, so a typo is an error line
// rather than a silent no-op.

#include "platform/sim/CallCatalogue.h"
#include "platform/sim/Desktop.h"
#include "platform/system/LoginItemStatusName.h"
#include "platform/system/Pasteboard.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

using sim::World;

// --- Lookups that turn an unknown name into a script error ---

uint32_t existingWindow(ScenarioContext& ctx, const ScriptLine& line)
{
    const auto wid = static_cast<uint32_t>(line.integer(key("wid")));
    const bool known = ctx.desktop().withWorld([&](const World& w) {
        // A closed window can still have a record in the world, so finding one is not enough: a
        // record marked closed counts as unknown here.
        const sim::Window* win = w.window(wid);
        return win && !win->closed;
    });
    // The message starts with the line's own command, which lets every command that takes wid=
    // share this helper and still report its own name.
    if (!known) throw ScriptError(QStringLiteral("%1: no window wid=%2").arg(line.command).arg(wid));
    return wid;
}

// Counterpart of existingWindow for pid=. It asks for a live app because the world's app list also
// holds terminated ones, which the dump below has to skip.
int32_t runningApp(ScenarioContext& ctx, const ScriptLine& line)
{
    const auto pid = static_cast<int32_t>(line.integer(key("pid")));
    if (!ctx.desktop().withWorld([&](const World& w) { return w.liveApp(pid) != nullptr; })) {
        throw ScriptError(QStringLiteral("%1: no running app pid=%2").arg(line.command).arg(pid));
    }
    return pid;
}

// Throws at the first id the world does not have. An empty list passes, so a command whose Space
// option was left out can call this without a test of its own.
void requireSpaces(ScenarioContext& ctx, const ScriptLine& line, const std::vector<uint64_t>& spaces)
{
    for (uint64_t s : spaces) {
        if (!ctx.desktop().withWorld([&](const World& w) { return w.spaces.count(s) > 0; })) {
            throw ScriptError(QStringLiteral("%1: no Space %2").arg(line.command).arg(s));
        }
    }
}

// Turns the signed integers of a list option into the unsigned ids the simulation uses. Order and
// duplicates stay as written.
std::vector<uint64_t> spaceList(const ScriptLine& line, const QString& name)
{
    std::vector<uint64_t> out;
    for (int64_t v : line.integerList(name)) out.push_back(static_cast<uint64_t>(v));
    return out;
}

// The fallback applies only when the option is absent. A value that is given goes through choice
// with yes and no as its permitted words, and comparing with yes makes no come out as false.
bool yesNo(const ScriptLine& line, const QString& name, bool fallback)
{
    if (!line.has(name)) return fallback;
    return line.choice(name, {key("yes"), key("no")}) == QLatin1String("yes");
}

// Exact and case-sensitive, so On or 1 throws. The second argument serves the message alone:
// callers pass the option with its equals sign, which reads as "screen= must be on or off".
bool onOff(const QString& text, const QString& what)
{
    if (text == QLatin1String("on")) return true;
    if (text == QLatin1String("off")) return false;
    throw ScriptError(QStringLiteral("%1 must be on or off").arg(what));
}

// --- World building ---

const CommandRegistrar world("world", [](ScenarioContext& ctx, const ScriptLine& line) {
    // This handler validates and changes nothing in the world. The allow-list limits what may
    // appear, and the comparison after it also insists that the word bare is really there.
    line.allowOnly({}, {key("bare")});
    if (line.words != QStringList{key("bare")}) throw ScriptError(QStringLiteral("world: expected bare"));
    // The runner builds a bare desktop when the script's first command is this one.
    if (!ctx.isFirstCommand()) throw ScriptError(QStringLiteral("world bare: only as the script's first command"));
});

// One command with three outcomes, chosen by the word remove and by whether the id exists: remove
// the display, change the frame of an existing one, or add a new one.
const CommandRegistrar display("display", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("id"), key("frame"), key("visible"), key("scale"), key("hz")}, {key("remove")});
    const auto id = static_cast<uint32_t>(line.integer(key("id")));
    const bool exists = ctx.desktop().withWorld([&](const World& w) { return w.display(id) != nullptr; });
    if (line.hasWord(key("remove"))) {
        if (!exists) throw ScriptError(QStringLiteral("display remove: no display id=%1").arg(id));
        ctx.desktop().removeDisplay(id);
        return;
    }
    if (exists) {
        // Refused instead of ignored, because the change below passes on just the two frames and a
        // new scale or rate would get lost without a word.
        if (line.has(key("scale")) || line.has(key("hz"))) {
            throw ScriptError(QStringLiteral("display: a display's scale and hz are fixed once added"));
        }
        // A change needs frame=, read here with rect, while adding a display reads it with
        // optionalRect and may go without. A missing visible= is handed on as an empty optional.
        ctx.desktop().setDisplayFrame(id, line.rect(key("frame")), line.optionalRect(key("visible")));
        return;
    }
    sim::DisplaySpec spec;
    spec.id = id;
    // Options that were not given leave the defaults of DisplaySpec untouched, so `display id=2`
    // is enough to add a display.
    if (auto frame = line.optionalRect(key("frame"))) spec.frame = *frame;
    spec.visibleFrame = line.optionalRect(key("visible"));
    if (auto scale = line.optionalNumber(key("scale"))) spec.scale = *scale;
    if (auto hz = line.optionalNumber(key("hz"))) spec.hz = *hz;
    ctx.desktop().addDisplay(spec);
});

const CommandRegistrar space("space", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("id"), key("display"), key("type")}, {key("current")});
    sim::SpaceSpec spec;
    spec.id = static_cast<uint64_t>(line.integer(key("id")));
    // 0 stands for "no display named" and is treated that way in the check below.
    spec.display = static_cast<uint32_t>(line.optionalInteger(key("display")).value_or(0));
    spec.type = line.optionalChoice(key("type"), {key("desktop"), key("fullscreen")}).value_or(key("desktop"))
                        == QLatin1String("fullscreen")
                    ? sim::kSpaceFullScreen
                    : sim::kSpaceDesktop;
    spec.current = line.hasWord(key("current"));
    // The checks run on a const World and finish before addSpace is called, so a refused line
    // leaves the world as it was.
    ctx.desktop().withWorld([&](const World& w) {
        if (w.spaces.count(spec.id)) throw ScriptError(QStringLiteral("space: Space %1 exists already").arg(spec.id));
        // A named display must exist, and without a name it is enough that the world has some
        // display. In a world with none, a line without display= fails with "no display yet",
        // while display=5 fails with "no display 5".
        if (spec.display ? !w.display(spec.display) : w.displays.empty()) {
            throw ScriptError(QStringLiteral("space: no display %1").arg(spec.display ? QString::number(spec.display) : key("yet")));
        }
    });
    ctx.desktop().addSpace(spec);
});

const CommandRegistrar app("app", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("pid"), key("bundle"), key("name"), key("path"), key("policy")},
                   {key("hidden"), key("frontmost"), key("hung")});
    sim::AppSpec spec;
    spec.pid = static_cast<int32_t>(line.integer(key("pid")));
    // The bundle id may be missing and then stays an empty optional, which the dump shows by
    // leaving out its key. The name is required.
    spec.bundleId = line.value(key("bundle"));
    spec.name = line.required(key("name"));
    if (auto path = line.value(key("path"))) {
        ctx.resolvePath(*path); // a path outside the root is an error here, not a silent surprise
        // The spec keeps the path as the script wrote it. The call above is made for its error,
        // and its result is dropped.
        spec.path = *path;
    }
    const QString policy = line.optionalChoice(key("policy"), {key("regular"), key("accessory"), key("prohibited")})
                               .value_or(key("regular"));
    spec.policy = policy == QLatin1String("accessory")    ? workspace::ActivationPolicy::accessory
                  : policy == QLatin1String("prohibited") ? workspace::ActivationPolicy::prohibited
                                                          : workspace::ActivationPolicy::regular;
    spec.hidden = line.hasWord(key("hidden"));
    spec.frontmost = line.hasWord(key("frontmost"));
    // What blocks a pid is a live app, not any record with that number. The check comes before
    // launchApp so that a refused line launches nothing.
    if (ctx.desktop().withWorld([&](const World& w) { return w.liveApp(spec.pid) != nullptr; })) {
        throw ScriptError(QStringLiteral("app: pid %1 runs already").arg(spec.pid));
    }
    ctx.desktop().launchApp(spec);
    // Being hung is not part of the AppSpec filled above. It is a behaviour addressed by pid, so
    // it is set once the app with that pid has been launched.
    if (line.hasWord(key("hung"))) {
        // Every accessibility call then fails with -25204 after the messaging time-out.
        sim::AppBehaviour behaviour;
        behaviour.hung = true;
        ctx.desktop().setBehaviour(spec.pid, behaviour);
    }
});

const CommandRegistrar window("window", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("wid"), key("pid"), key("title"), key("frame"), key("space"), key("spaces"), key("layer"),
                    key("alpha"), key("subrole"), key("role"), key("element"), key("element-id"), key("tags")},
                   {key("minimized"), key("fullscreen")});
    sim::WindowSpec spec;
    spec.wid = static_cast<uint32_t>(line.integer(key("wid")));
    // The owner has to be running already, so a script's app line must come before the window
    // lines that use its pid.
    spec.pid = runningApp(ctx, line);
    spec.title = line.value(key("title")).value_or(QString());
    if (auto frame = line.optionalRect(key("frame"))) spec.frame = *frame;
    // Both options fill the same list, and the later assignment would replace the earlier one, so
    // giving both is an error.
    if (line.has(key("space")) && line.has(key("spaces"))) throw ScriptError(QStringLiteral("window: space= or spaces=, not both"));
    if (line.has(key("space"))) spec.spaces = {static_cast<uint64_t>(line.integer(key("space")))};
    if (line.has(key("spaces"))) spec.spaces = spaceList(line, key("spaces"));
    // One check covers both spellings: space=3 arrives as the list {3}, spaces= as its full list.
    // With neither, the spec's own list is checked as it stands.
    requireSpaces(ctx, line, spec.spaces);
    spec.layer = line.optionalInteger(key("layer")).value_or(0);
    spec.alpha = line.optionalNumber(key("alpha")).value_or(1.0);
    spec.minimized = line.hasWord(key("minimized"));
    spec.fullScreen = line.hasWord(key("fullscreen"));
    if (auto role = line.value(key("role"))) spec.role = *role;
    if (auto subrole = line.value(key("subrole"))) spec.subrole = *subrole;
    // Four words are permitted and normal is the default, so the last branch of the chain below
    // can only mean normal.
    const QString element = line.optionalChoice(key("element"), {key("normal"), key("none"), key("stale"), key("husk")})
                                .value_or(key("normal"));
    spec.element = element == QLatin1String("none")    ? sim::ElementKind::none
                   : element == QLatin1String("stale")  ? sim::ElementKind::stale
                   : element == QLatin1String("husk")   ? sim::ElementKind::husk
                                                        : sim::ElementKind::normal;
    // The element id and the tags are set only when given. Otherwise the spec keeps its own
    // defaults, and openWindow sees no difference between an omitted option and an untouched
    // field.
    if (auto id = line.optionalInteger(key("element-id"))) spec.elementId = static_cast<uint64_t>(*id);
    if (auto tags = line.optionalInteger(key("tags"))) spec.tags = static_cast<uint64_t>(*tags);
    // Stricter than existingWindow: the closed flag is not looked at, so a wid stays taken as long
    // as the world has a record of it, even a closed one.
    if (ctx.desktop().withWorld([&](const World& w) { return w.window(spec.wid) != nullptr; })) {
        throw ScriptError(QStringLiteral("window: wid %1 exists already").arg(spec.wid));
    }
    ctx.desktop().openWindow(spec);
});

// --- Changes a user or an app makes ---

const CommandRegistrar moveToSpace("move-to-space", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("wid"), key("spaces")});
    const uint32_t wid = existingWindow(ctx, line);
    const auto spaces = spaceList(line, key("spaces"));
    // Window and Spaces are both checked before the move, so a wrong id in the list leaves the
    // window where it was.
    requireSpaces(ctx, line, spaces);
    ctx.desktop().moveToSpaces(wid, spaces);
});

// Changes that name one window or one app and nothing else.
const bool singleTargetChanges = [] {
    using WindowChange = sim::Desktop& (sim::Desktop::*)(uint32_t);
    using AppChange = sim::Desktop& (sim::Desktop::*)(int32_t);
    // Each row pairs a command word with the Desktop method that carries it out. The methods of
    // one table share a signature, so a single handler body serves all its rows, and another
    // change of the same shape needs just a new row.
    const std::pair<const char*, WindowChange> windowChanges[] = {
        {"minimize", &sim::Desktop::minimize}, {"restore", &sim::Desktop::restore}, {"ax-destroy", &sim::Desktop::destroyElement}};
    const std::pair<const char*, AppChange> appChanges[] = {
        {"hide", &sim::Desktop::hideApp}, {"unhide", &sim::Desktop::unhideApp}, {"terminate", &sim::Desktop::terminateApp}};
    for (const auto& [name, change] : windowChanges) {
        // The method pointer is captured by value because the table is local to this lambda and
        // gone by the time a script runs the command.
        ScenarioCommands::registerCommand(key(name), [change](ScenarioContext& ctx, const ScriptLine& line) {
            line.allowOnly({key("wid")});
            (ctx.desktop().*change)(existingWindow(ctx, line));
        });
    }
    // The same scheme for apps, kept in a table of its own because these methods take a signed pid
    // and the check is runningApp.
    for (const auto& [name, change] : appChanges) {
        ScenarioCommands::registerCommand(key(name), [change](ScenarioContext& ctx, const ScriptLine& line) {
            line.allowOnly({key("pid")});
            (ctx.desktop().*change)(runningApp(ctx, line));
        });
    }
    // The value carries nothing. The lambda is run for its registrations, which happen when this
    // constant is initialised, as with the registrar objects around it.
    return true;
}();

const CommandRegistrar close("close", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("wid"), key("linger"), key("listed")});
    sim::CloseOptions options;
    // Without linger= the default of CloseOptions stands. Of the two permitted words, onscreen is
    // tested and the other follows from it.
    if (auto linger = line.optionalChoice(key("linger"), {key("onscreen"), key("offscreen")})) {
        options.linger = *linger == QLatin1String("onscreen") ? sim::Linger::onScreen : sim::Linger::offScreen;
    }
    // A closing window counts as listed unless the script says listed=no.
    options.listed = yesNo(line, key("listed"), true);
    // A window already marked closed fails this lookup, so closing it again is a script error.
    ctx.desktop().close(existingWindow(ctx, line), options);
});

const CommandRegistrar activate("activate", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("pid")});
    // The word self has to be caught first, since runningApp reads pid= as an integer and looks
    // for it among the apps.
    if (line.required(key("pid")) == QLatin1String("self")) {
        ctx.desktop().activateSelf();
        return;
    }
    ctx.desktop().activateApp(runningApp(ctx, line));
});

const CommandRegistrar switchSpace("switch-space", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("id")});
    const auto id = static_cast<uint64_t>(line.integer(key("id")));
    // Passes the single id as a list of one to reuse the shared check and its message.
    requireSpaces(ctx, line, {id});
    ctx.desktop().switchSpace(id);
});

const CommandRegistrar setTitle("set-title", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("wid"), key("title")});
    ctx.desktop().setTitle(existingWindow(ctx, line), line.required(key("title")));
});

const CommandRegistrar move("move", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("wid"), key("frame")});
    // frame= is read with rect, as for a display that exists already: a move has no default to
    // fall back on.
    ctx.desktop().moveWindow(existingWindow(ctx, line), line.rect(key("frame")));
});

// --- Faults, permissions, languages ---

// A fault names a call that can be faulted: of its service, or with an app or window as target, of
// any service. A name that matches nothing would lie in the table and never act.
void checkFaultCall(const sim::Fault& fault)
{
    using Kind = sim::CallCatalogue::Kind;
    // An empty call and the wildcard pass unchecked. Clearing depends on this, because its pattern
    // may leave call= out. The adding branch of `fault` refuses an empty call itself.
    if (fault.call.isEmpty() || fault.call == QLatin1String("*")) return;
    // With an app or window as target, or no target, the service is empty and the call is looked
    // up in every service. Otherwise the list holds the named service alone.
    const QStringList services = fault.service.isEmpty() ? sim::CallCatalogue::services() : QStringList{fault.service};
    bool recordedOnly = false;
    for (const QString& service : services) {
        const Kind kind = sim::CallCatalogue::kind(service, fault.call);
        // One service that can fault the call is enough, so the search goes on past services that
        // merely record it. Having seen such a service is remembered just to choose the better
        // message if nothing faultable turns up.
        if (kind == Kind::faultable) return;
        recordedOnly = recordedOnly || kind == Kind::recordedOnly;
    }
    if (recordedOnly) {
        throw ScriptError(QStringLiteral("fault: call=%1 is only recorded, it cannot be faulted").arg(fault.call));
    }
    // The last two messages differ by what the script named: without a service there is no single
    // list of calls to offer, with one its faultable calls are spelled out.
    if (fault.service.isEmpty()) throw ScriptError(QStringLiteral("fault: no service has a call=%1").arg(fault.call));
    throw ScriptError(QStringLiteral("fault: %1 has no call=%2 (its calls: %3)")
                          .arg(fault.service, fault.call,
                               sim::CallCatalogue::faultableCalls(fault.service).join(QLatin1Char(' '))));
}

// target=wid=N | pid=N | SERVICE; result= a status code (an integer), none, or a JSON value.
sim::Fault faultPattern(const ScriptLine& line)
{
    // Builds the part of a fault that says what it applies to. Adding and clearing share it, so
    // both read target=, call= and detail= the same way.
    sim::Fault fault;
    if (auto target = line.value(key("target"))) {
        // At most one of wid, pid and service gets set. Both prefixes are four characters long, so
        // target=wid=12 leaves "12" after mid(4) and sets wid to 12.
        if (target->startsWith(QLatin1String("wid="))) {
            fault.wid = static_cast<uint32_t>(ScriptLine::toInteger(target->mid(4), key("target=wid=")));
        } else if (target->startsWith(QLatin1String("pid="))) {
            fault.pid = static_cast<int32_t>(ScriptLine::toInteger(target->mid(4), key("target=pid=")));
        } else {
            // Text without either prefix must be a known service, so a misspelt target stops here
            // with the list of services.
            if (!sim::CallCatalogue::isService(*target)) {
                throw ScriptError(QStringLiteral("fault: target=%1 is not wid=…, pid=… or one of %2")
                                      .arg(*target, sim::CallCatalogue::services().join(QLatin1Char('|'))));
            }
            fault.service = *target;
        }
    }
    fault.call = line.value(key("call")).value_or(QString());
    fault.detail = line.value(key("detail")).value_or(QString());
    // Has to come after target= and call= are read, since the check looks at the service and the
    // call together.
    checkFaultCall(fault);
    return fault;
}

const CommandRegistrar fault("fault", [](ScenarioContext& ctx, const ScriptLine& line) {
    // Clearing is handled first with its own allow-list: result=, cost= and once describe what a
    // fault does and have no place in a pattern. None of the three remaining options is required.
    if (line.hasWord(key("clear"))) {
        line.allowOnly({key("target"), key("call"), key("detail")}, {key("clear")});
        ctx.desktop().faults().clear(faultPattern(line));
        return;
    }
    line.allowOnly({key("target"), key("call"), key("detail"), key("result"), key("cost")}, {key("once")});
    if (!line.has(key("target"))) throw ScriptError(QStringLiteral("fault: missing target="));
    sim::Fault fault = faultPattern(line);
    // checkFaultCall lets an empty call through for the sake of clearing, so adding must refuse it
    // here. The wildcard still passes.
    if (fault.call.isEmpty()) throw ScriptError(QStringLiteral("fault: missing call="));
    if (auto result = line.value(key("result"))) {
        bool isStatus = false;
        // The order of these tests decides the meaning. Integers come first, so result=0 is a
        // status code and not the JSON number 0, and result=5 is a status even for the calls that
        // answer with text. A value such as 1.5 fails toInt and ends up in the JSON branch.
        const int status = result->toInt(&isStatus);
        if (isStatus) {
            fault.answer = sim::FaultAnswer::ofStatus(status);
        } else if (*result == QLatin1String("none")) {
            fault.answer = sim::FaultAnswer::none();
        } else if (fault.service == QLatin1String("system")
                   && QStringList{key("runAppleScript"), key("registerLoginItem"), key("unregisterLoginItem")}.contains(fault.call)) {
            // A script's answer is text as written ("error: …" for its error information); so is a
            // refused login-item change's error description.
            fault.answer = sim::FaultAnswer::of(platform::Value(*result));
        } else {
            // Whatever is left is parsed as JSON. This includes text for the three calls named
            // above when the target is a window or an app, because the service is then empty.
            fault.answer = sim::FaultAnswer::of(valueFromJson(parseJson(*result, key("fault result="))));
        }
    }
    if (auto cost = line.optionalNumber(key("cost"))) {
        // Written as a negation so that NaN is refused along with negative costs.
        if (!(*cost >= 0)) throw ScriptError(QStringLiteral("fault: cost= must be 0 or more"));
        fault.cost = *cost;
    }
    if (!fault.answer && !fault.cost) throw ScriptError(QStringLiteral("fault: give result=, cost= or both"));
    fault.once = line.hasWord(key("once"));
    ctx.desktop().faults().add(fault);
});

const CommandRegistrar permission("permission", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("accessibility"), key("screen")});
    // A line without either option would do nothing, so it is an error.
    if (!line.has(key("accessibility")) && !line.has(key("screen"))) {
        throw ScriptError(QStringLiteral("permission: give accessibility=on|off, screen=on|off or both"));
    }
    // Each permission is set only if its option is given, and the other keeps its present state.
    if (auto v = line.value(key("accessibility"))) ctx.desktop().setTrusted(onOff(*v, key("accessibility=")));
    if (auto v = line.value(key("screen"))) ctx.desktop().setScreenRecording(onOff(*v, key("screen=")));
});

const CommandRegistrar languages("languages", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("preferred")});
    // Empty parts are dropped, so "de,,en" gives de and en, and a lone comma gives an empty list.
    // Order is kept, and spaces around a code are not trimmed.
    QStringList codes = line.required(key("preferred")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    ctx.desktop().setPreferredLanguages(codes);
});

// --- dump world ---

QJsonObject rectJson(const platform::ServerRect& r)
{
    return QJsonObject{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

QJsonArray idArray(const std::vector<uint64_t>& ids)
{
    QJsonArray a;
    // QJsonValue has no constructor for unsigned 64-bit integers, so the ids go in as signed ones.
    for (uint64_t id : ids) a.append(static_cast<qint64>(id));
    return a;
}

QString elementName(sim::ElementKind kind)
{
    // The names are the words that the window command accepts for element=, so a dump can be read
    // back against the script. Without a default branch, a compiler can warn when a new kind is
    // not handled.
    switch (kind) {
    case sim::ElementKind::normal: return key("normal");
    case sim::ElementKind::none: return key("none");
    case sim::ElementKind::stale: return key("stale");
    case sim::ElementKind::husk: return key("husk");
    }
    return {};
}

QString policyName(workspace::ActivationPolicy policy)
{
    // Matches the words of the app command's policy= in the same way. A value outside the
    // enumeration gives an empty string.
    switch (policy) {
    case workspace::ActivationPolicy::regular: return key("regular");
    case workspace::ActivationPolicy::accessory: return key("accessory");
    case workspace::ActivationPolicy::prohibited: return key("prohibited");
    }
    return {};
}

const DumpRegistrar worldDump("world", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const std::optional<int32_t> frontmost = ctx.desktop().frontmostPid();
    // The lists are built in a single visit to the world, so an id found in one of them refers to
    // the same state as the others.
    ctx.desktop().withWorld([&](const World& w) {
        QJsonArray displays;
        for (const sim::Display& d : w.displays) {
            displays.append(QJsonObject{{"id", static_cast<qint64>(d.id)},
                                        {"frame", rectJson(d.frame)},
                                        {"visibleFrame", rectJson(d.visibleFrame)},
                                        {"scale", d.scale},
                                        {"refreshRate", d.refreshRate},
                                        {"uuid", d.uuid},
                                        {"spaces", idArray(d.spaces)},
                                        {"currentSpace", static_cast<qint64>(d.currentSpace)}});
        }
        QJsonArray spaces;
        for (const auto& [id, s] : w.spaces) {
            QJsonObject o{{"id", static_cast<qint64>(id)},
                          {"display", static_cast<qint64>(s.displayId)},
                          {"type", s.type == sim::kSpaceFullScreen ? key("fullscreen") : key("desktop")},
                          {"current", w.isSpaceCurrent(id)}};
            // Optional facts about an entry are left out when they do not apply, here as for
            // bundleId, self and closed below. The optional top-level values are written as null
            // instead.
            if (s.pinnedPid) o.insert(key("pinnedPid"), *s.pinnedPid);
            spaces.append(o);
        }
        QJsonArray apps;
        // A default QJsonValue is null, which is what the dump shows if no app marked as self has
        // a bundle id.
        QJsonValue selfBundleID;
        for (const sim::App& a : w.apps) {
            // Stands before the skip of terminated apps on purpose: the own bundle id is reported
            // even when that app itself is no longer listed.
            if (a.isSelf && a.bundleId) selfBundleID = *a.bundleId;
            if (a.terminated) continue;
            QJsonObject o{{"pid", a.pid},
                          {"name", a.name},
                          {"path", ctx.scriptPath(a.path)},
                          {"policy", policyName(a.policy)},
                          {"hidden", a.hidden},
                          {"active", w.activePid == a.pid}};
            if (a.bundleId) o.insert(key("bundleId"), *a.bundleId);
            if (a.isSelf) o.insert(key("self"), true);
            apps.append(o);
        }
        QJsonArray windows;
        // Unlike terminated apps, closed windows stay in the list and are marked closed, so a
        // script can see a record that still occupies its wid.
        for (const sim::Window& win : w.windows) {
            QJsonObject o{{"wid", static_cast<qint64>(win.wid)},
                          {"pid", win.pid},
                          {"title", win.title},
                          {"frame", rectJson(win.frame)},
                          {"spaces", idArray(win.spaces)},
                          {"layer", static_cast<qint64>(win.layer)},
                          {"alpha", win.alpha},
                          {"minimized", win.minimized},
                          {"fullScreen", win.fullScreen},
                          {"onScreen", w.isOnScreen(win)},
                          {"role", win.role},
                          {"subrole", win.subrole},
                          {"element", elementName(win.element)},
                          {"tags", hexText(w.tags(win))}};
            if (win.closed) o.insert(key("closed"), true);
            windows.append(o);
        }
        out.add(key("displays"), displays);
        out.add(key("spaces"), spaces);
        out.add(key("apps"), apps);
        out.add(key("selfBundleID"), selfBundleID);
        out.add(key("windows"), windows);
        out.add(key("frontmostPid"), frontmost ? QJsonValue(*frontmost) : QJsonValue(QJsonValue::Null));
        out.add(key("trusted"), w.trusted);
        out.add(key("screenRecording"), w.screenRecording);
        out.add(key("modifierFlags"), hexText(w.modifierFlags));
        out.add(key("preferredLanguages"), QJsonArray::fromStringList(w.preferredLanguages));
        QJsonObject bundles;
        // QJsonObject keeps its keys sorted, so the order in which bundles are visited does not
        // affect the output.
        for (const auto& [id, path] : w.installedBundles) bundles.insert(id, ctx.scriptPath(path));
        out.add(key("installedBundles"), bundles);
        out.add(key("loginItem"), system::rawValue(w.loginItemStatus));
        // The pasteboard is asked for through the system layer and is not part of World. No text
        // gives null, while an empty text stays an empty string.
        const std::optional<QString> pasted = system::pasteboard().string();
        out.add(key("pasteboard"), pasted ? QJsonValue(*pasted) : QJsonValue(QJsonValue::Null));
    });
});

} // namespace

} // namespace velmor::scenario
