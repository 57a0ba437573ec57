/*
 * Holds the rules by which simulated applications, windows, Spaces and displays change, and
 * derives from their state what an observer would see. The window list runs from front to back and
 * the activation order from oldest to most recent, and both must be kept so. Changes update the
 * state at once and queue their notifications in the Effects they are given; delayed steps go
 * there too and look their target up again when they run. Ended applications stay in the list and
 * closed windows may linger, so lookups differ in whether they return them. Raising, opening or
 * closing a window shifts the others, so a Window reference must not be used after that.
 */
#include "platform/sim/World.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/windowserver/Constants.h"

#include <algorithm>

namespace velmor::sim {

namespace notes = notifications;

// --- Lookups ---

App* World::liveApp(int32_t pid)
{
    // A pid can occur more than once, as ended launches are kept; only the one that still runs is
    // returned.
    for (App& a : apps)
        if (a.pid == pid && !a.terminated) return &a;
    return nullptr;
}

// The const overloads borrow the mutable lookup, which itself writes nothing.
const App* World::liveApp(int32_t pid) const { return const_cast<World*>(this)->liveApp(pid); }

// Also finds ended applications, unlike liveApp, so a handle can still be described after its
// application has quit.
const App* World::appByToken(uint64_t token) const
{
    for (const App& a : apps)
        if (a.launchToken == token) return &a;
    return nullptr;
}

// Closed windows that linger are found too; callers that need an open one must check the closed
// flag.
Window* World::window(uint32_t wid)
{
    for (Window& w : windows)
        if (w.wid == wid) return &w;
    return nullptr;
}

const Window* World::window(uint32_t wid) const { return const_cast<World*>(this)->window(wid); }

Display* World::display(uint32_t id)
{
    for (Display& d : displays)
        if (d.id == id) return &d;
    return nullptr;
}

const Display* World::display(uint32_t id) const { return const_cast<World*>(this)->display(id); }

// Null for an unknown Space and also for a Space whose display does not exist.
const Display* World::displayOfSpace(uint64_t space) const
{
    auto it = spaces.find(space);
    return it == spaces.end() ? nullptr : display(it->second.displayId);
}

uint32_t World::nextFreeWid() const
{
    // Numbering starts at 100. With windows 100 and 250 the next is 251; gaps are not filled.
    uint32_t highest = 99;
    for (const Window& w : windows) highest = std::max(highest, w.wid);
    return highest + 1;
}

int32_t World::nextFreePid() const
{
    // The first pid is 501 in an empty world. Ended applications count as well, so their pids are
    // not handed out again.
    int32_t highest = 500;
    for (const App& a : apps) highest = std::max(highest, a.pid);
    return highest + 1;
}

// --- Derived facts ---

bool World::isSpaceCurrent(uint64_t space) const
{
    const Display* d = displayOfSpace(space);
    // Each display has its own current Space, so several Spaces can be current at once.
    return d && d->currentSpace == space;
}

bool World::isOnCurrentSpace(const Window& w) const
{
    return std::any_of(w.spaces.begin(), w.spaces.end(), [&](uint64_t s) { return isSpaceCurrent(s); });
}

bool World::isOnScreen(const Window& w) const
{
    // For a closed window the kind of linger alone decides; the state of its application no longer
    // matters.
    if (w.closed) return w.linger == Linger::onScreen;
    const App* app = liveApp(w.pid);
    if (!app || app->hidden || w.minimized) return false;
    return isOnCurrentSpace(w);
}

// Covers minimized windows and those of hidden applications. A window on another Space is off
// screen but not ordered out, so this is not the opposite of isOnScreen.
bool World::isOrderedOut(const Window& w) const
{
    if (w.closed) return false;
    const App* app = liveApp(w.pid);
    return w.minimized || (app && app->hidden);
}

uint64_t World::tags(const Window& w) const
{
    // Worked out on each call instead of stored, so the bit follows hiding and minimizing without
    // further upkeep.
    return w.baseTags | (isOrderedOut(w) ? windowserver::kWindowTagOrderedOut : 0);
}

// A window can be published and still not answer: publishedWindows lists stale elements and those
// of hidden applications.
bool World::elementAnswers(const Window& w) const
{
    if (w.closed || w.element == ElementKind::none || w.element == ElementKind::stale) return false;
    const App* app = liveApp(w.pid);
    return app && !(app->hidden && app->behaviour.staleWhileHidden);
}

std::vector<const Window*> World::publishedWindows(const App& app) const
{
    std::vector<const Window*> out;
    for (const Window& w : windows) {
        if (w.pid != app.pid || w.closed || w.element == ElementKind::none) continue;
        // Minimized windows are listed whichever Space they are on. Others need a current Space,
        // unless the application lists all of them.
        if (w.minimized || app.behaviour.listsAllSpaces || isOnCurrentSpace(w)) out.push_back(&w);
    }
    return out;
}

const Window* World::focusedWindow(const App& app) const
{
    for (const Window* w : publishedWindows(app))
        if (!w->minimized && w->layer == 0 && isOnCurrentSpace(*w)) return w;
    return nullptr;
}

float World::messagingTimeout(const App& app) const
{
    // The application's own timeout wins, then the system-wide one, then 6. With a system-wide 2
    // and none for the application, the result is 2.
    if (app.messagingTimeout) return *app.messagingTimeout;
    return systemMessagingTimeout.value_or(6.0f);
}

// --- Changes ---

uint64_t World::allocateElementId(App& app) { return app.nextElementId++; }

// Runs the change now, hands it to the effects for later, or drops it. A late change outlives the
// caller, so it must capture ids and not references.
void World::apply(Honour honour, double lateDelay, Effects& fx, const std::function<void(World&, Effects&)>& change)
{
    switch (honour) {
    case Honour::yes: change(*this, fx); break;
    case Honour::late: fx.after(lateDelay, change); break;
    case Honour::ignored: break;
    }
}

// The pid must not belong to another live application, since the returned reference is looked up
// by pid and would be the earlier entry. The token and the terminated flag passed in are
// overwritten. Our own launch queues no launch note.
App& World::launch(App app, bool frontmost, Effects& fx)
{
    app.launchToken = nextLaunchToken++;
    app.terminated = false;
    apps.push_back(std::move(app));
    App& added = apps.back();
    const int32_t pid = added.pid;
    if (!added.isSelf) fx.workspaceNote(notes::kWorkspaceDidLaunchApplication, pid);
    if (frontmost) activate(pid, fx);
    return *liveApp(pid);
}

// Puts the window in front and gives it the element ids it lacks. A window with no live
// application, or without an element, opens without a notification.
Window& World::open(Window w, Effects& fx)
{
    App* app = liveApp(w.pid);
    if (app && w.element != ElementKind::none) {
        // An id of 0 means not yet assigned. A preset id moves the counter past it so that it is
        // not given out twice: with a preset 7 and the counter at 3, the counter becomes 8, the
        // close button takes 8 and the next element gets 9.
        if (w.elementId == 0) w.elementId = allocateElementId(*app);
        else app->nextElementId = std::max(app->nextElementId, w.elementId + 1);
        if (w.closeButtonId == 0) w.closeButtonId = allocateElementId(*app);
    }
    windows.insert(windows.begin(), std::move(w));
    Window& opened = windows.front();
    if (app && opened.element != ElementKind::none)
        fx.ax(opened.pid, kAppElementId, ax::kAXWindowCreatedNotification, opened.elementId);
    return opened;
}

Window& World::openNewWindow(int32_t pid, const QString& title, Effects& fx)
{
    Window w;
    w.wid = nextFreeWid();
    w.pid = pid;
    w.title = title;
    w.frame = {100, 100, 800, 600};
    // A current Space of 0 stands for none; the window then has no Space and is not on screen.
    if (!displays.empty() && displays.front().currentSpace) w.spaces = {displays.front().currentSpace};
    return open(std::move(w), fx);
}

void World::reopen(App& app, Effects& fx)
{
    const int32_t pid = app.pid;
    // One open window that is not minimized is enough to leave things alone, even on a Space that
    // is not shown.
    const bool shows = std::any_of(windows.begin(), windows.end(),
                                   [pid](const Window& w) { return w.pid == pid && !w.closed && !w.minimized; });
    if (shows) return;
    switch (app.behaviour.reopen) {
    case ReopenReaction::nothing: break;
    case ReopenReaction::restore: {
        // The list runs front to back, so this restores the frontmost of the minimized windows.
        auto it = std::find_if(windows.begin(), windows.end(),
                               [pid](const Window& w) { return w.pid == pid && !w.closed && w.minimized; });
        if (it != windows.end()) restore(*it, fx);
        break;
    }
    case ReopenReaction::newWindow: openNewWindow(pid, app.name, fx); break;
    }
}

void World::scheduleLaunchWindow(const App& app, Effects& fx)
{
    if (!app.bundleId) return;
    const auto it = launchWindows.find(*app.bundleId);
    if (it == launchWindows.end()) return;
    const int32_t pid = app.pid;
    const uint64_t token = app.launchToken;
    fx.after(it->second.after, [pid, token, title = it->second.title](World& w, Effects& f) {
        const App* a = w.liveApp(pid);
        // The token makes sure that the launch that scheduled the window is still the one running.
        // If the application quit and started again with the same pid, the old timer opens
        // nothing.
        if (a && a->launchToken == token) w.openNewWindow(pid, title, f);
    });
}

void World::bringForward(int32_t pid)
{
    // The stable form keeps the order within both groups: A1 B1 A2 B2 becomes B1 B2 A1 A2 when B
    // comes forward.
    std::stable_partition(windows.begin(), windows.end(), [pid](const Window& w) { return w.pid == pid; });
}

void World::raise(uint32_t wid)
{
    auto it = std::find_if(windows.begin(), windows.end(), [wid](const Window& w) { return w.wid == wid; });
    // Moves one window to the front and shifts those before it back by one: 1 2 3 4 becomes 3 1 2
    // 4 when 3 is raised.
    if (it != windows.end()) std::rotate(windows.begin(), it, it + 1);
}

void World::activate(int32_t pid, Effects& fx)
{
    App* app = liveApp(pid);
    if (!app) return;
    // Unhiding comes first, so its note is queued ahead of any about activation.
    if (app->hidden) unhide(*app, fx);
    const std::optional<int32_t> previous = activePid;
    activePid = pid;
    // Removing the old entry first keeps each pid in the list once, with the most recent at the
    // end, as activateNext expects.
    std::erase(activationOrder, pid);
    activationOrder.push_back(pid);
    bringForward(pid);
    // An application that is already active still gets its windows brought forward, but no note.
    // The notes below concern our own application only; a change between two others queues
    // neither.
    if (previous == pid) return;
    if (previous && *previous == ownPid) fx.defaultNote(notes::kApplicationDidResignActive);
    if (pid == ownPid) fx.defaultNote(notes::kApplicationDidBecomeActive);
}

// Hands activation to the most recently active application that is live, visible and regular,
// other than the one leaving. If there is none, no application is active afterwards.
void World::activateNext(Effects& fx)
{
    const std::optional<int32_t> leaving = activePid;
    for (auto it = activationOrder.rbegin(); it != activationOrder.rend(); ++it) {
        const App* app = liveApp(*it);
        if (*it == leaving || !app || app->hidden || app->policy != workspace::ActivationPolicy::regular) continue;
        activate(*it, fx);
        // Must leave the loop at once, because activate edits the list being walked and the
        // iterator no longer holds.
        return;
    }
    activePid.reset();
    if (leaving && *leaving == ownPid) fx.defaultNote(notes::kApplicationDidResignActive);
}

void World::minimize(Window& w, Effects& fx)
{
    if (w.minimized || w.closed) return;
    w.minimized = true;
    if (w.element != ElementKind::none) fx.ax(w.pid, w.elementId, ax::kAXWindowMiniaturizedNotification, w.elementId);
}

void World::restore(Window& w, Effects& fx)
{
    if (!w.minimized || w.closed) return;
    w.minimized = false;
    // Copied before raise, which moves the windows so that the reference no longer stands for this
    // one.
    const uint32_t wid = w.wid;
    const int32_t pid = w.pid;
    const uint64_t element = w.elementId;
    const bool announce = w.element != ElementKind::none;
    raise(wid); // invalidates w
    if (announce) fx.ax(pid, element, ax::kAXWindowDeminiaturizedNotification, element);
}

// With Linger::none the window disappears from the list; otherwise it stays as a closed entry that
// lookups still find. The destroyed note is queued first, while the pid and element id can still
// be read. Closing twice has no effect.
void World::close(uint32_t wid, Linger linger, bool answersSingleQuery, Effects& fx)
{
    Window* w = window(wid);
    if (!w || w->closed) return;
    if (w->element != ElementKind::none)
        fx.ax(w->pid, w->elementId, ax::kAXUIElementDestroyedNotification, w->elementId);
    if (linger == Linger::none) {
        std::erase_if(windows, [wid](const Window& x) { return x.wid == wid; });
        return;
    }
    w->closed = true;
    w->linger = linger;
    w->answersSingleQuery = answersSingleQuery;
    w->minimized = false;
}

void World::hide(App& app, Effects& fx)
{
    if (app.hidden) return;
    app.hidden = true;
    fx.workspaceNote(notes::kWorkspaceDidHideApplication, app.pid);
    // The flag is already set at this point, so the search for a successor sees this application
    // as hidden.
    if (activePid == app.pid) activateNext(fx);
}

void World::unhide(App& app, Effects& fx)
{
    if (!app.hidden) return;
    app.hidden = false;
    if (app.behaviour.staleWhileHidden) {
        // Such an application comes back with new element ids, so ids obtained before it was
        // hidden no longer match. This happens before the note, so the new ids are in place when
        // it is queued.
        for (Window& w : windows)
            if (w.pid == app.pid && !w.closed && w.element != ElementKind::none) replaceElement(w);
    }
    fx.workspaceNote(notes::kWorkspaceDidUnhideApplication, app.pid);
}

void World::terminate(App& app, Effects& fx)
{
    if (app.terminated) return;
    const int32_t pid = app.pid;
    // Set before a successor is sought, so that liveApp no longer returns this application. The
    // entry itself stays for handles that still refer to it.
    app.terminated = true;
    app.hidden = false;
    // The windows go without destroyed notes for each element; the termination note is the only
    // sign of their end.
    std::erase_if(windows, [pid](const Window& w) { return w.pid == pid; });
    for (auto& [id, space] : spaces)
        if (space.pinnedPid == pid) space.pinnedPid.reset();
    if (activePid == pid) activateNext(fx);
    std::erase(activationOrder, pid);
    fx.workspaceNote(notes::kWorkspaceDidTerminateApplication, pid);
}

void World::switchSpace(uint64_t space, Effects& fx)
{
    auto it = spaces.find(space);
    if (it == spaces.end()) return;
    Display* d = display(it->second.displayId);
    if (!d || d->currentSpace == space) return;
    d->currentSpace = space;
    fx.workspaceNote(notes::kWorkspaceActiveSpaceDidChange);
    // Arriving at a Space pinned to a live application activates it, after the Space change has
    // been queued.
    if (it->second.pinnedPid && liveApp(*it->second.pinnedPid)) activate(*it->second.pinnedPid, fx);
}

void World::moveToSpaces(Window& w, std::vector<uint64_t> newSpaces) { w.spaces = std::move(newSpaces); }

void World::setTitle(Window& w, const QString& title, Effects& fx)
{
    if (w.title == title) return;
    w.title = title;
    if (w.element != ElementKind::none) fx.ax(w.pid, w.elementId, ax::kAXTitleChangedNotification, w.elementId);
}

// The frame is stored in any case; notes need an element. Going from origin (0, 0) and size 800 by
// 600 to origin (10, 0) and size 900 by 600 queues a move and then a resize.
void World::setFrame(Window& w, platform::ServerRect frame, Effects& fx)
{
    const platform::ServerRect old = w.frame;
    w.frame = frame;
    if (w.element == ElementKind::none) return;
    if (old.origin() != frame.origin()) fx.ax(w.pid, w.elementId, ax::kAXWindowMovedNotification, w.elementId);
    if (old.size() != frame.size()) fx.ax(w.pid, w.elementId, ax::kAXWindowResizedNotification, w.elementId);
}

// Takes away only the element: the window stays in the list and on screen but is no longer
// published. The ids return to 0, the mark for unassigned.
void World::destroyElement(Window& w, Effects& fx)
{
    if (w.element == ElementKind::none) return;
    fx.ax(w.pid, w.elementId, ax::kAXUIElementDestroyedNotification, w.elementId);
    w.element = ElementKind::none;
    w.elementId = 0;
    w.closeButtonId = 0;
}

// Queues no notification, so a client learns of the new ids only by asking again. A window without
// a close button stays without one.
void World::replaceElement(Window& w)
{
    App* app = liveApp(w.pid);
    if (!app || w.element == ElementKind::none) return;
    w.elementId = allocateElementId(*app);
    if (w.closeButtonId != 0) w.closeButtonId = allocateElementId(*app);
}

} // namespace velmor::sim

