/*
 * Answers accessibility calls from the simulated world. An element is just a pid and an id, so
 * resolve looks it up afresh and turns it into a Target, which readAttribute, writeAttribute and
 * act then work on. A typical call describes itself in a Desktop::Call, lets a fault answer from
 * the desktop replace the work, passes gate for trust and hangs, resolves the element, and reports
 * its arguments and outcome. Reads run inside desktop.withWorld and changes inside desktop.mutate,
 * so resolving and acting see the same world state.
 */
#include "platform/sim/AxBackend.h"

#include "platform/ax/Accessibility.h"
#include "platform/ax/MultipleAttributes.h"
#include "platform/sim/Desktop.h"

namespace velmor::sim {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;
using namespace ax;

namespace {

// What an element handle names in the world now.
struct Target {
    enum class Kind { none, systemWide, application, window, closeButton, dockList, dockItem };
    Kind kind = Kind::none;
    Status status = kAXErrorSuccess; // non-zero: the element does not answer
    int32_t pid = 0;
    // Set for a window and its close button, and zero for other kinds. It is filled in even when
    // status says the window does not answer.
    uint32_t wid = 0;
    int dockItem = 0;
};

bool isDock(const App& app) { return app.bundleId == QLatin1String("com.apple.dock"); }

// The Dock's titles depend on whether Finder runs, so code that counts or indexes Dock items must
// pass this same answer.
bool hasFinder(const World& world)
{
    return std::any_of(world.apps.begin(), world.apps.end(), [](const App& a) {
        return !a.terminated && a.bundleId == QLatin1String("com.apple.finder");
    });
}

// The order of the tests decides the error: a null element is an illegal argument, a dead process
// cannot complete, and an unknown id in a live process is an invalid element.
Target resolve(const World& world, const Element& e)
{
    using K = Target::Kind;
    if (e.isNull()) return {K::none, kAXErrorIllegalArgument};
    // Tested before the app lookup because the system-wide element belongs to no process.
    if (e.pid() == 0 && e.elementId() == 0) return {K::systemWide, kAXErrorSuccess};
    const App* app = world.liveApp(e.pid());
    if (!app) return {K::none, kAXErrorCannotComplete, e.pid()};
    if (e.elementId() == kAppElementId) return {K::application, kAXErrorSuccess, e.pid()};
    // In the Dock, ids from kListElementId upwards are reserved for the list and its items; they
    // do not reach the window search below.
    if (isDock(*app) && e.elementId() >= DockState::kListElementId) {
        if (e.elementId() == DockState::kListElementId) return {K::dockList, kAXErrorSuccess, e.pid()};
        // Item ids are consecutive, so subtraction gives the index. With three titles, indexes 0
        // to 2 resolve and index 3 is an invalid element.
        const auto index = static_cast<int>(e.elementId() - DockState::itemElementId(0));
        if (index < world.dock.titles(hasFinder(world)).size()) return {K::dockItem, kAXErrorSuccess, e.pid(), 0, index};
        return {K::none, kAXErrorInvalidUIElement, e.pid()};
    }
    for (const Window& w : world.windows) {
        // A closed window, or one that has no element, is passed over, so an old handle to it
        // falls through to kAXErrorInvalidUIElement.
        if (w.pid != e.pid() || w.closed || w.element == ElementKind::none) continue;
        // A window that exists but does not answer keeps its kind and wid beside the error.
        // createWithRemoteToken relies on this by testing the kind, not the status.
        const Status answers = world.elementAnswers(w) ? kAXErrorSuccess : kAXErrorInvalidUIElement;
        if (w.elementId == e.elementId()) return {K::window, answers, e.pid(), w.wid};
        // Zero means the window has no close button, so it must not match an element whose id is
        // zero.
        if (w.closeButtonId != 0 && w.closeButtonId == e.elementId()) return {K::closeButton, answers, e.pid(), w.wid};
    }
    return {K::none, kAXErrorInvalidUIElement, e.pid()};
}

AttributeResult ok(Value v) { return {kAXErrorSuccess, std::move(v)}; }
AttributeResult fail(Status s) { return {s, {}}; }

Value elementList(const std::vector<const Window*>& windows)
{
    ValueArray out;
    for (const Window* w : windows) out.emplace_back(AxBackend::makeElement(w->pid, w->elementId));
    return out;
}

// Expects a target resolved with status zero against this same world; the app and window lookups
// below are dereferenced without a null check on that ground.
AttributeResult readAttribute(const World& world, const Target& t, const QString& name)
{
    using K = Target::Kind;
    switch (t.kind) {
    case K::systemWide:
        if (name == kAXRoleAttribute) return ok(kAXSystemWideRole);
        if (name == QLatin1String("AXFocusedApplication")) {
            if (!world.activePid) return fail(kAXErrorNoValue);
            return ok(AxBackend::makeElement(*world.activePid, kAppElementId));
        }
        return fail(kAXErrorAttributeUnsupported);
    case K::application: {
        const App& app = *world.liveApp(t.pid);
        if (name == kAXRoleAttribute) return ok(kAXApplicationRole);
        if (name == kAXTitleAttribute) return ok(app.name);
        // Must precede the general children case, which would answer with the Dock's windows
        // instead of its item list.
        if (isDock(app) && name == kAXChildrenAttribute)
            return ok(ValueArray{AxBackend::makeElement(app.pid, DockState::kListElementId)});
        if (name == kAXWindowsAttribute || name == kAXChildrenAttribute) return ok(elementList(world.publishedWindows(app)));
        if (name == kAXFocusedWindowAttribute || name == kAXMainWindowAttribute) {
            const Window* w = world.focusedWindow(app);
            if (!w) return fail(kAXErrorNoValue);
            return ok(AxBackend::makeElement(w->pid, w->elementId));
        }
        if (name == kAXHiddenAttribute) return ok(app.hidden);
        // activePid is optional; when no app is active the comparison is false.
        if (name == kAXFrontmostAttribute) return ok(world.activePid == app.pid);
        if (name == kAXEnhancedUserInterfaceAttribute) return ok(app.enhancedUserInterface);
        return fail(kAXErrorAttributeUnsupported);
    }
    case K::window: {
        const Window& w = *world.window(t.wid);
        if (name == kAXRoleAttribute) return ok(w.role);
        // An empty subrole is reported as a missing value, not as an empty string.
        if (name == kAXSubroleAttribute) return w.subrole.isEmpty() ? fail(kAXErrorNoValue) : ok(w.subrole);
        if (name == kAXTitleAttribute) return ok(w.title);
        if (name == kAXMinimizedAttribute) return ok(w.minimized);
        if (name == kAXPositionAttribute) return ok(platform::ServerPoint{w.frame.x, w.frame.y});
        // A husk reports 0 by 0 whatever frame is stored for it.
        if (name == kAXSizeAttribute)
            return ok(w.element == ElementKind::husk ? platform::Size{0, 0} : w.frame.size());
        if (name == kAXFrameAttribute) return ok(w.frame);
        if (name == kAXFullScreenAttribute) return ok(w.fullScreen);
        if (name == kAXCloseButtonAttribute) {
            if (w.closeButtonId == 0) return fail(kAXErrorNoValue);
            return ok(AxBackend::makeElement(w.pid, w.closeButtonId));
        }
        if (name == kAXMainAttribute || name == kAXFocusedAttribute) {
            const App* app = world.liveApp(w.pid);
            // Compares addresses, which works because both windows are looked up in the same
            // world. Main and focused therefore share one answer.
            return ok(app && world.focusedWindow(*app) == &w);
        }
        if (name == kAXParentAttribute) return ok(AxBackend::makeElement(w.pid, kAppElementId));
        return fail(kAXErrorAttributeUnsupported);
    }
    case K::closeButton: {
        const Window& w = *world.window(t.wid);
        if (name == kAXRoleAttribute) return ok(kAXButtonRole);
        if (name == kAXSubroleAttribute) return ok(kAXCloseButtonSubrole);
        if (name == kAXParentAttribute) return ok(AxBackend::makeElement(w.pid, w.elementId));
        return fail(kAXErrorAttributeUnsupported);
    }
    case K::dockList: {
        if (name == kAXRoleAttribute) return ok(kAXListRole);
        if (name == kAXFrameAttribute) return ok(world.dock.listFrame(world));
        if (name == kAXChildrenAttribute) {
            ValueArray items;
            const qsizetype n = world.dock.titles(hasFinder(world)).size();
            // Builds ids with the same itemElementId that resolve subtracts, so each child maps
            // back to its own index.
            for (int i = 0; i < n; ++i) items.emplace_back(AxBackend::makeElement(t.pid, DockState::itemElementId(i)));
            return ok(std::move(items));
        }
        return fail(kAXErrorAttributeUnsupported);
    }
    case K::dockItem: {
        if (name == kAXRoleAttribute) return ok(QStringLiteral("AXDockItem"));
        // The index was checked by resolve against the same title list, in the same hold of the
        // world.
        if (name == kAXTitleAttribute) return ok(world.dock.titles(hasFinder(world)).value(t.dockItem));
        return fail(kAXErrorAttributeUnsupported);
    }
    case K::none: break;
    }
    // A target of kind none carries the reason it failed to resolve; the fallback covers one
    // without a reason.
    return fail(t.status ? t.status : kAXErrorInvalidUIElement);
}

// Checks the value's type, then changes the world at once or hands the change to world.apply with
// the app's behaviour. In the second case success means the request was accepted, not that the
// change has happened.
Status writeAttribute(World& world, Effects& fx, const Target& t, const QString& name, const Value& value)
{
    using K = Target::Kind;
    if (t.kind == K::application) {
        App& app = *world.liveApp(t.pid);
        const int32_t pid = app.pid;
        if (name == kAXHiddenAttribute) {
            auto hidden = value.asBool();
            if (!hidden) return kAXErrorIllegalArgument;
            // axHidden, when set, overrides the app's ordinary hide behaviour for this route. The
            // lambda keeps the pid and looks the app up again, because a reference could dangle if
            // the change runs late.
            world.apply(app.behaviour.axHidden.value_or(app.behaviour.hide), app.behaviour.lateDelay, fx, [pid, h = *hidden](World& w, Effects& f) {
                if (App* a = w.liveApp(pid)) h ? w.hide(*a, f) : w.unhide(*a, f);
            });
            return kAXErrorSuccess;
        }
        if (name == kAXFrontmostAttribute) {
            auto front = value.asBool();
            if (!front) return kAXErrorIllegalArgument;
            // Writing false is accepted but does nothing: an app is not deactivated this way.
            if (*front)
                world.apply(app.behaviour.activate, app.behaviour.lateDelay, fx,
                            [pid](World& w, Effects& f) { w.activate(pid, f); });
            return kAXErrorSuccess;
        }
        if (name == kAXMainWindowAttribute || name == kAXFocusedWindowAttribute) {
            auto element = value.asElement();
            if (!element) return kAXErrorIllegalArgument;
            // The value is itself an element, so it is resolved too. A stale window returns its
            // own error, while a close button or another app's window is an illegal argument.
            const Target target = resolve(world, *element);
            if (target.status) return target.status;
            if (target.kind != K::window || target.pid != pid) return kAXErrorIllegalArgument;
            world.raiseWithinApp(target.wid);
            return kAXErrorSuccess;
        }
        if (name == kAXEnhancedUserInterfaceAttribute) {
            auto on = value.asBool();
            if (!on) return kAXErrorIllegalArgument;
            app.enhancedUserInterface = *on;
            return kAXErrorSuccess;
        }
        return kAXErrorAttributeUnsupported;
    }
    if (t.kind == K::window) {
        Window& w = *world.window(t.wid);
        const App& app = *world.liveApp(t.pid);
        const uint32_t wid = w.wid;
        if (name == kAXMinimizedAttribute) {
            auto minimized = value.asBool();
            if (!minimized) return kAXErrorIllegalArgument;
            // Captures the wid, not the window reference, so a window gone by the time this runs
            // is simply skipped.
            world.apply(app.behaviour.minimize, app.behaviour.lateDelay, fx, [wid, m = *minimized](World& x, Effects& f) {
                if (Window* win = x.window(wid)) m ? x.minimize(*win, f) : x.restore(*win, f);
            });
            return kAXErrorSuccess;
        }
        if (name == kAXPositionAttribute) {
            auto p = value.asPoint();
            if (!p) return kAXErrorIllegalArgument;
            // Models apps that land slightly off the requested place. With an error of 2, a
            // request for (100, 50) gives an origin of (102, 52); the size is unchanged.
            const double error = app.behaviour.frameError;
            world.setFrame(w, {p->x + error, p->y + error, w.frame.width, w.frame.height}, fx);
            return kAXErrorSuccess;
        }
        if (name == kAXSizeAttribute) {
            auto s = value.asSize();
            if (!s) return kAXErrorIllegalArgument;
            // A husk accepts the size and ignores it, in keeping with the zero size it reports.
            if (w.element != ElementKind::husk) world.setFrame(w, {w.frame.x, w.frame.y, s->width, s->height}, fx);
            return kAXErrorSuccess;
        }
        if (name == kAXMainAttribute || name == kAXFocusedAttribute) {
            auto on = value.asBool();
            if (!on) return kAXErrorIllegalArgument;
            // False succeeds without effect, since no other window is named to take over.
            if (*on) world.raiseWithinApp(wid);
            return kAXErrorSuccess;
        }
        if (name == kAXFullScreenAttribute) {
            auto on = value.asBool();
            if (!on) return kAXErrorIllegalArgument;
            *on ? world.enterFullScreen(w, fx) : world.exitFullScreen(w, fx);
            return kAXErrorSuccess;
        }
        return kAXErrorAttributeUnsupported;
    }
    return kAXErrorAttributeUnsupported;
}

// Many apps answer a close of a window minimized in the Dock and leave it there.
bool swallowsClose(const World& world, const Target& t)
{
    // The window is looked up by wid and may be null, which counts as not swallowed. The app is
    // dereferenced unchecked, so the target must come from a live process.
    const Window* w = world.window(t.wid);
    return w && w->minimized && world.liveApp(t.pid)->behaviour.swallowsMinimizedClose;
}

// Like writeAttribute, expects a target that resolved with status zero. Success can also mean that
// the app took the action and ignored it.
Status act(World& world, Effects& fx, const Target& t, const QString& action)
{
    using K = Target::Kind;
    if (t.kind == K::window) {
        const App& app = *world.liveApp(t.pid);
        if (action == kAXRaiseAction) {
            // An app that does not honour raises still answers success, so callers cannot tell
            // from the status.
            if (app.behaviour.raiseHonoured) {
                world.raiseWithinApp(t.wid);
                // The window moves to the front of its own app first; it is raised in the wider
                // order just when that app is active, so a background app does not jump forward.
                if (world.activePid == t.pid) world.raise(t.wid);
            }
            return kAXErrorSuccess;
        }
        if (action == kAXCloseAction) {
            // Support is tested before swallowing, so an app without the close action reports it
            // as unsupported even for a minimized window.
            if (!app.behaviour.supportsCloseAction) return kAXErrorActionUnsupported;
            if (swallowsClose(world, t)) return kAXErrorSuccess;
            world.close(t.wid, Linger::none, true, fx);
            return kAXErrorSuccess;
        }
        return kAXErrorActionUnsupported;
    }
    if (t.kind == K::closeButton && action == kAXPressAction) {
        // A press answers 0 also when the app only shows a save sheet.
        if (world.liveApp(t.pid)->behaviour.closeHonoured && !swallowsClose(world, t))
            world.close(t.wid, Linger::none, true, fx);
        return kAXErrorSuccess;
    }
    return kAXErrorActionUnsupported;
}

// The value is included on success alone; a failed read yields a dictionary with just the status.
Value statusAndValue(Status status, const Value& value)
{
    ValueDict d{{QStringLiteral("status"), Value(status)}};
    if (status == kAXErrorSuccess) d.emplace(QStringLiteral("value"), value);
    return d;
}

ValueDict elementArgs(const Element& e, uint32_t wid)
{
    ValueDict d{{QStringLiteral("pid"), Value(e.pid())}, {QStringLiteral("element"), Value(e.elementId())}};
    // Zero stands for no window, so the key is left out instead of carrying a meaningless id.
    if (wid) d.emplace(QStringLiteral("wid"), Value(wid));
    return d;
}

std::optional<uint32_t> optionalWid(uint32_t wid) { return wid ? std::optional<uint32_t>(wid) : std::nullopt; }

} // namespace

AxBackend::AxBackend(Desktop& desktop) : desktop(desktop) {}
AxBackend::~AxBackend() = default;

// Makes a handle from the two numbers without consulting the world, so a handle may name something
// that does not exist. Later calls find that out through resolve.
Element AxBackend::makeElement(int32_t pid, uint64_t elementId)
{
    return Element(std::make_shared<const ElementHandle>(pid, elementId));
}

// Gives the wid for a close button as well as for its window, even if the window does not answer.
// Other elements give 0.
uint32_t AxBackend::widOf(const Element& element) const
{
    return desktop.withWorld([&](const World& w) { return resolve(w, element).wid; });
}

// Returns zero when the call may go on. Callers run it before resolving, so trust and hang errors
// win over errors about the element itself.
Status AxBackend::gate(const Element& element)
{
    struct Gate {
        bool trusted = false;
        std::optional<float> hungFor;
    };
    const Gate g = desktop.withWorld([&](const World& w) {
        Gate out{w.trusted, std::nullopt};
        // Looks at the process alone. A dead pid passes and is reported by resolve; the
        // system-wide element's pid of 0 is not tied to an app's hang unless a live app has it.
        if (const App* app = w.liveApp(element.pid()); app && app->behaviour.hung) out.hungFor = w.messagingTimeout(*app);
        return out;
    });
    if (!g.trusted) return kAXErrorAPIDisabled;
    if (g.hungFor) {
        // Charges the timeout a caller would wait on a hung app: with 1.5 it charges 1.5 and then
        // fails. The timeout is copied out first so the charge is made outside withWorld.
        desktop.charge(*g.hungFor);
        return kAXErrorCannotComplete;
    }
    return kAXErrorSuccess;
}

Element AxBackend::createApplication(int32_t pid)
{
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("createApplication"), {}, pid, std::nullopt, true};
    desktop.enter(call); // never fails; later calls on it fail for a dead pid
    Element e = makeElement(pid, kAppElementId);
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("pid"), Value(pid)}}; }, Value(true));
    return e;
}

