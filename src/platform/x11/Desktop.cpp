#include "platform/x11/Desktop.h"

#include "platform/ax/Accessibility.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/events/Events.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Screens.h"
#include "platform/system/System.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"
#include "platform/x11/AxBackend.h"
#include "platform/x11/CaptureAccessBackend.h"
#include "platform/x11/CaptureContentBackend.h"
#include "platform/x11/ClickCatchers.h"
#include "platform/x11/Connection.h"
#include "platform/x11/EventsBackend.h"
#include "platform/x11/ScreenBackdrop.h"
#include "platform/x11/OwnApplication.h"
#include "platform/x11/ScreensBackend.h"
#include "platform/x11/SystemBackend.h"
#include "platform/x11/WindowIcons.h"
#include "platform/x11/WindowServerBackend.h"
#include "platform/x11/WindowTable.h"
#include "platform/x11/WorkspaceBackend.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <optional>

namespace velmor::x11 {

Desktop::Opened Desktop::open(const QString& displayName)
{
    // XWayland would show only X11 clients and drop global keys while a Wayland window has focus.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland"))
        return {nullptr, QStringLiteral("this is a Wayland session; the X11 desktop needs an X11 session")};
    if (displayName.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return {nullptr, QStringLiteral("no X11 display: DISPLAY is not set")};
    auto opened = Connection::open(displayName);
    if (!opened.connection) return {nullptr, opened.error};
    return {std::unique_ptr<Desktop>(new Desktop(std::move(opened.connection))), {}};
}

Desktop::Desktop(std::unique_ptr<Connection> connection)
    : xcb(std::move(connection)), table(std::make_unique<WindowTable>(*xcb)),
      windowServerBackend(std::make_unique<WindowServerBackend>(*xcb, *table)),
      axBackend(std::make_unique<AxBackend>(*xcb, *table, *windowServerBackend)),
      captureAccess(std::make_unique<CaptureAccessBackend>()),
      captureContent(std::make_unique<CaptureContentBackend>(*table, *windowServerBackend)), eventsBackend(std::make_unique<EventsBackend>(*xcb)),
      catchers(std::make_unique<ClickCatchers>(*xcb)), icons(std::make_unique<WindowIcons>(*xcb)),
      screenBackdrop(std::make_unique<ScreenBackdrop>(*xcb))
{
    WindowTable::Listeners listeners;
    listeners.desktopChanged = [] {
        notifications::workspaceCenter().post(notifications::kWorkspaceActiveSpaceDidChange);
    };
    listeners.added = [this](const ClientWindow& w) {
        windowServerBackend->windowSeen(nullptr, w);
        if (workspaceBackend) workspaceBackend->windowAdded(w);
        axBackend->windowAdded(w);
    };
    listeners.removed = [this](const ClientWindow& w) {
        windowServerBackend->windowRemoved(w);
        axBackend->windowRemoved(w);
    };
    listeners.changed = [this](const ClientWindow& before, const ClientWindow& after) {
        windowServerBackend->windowSeen(&before, after);
        axBackend->windowChanged(before, after);
    };
    table->setListeners(std::move(listeners));
    catchers->setFlagsOfState([this](uint16_t state) { return eventsBackend->flagsOfState(state); });
}

Desktop::~Desktop() { uninstall(); }

void Desktop::install()
{
    if (installed) return;
    // Our own activation follows Qt's application state; without a GUI application it stays with
    // the backend before.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        ownApplication = std::make_unique<OwnApplication>([this](QWindow& w, bool listed) { listInTaskbar(w, listed); });
    workspaceBackend = std::make_unique<WorkspaceBackend>(*table, *windowServerBackend, *icons, workspace::service(),
                                                          ownApplication.get());
    // The backdrop follows the compositor's selection as it changes; asking the server instead costs
    // two round trips, on the way of a session's opening when the panel picks its glass.
    systemBackend = std::make_unique<SystemBackend>(system::service(), [this, connection = xcb.get()] {
        if (const std::optional<bool> followed = screenBackdrop->followedCompositing()) return *followed;
        return SystemBackend::compositingManagerRuns(*connection);
    });
    previousSystem = system::install(systemBackend.get());
    previousWindowServer = windowserver::install(windowServerBackend.get());
    previousWorkspace = workspace::install(workspaceBackend.get());
    previousAx = ax::install(axBackend.get());
    previousCaptureAccess = capture::installAccess(captureAccess.get());
    previousCaptureContent = capture::installContent(captureContent.get());
    previousEvents = events::install(eventsBackend.get());
    // Our panels are placed on the real screens; without a GUI application there are none to read.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        screensBackend = std::make_unique<ScreensBackend>(screens::service(),
                                                          [this] { return eventsBackend->pointerAtRecentPress(); });
        previousScreens = screens::install(screensBackend.get());
    }
    // The windows there before us belong to apps that were running already: no launch to announce.
    workspaceBackend->setAnnouncing(false);
    if (!following) {
        table->start();
        // Before the keys are taken: the server's work for it is done by the time a key can open the
        // first session.
        windowServerBackend->preparePictures();
        eventsBackend->start();
        screenBackdrop->start();
        xcb->watch(
            [this](const xcb_generic_event_t& event) {
                // Changes are only marked as they come, but a key acts on the windows as they were
                // when it was pressed: what was marked before it is read first, once per key however
                // many changes came, so a window's full-screen or minimized state read by the key's
                // action is not one change behind.
                const uint8_t type = event.response_type & 0x7F;
                if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE || type == XCB_GE_GENERIC) table->readPending();
                table->handle(event);
                windowServerBackend->windowPictures().handle(event);
                icons->handle(event);
                eventsBackend->handle(event);
                catchers->handle(event);
                screenBackdrop->handle(event);
            },
            [this] { table->readPending(); });
        following = true;
    } else {
        for (const ClientWindow& w : table->frontToBack()) workspaceBackend->windowAdded(w);
    }
    workspaceBackend->setAnnouncing(true);
    installed = true;
}

void Desktop::uninstall()
{
    if (!installed) return;
    windowserver::install(previousWindowServer);
    workspace::install(previousWorkspace);
    ax::install(previousAx);
    capture::installAccess(previousCaptureAccess);
    capture::installContent(previousCaptureContent);
    events::install(previousEvents);
    if (screensBackend) {
        screens::install(previousScreens);
        screensBackend.reset();
    }
    system::install(previousSystem);
    systemBackend.reset();
    eventsBackend->releaseKeyboard();
    workspaceBackend.reset();
    ownApplication.reset();
    installed = false;
}

void Desktop::listInTaskbar(QWindow& window, bool listed)
{
    if (skipTaskbarAtom == XCB_NONE) {
        static constexpr char kName[] = "_NET_WM_STATE_SKIP_TASKBAR";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(xcb->raw(), xcb_intern_atom(xcb->raw(), 0, uint16_t(sizeof kName - 1), kName), nullptr);
        if (reply) skipTaskbarAtom = reply->atom;
        std::free(reply);
    }
    if (skipTaskbarAtom == XCB_NONE) return;
    // _NET_WM_STATE: 0 removes the state, 1 adds it; the request comes from an ordinary app (1).
    xcb->sendToWindowManager(xcb_window_t(window.winId()), Atom::netWmState, {listed ? 0u : 1u, skipTaskbarAtom, 0, 1, 0});
}

QString Desktop::displayName() const { return xcb->displayName(); }

QString Desktop::windowManagerName() const { return xcb->windowManagerName(); }

} // namespace velmor::x11