namespace velmor::sim {

// The first of the window's Spaces with a known display decides; otherwise the first display
// stands in, and null means there are no displays.
Display* World::displayOfWindow(const Window& w)
{
    for (uint64_t s : w.spaces)
        if (const Display* d = displayOfSpace(s)) return display(d->id);
    return displays.empty() ? nullptr : &displays.front();
}

const Display* World::displayOfWindow(const Window& w) const { return const_cast<World*>(this)->displayOfWindow(w); }

void World::raiseWithinApp(uint32_t wid)
{
    auto it = std::find_if(windows.begin(), windows.end(), [wid](const Window& w) { return w.wid == wid; });
    if (it == windows.end()) return;
    const int32_t pid = it->pid;
    auto first = std::find_if(windows.begin(), windows.end(), [pid](const Window& w) { return w.pid == pid; });
    // Moves the window only to where its application's frontmost window was, leaving other
    // applications' windows ahead of it: B1 A1 B2 A2 becomes B1 A2 A1 B2 when A2 is raised.
    std::rotate(first, it, it + 1);
}

void World::enterFullScreen(Window& w, Effects& fx)
{
    if (w.fullScreen || w.minimized || w.closed) return;
    Display* d = displayOfWindow(w);
    if (!d) return;
    uint64_t id = 1;
    // One above the highest existing id: Spaces 1 and 3 give 4.
    for (const auto& [existing, space] : spaces) id = std::max(id, existing + 1);
    spaces[id] = Space{id, d->id, kSpaceFullScreen, std::nullopt};
    auto at = std::find(d->spaces.begin(), d->spaces.end(), d->currentSpace);
    // The new Space goes right after the current one, or to the end if the current one is not in
    // the display's list.
    d->spaces.insert(at == d->spaces.end() ? d->spaces.end() : at + 1, id);
    // Saved before both are overwritten, because exitFullScreen restores from these.
    w.spacesBeforeFullScreen = w.spaces;
    w.frameBeforeFullScreen = w.frame;
    w.spaces = {id};
    w.frame = d->frame;
    const uint32_t wid = w.wid;
    const App* app = liveApp(w.pid);
    const double transition = app ? app->behaviour.fullScreenTransition : 0;
    switchSpace(id, fx);
    // The flag changes only once the transition has passed, though Space and frame have already
    // changed. The window is looked up by number, as it may be gone by then.
    fx.after(transition, [wid](World& world, Effects&) {
        if (Window* x = world.window(wid)) x->fullScreen = true;
    });
}

void World::exitFullScreen(Window& w, Effects& fx)
{
    if (!w.fullScreen || w.closed) return;
    Display* d = displayOfWindow(w);
    const std::vector<uint64_t> fullScreenSpaces = w.spaces;
    std::vector<uint64_t> back = w.spacesBeforeFullScreen;
    // Spaces may have been removed in the meantime, so only those that still exist are used. If
    // none is left, the display's first desktop Space takes their place.
    std::erase_if(back, [&](uint64_t s) { return !spaces.count(s); });
    if (back.empty() && d) {
        for (uint64_t s : d->spaces)
            if (spaces[s].type == kSpaceDesktop) {
                back = {s};
                break;
            }
    }
    w.spaces = back;
    w.frame = w.frameBeforeFullScreen;
    const uint32_t wid = w.wid;
    const App* app = liveApp(w.pid);
    const double transition = app ? app->behaviour.fullScreenTransition : 0;
    bool wasCurrent = false;
    for (uint64_t s : fullScreenSpaces) {
        auto it = spaces.find(s);
        if (it == spaces.end() || it->second.type != kSpaceFullScreen) continue;
        if (Display* owner = display(it->second.displayId)) {
            wasCurrent = wasCurrent || owner->currentSpace == s;
            std::erase(owner->spaces, s);
            // Cleared because the Space is about to be erased; the display must not go on naming
            // it as current.
            if (owner->currentSpace == s) owner->currentSpace = 0;
        }
        spaces.erase(it);
    }
    // Only if the full-screen Space was being shown does the display move to the window's Space;
    // otherwise whatever is showing stays.
    if (wasCurrent && !back.empty()) switchSpace(back.front(), fx);
    fx.after(transition, [wid](World& world, Effects&) {
        if (Window* x = world.window(wid)) x->fullScreen = false;
    });
}

} // namespace velmor::sim