Element AxBackend::systemWide() { return makeElement(0, 0); }

std::optional<Element> AxBackend::createWithRemoteToken(const QByteArray& token)
{
    const auto parts = parseRemoteToken(token);
    // An unreadable token is reported with pid 0 and element 0 and, without a fault answer, gives
    // no element.
    const int32_t pid = parts ? parts->pid : 0;
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("createWithRemoteToken"), {}, pid, std::nullopt, true};
    std::optional<Element> result;
    if (auto answer = desktop.enter(call)) {
        // A fault answer of another kind leaves the result empty, which is how this call expresses
        // failure.
        if (answer->kind == FaultAnswer::Kind::value) result = answer->value.asElement();
    } else if (parts) {
        const bool exists = desktop.withWorld([&](const World& w) {
            if (!w.trusted) return false;
            const Target t = resolve(w, makeElement(parts->pid, parts->elementId));
            // Tests the kind, not the status, so a window that currently does not answer still
            // yields an element.
            return t.kind != Target::Kind::none;
        });
        if (exists) result = makeElement(parts->pid, parts->elementId);
    }
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("pid"), Value(pid)},
                             {QStringLiteral("element"), Value(parts ? parts->elementId : 0)}};
        },
        Value(result.has_value()));
    return result;
}

// Skips gate, so the timeout of a hung app can be changed without first waiting on that app.
Status AxBackend::setMessagingTimeout(const Element& element, float seconds)
{
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("setMessagingTimeout"), {}, element.pid(), std::nullopt, false};
    return desktop.write(
        call,
        [&] {
            if (seconds < 0) return kAXErrorIllegalArgument;
            // Zero clears the setting: 0 stores no timeout, 2.5 stores 2.5, and a negative value
            // has already been rejected.
            const std::optional<float> timeout = seconds > 0 ? std::optional<float>(seconds) : std::nullopt;
            return desktop.mutate([&](World& w, Effects&) {
                const Target t = resolve(w, element);
                // The system-wide element sets the timeout for the whole desktop and an
                // application element sets its own; windows, close buttons and Dock elements are
                // refused.
                if (t.kind == Target::Kind::systemWide) {
                    w.systemMessagingTimeout = timeout;
                    return kAXErrorSuccess;
                }
                if (t.status) return t.status;
                if (t.kind != Target::Kind::application) return kAXErrorIllegalArgument;
                w.liveApp(t.pid)->messagingTimeout = timeout;
                return kAXErrorSuccess;
            });
        },
        [&] {
            return ValueDict{{QStringLiteral("pid"), Value(element.pid())},
                             {QStringLiteral("seconds"), Value(double(seconds))}};
        });
}

AttributeResult AxBackend::copyAttribute(const Element& element, const QString& attribute)
{
    // Looked up before enter so that the call description can name the window; 0 becomes no wid.
    const uint32_t wid = widOf(element);
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("copyAttribute"), attribute, element.pid(), optionalWid(wid), true};
    AttributeResult r = [&]() -> AttributeResult {
        if (auto answer = desktop.enter(call)) {
            switch (answer->kind) {
            // The three kinds of fault answer map to a given error, a missing value, or a
            // successful read of the supplied value.
            case FaultAnswer::Kind::status: return fail(answer->status);
            case FaultAnswer::Kind::none: return fail(kAXErrorNoValue);
            case FaultAnswer::Kind::value: return ok(answer->value);
            }
        }
        if (Status s = gate(element)) return fail(s);
        return desktop.withWorld([&](const World& w) {
            // Resolved again instead of reusing the earlier wid, because the world may have
            // changed since, for instance while a timeout was charged.
            const Target t = resolve(w, element);
            return t.status ? fail(t.status) : readAttribute(w, t, attribute);
        });
    }();
    desktop.finish(
        call,
        [&] {
            ValueDict d = elementArgs(element, wid);
            d.emplace(QStringLiteral("attribute"), Value(attribute));
            return d;
        },
        statusAndValue(r.status, r.value));
    return r;
}

MultipleAttributesResult AxBackend::copyMultipleAttributes(const Element& element, const QStringList& attributes,
                                                           uint32_t options)
{
    const uint32_t wid = widOf(element);
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("copyMultipleAttributes"), {}, element.pid(), optionalWid(wid), true};
    MultipleAttributesResult r = [&]() -> MultipleAttributesResult {
        if (auto answer = desktop.enter(call)) {
            // Only an array can stand in for the value list. A value of another type, or an answer
            // without a status, becomes kAXErrorFailure.
            if (answer->kind == FaultAnswer::Kind::value && answer->value.asArray())
                return {kAXErrorSuccess, *answer->value.asArray()};
            return {answer->kind == FaultAnswer::Kind::status ? answer->status : kAXErrorFailure, {}};
        }
        if (Status s = gate(element)) return {s, {}};
        // One hold of the world covers all the names, so the values belong to the same moment.
        return desktop.withWorld([&](const World& w) -> MultipleAttributesResult {
            const Target t = resolve(w, element);
            if (t.status) return {t.status, {}};
            // An element that fails to resolve has already ended the call; from here a failure
            // concerns a single attribute, and collectAttributes combines these under the given
            // options.
            return collectAttributes(attributes, options,
                                     [&](const QString& name) { return readAttribute(w, t, name); });
        });
    }();
    desktop.finish(
        call,
        [&] {
            ValueDict d = elementArgs(element, wid);
            ValueArray names;
            for (const QString& n : attributes) names.emplace_back(n);
            d.emplace(QStringLiteral("attributes"), Value(std::move(names)));
            return d;
        },
        statusAndValue(r.status, Value(r.values)));
    return r;
}

Status AxBackend::setAttribute(const Element& element, const QString& attribute, const Value& value)
{
    const uint32_t wid = widOf(element);
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("setAttribute"), attribute, element.pid(), optionalWid(wid), false};
    return desktop.write(
        call,
        [&] {
            // Runs before mutate, so an untrusted caller or a hung app leaves the world untouched.
            if (Status s = gate(element)) return s;
            // Resolving and writing share one mutate call, so the target cannot go away between
            // the two steps.
            return desktop.mutate([&](World& w, Effects& fx) {
                const Target t = resolve(w, element);
                return t.status ? t.status : writeAttribute(w, fx, t, attribute, value);
            });
        },
        [&] {
            ValueDict d = elementArgs(element, wid);
            d.emplace(QStringLiteral("attribute"), Value(attribute));
            d.emplace(QStringLiteral("value"), value);
            return d;
        });
}

Status AxBackend::performAction(const Element& element, const QString& action)
{
    const uint32_t wid = widOf(element);
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("performAction"), action, element.pid(), optionalWid(wid), false};
    return desktop.write(
        call,
        [&] {
            if (Status s = gate(element)) return s;
            // Same pattern as setAttribute: the element is resolved in the mutate call that acts
            // on it, and an element that does not answer returns its status without acting.
            return desktop.mutate([&](World& w, Effects& fx) {
                const Target t = resolve(w, element);
                return t.status ? t.status : act(w, fx, t, action);
            });
        },
        [&] {
            ValueDict d = elementArgs(element, wid);
            d.emplace(QStringLiteral("action"), Value(action));
            return d;
        });
}

// Answers from the handle itself, without gate or the world, so it succeeds for a process that has
// ended or while access is not trusted.
PidResult AxBackend::getPid(const Element& element)
{
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("getPid"), {}, element.pid(), std::nullopt, true};
    PidResult r{kAXErrorSuccess, element.pid()};
    if (auto answer = desktop.enter(call)) {
        // A value that is not a 32-bit integer counts as a failure, and failures carry pid 0.
        if (answer->kind == FaultAnswer::Kind::value && answer->value.asInt32()) r = {kAXErrorSuccess, *answer->value.asInt32()};
        else r = {answer->kind == FaultAnswer::Kind::status ? answer->status : kAXErrorFailure, 0};
    } else if (element.isNull()) {
        r = {kAXErrorIllegalArgument, 0};
    }
    desktop.finish(call, [&] { return elementArgs(element, 0); }, statusAndValue(r.status, Value(r.pid)));
    return r;
}

WindowResult AxBackend::getWindow(const Element& element)
{
    const uint32_t wid = widOf(element);
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("getWindow"), {}, element.pid(), optionalWid(wid), true};
    WindowResult r = [&]() -> WindowResult {
        if (auto answer = desktop.enter(call)) {
            if (answer->kind == FaultAnswer::Kind::value && answer->value.asUInt32())
                return {kAXErrorSuccess, *answer->value.asUInt32()};
            return {answer->kind == FaultAnswer::Kind::status ? answer->status : kAXErrorFailure, 0};
        }
        if (Status s = gate(element)) return {s, 0};
        return desktop.withWorld([&](const World& w) -> WindowResult {
            const Target t = resolve(w, element);
            if (t.status) return {t.status, 0};
            // A close button also has a wid, but it is not a window, so it fails here although the
            // reported arguments still name that wid.
            if (t.kind != Target::Kind::window) return {kAXErrorFailure, 0};
            return {kAXErrorSuccess, t.wid};
        });
    }();
    desktop.finish(call, [&] { return elementArgs(element, wid); }, statusAndValue(r.status, Value(r.wid)));
    return r;
}

std::optional<Value> AxBackend::valueCreate(const Value& value)
{
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("valueCreate"), {}, std::nullopt, std::nullopt, true};
    std::optional<Value> r;
    if (auto answer = desktop.enter(call)) {
        if (answer->kind == FaultAnswer::Kind::value) r = answer->value;
    } else if (value.asPoint() || value.asSize() || value.asRect()) {
        r = value;
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("value"), value}}; }, Value(r.has_value()));
    return r;
}

bool AxBackend::isProcessTrusted()
{
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("isProcessTrusted"), {}, std::nullopt, std::nullopt, true};
    bool trusted = desktop.withWorld([](const World& w) { return w.trusted; });
    // A fault answer overrides the world's setting if it holds a boolean; otherwise the real
    // setting stands.
    if (auto answer = desktop.enter(call); answer && answer->kind == FaultAnswer::Kind::value)
        trusted = answer->value.asBool().value_or(trusted);
    desktop.finish(call, [] { return ValueDict{}; }, Value(trusted));
    return trusted;
}

// Does not call enter, so fault answers play no part here.
bool AxBackend::isProcessTrustedWithOptions(const ValueDict& options)
{
    auto it = options.find(kAXTrustedCheckOptionPrompt);
    // A missing option or one that is not a boolean counts as no prompt.
    const bool prompt = it != options.end() && it->second.asBool().value_or(false);
    // Runs before the call is described, because whether it counts as a read depends on the
    // result. The prompt counter grows when a prompt is asked for and trust is absent; the trust
    // setting itself does not change.
    const bool trusted = desktop.mutate([&](World& w, Effects&) {
        if (prompt && !w.trusted) ++w.trustPromptCount;
        return w.trusted;
    });
    // A prompt is something the system did to the desktop; a plain check is a read.
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("isProcessTrustedWithOptions"), {}, std::nullopt,
                             std::nullopt, !(prompt && !trusted)};
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("prompt"), Value(prompt)}}; }, Value(trusted));
    return trusted;
}

} // namespace velmor::sim
