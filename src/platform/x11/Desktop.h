#pragma once
// The real desktop over X11 with an EWMH window manager: one connection of our own, the window
// table it keeps, and the backends of the services it makes real (the window server with window
// pictures, window elements, the workspace, input, the screens and our own activation (in a GUI
// application), the screen-capture permission and the system's capabilities), with what our own
// windows need of the display (click catchers and the backdrop under clear windows). The other
// services stay with whatever was installed before, and the workspace hands what X11 has no notion
// of (launching, URLs, icons, our own app) to that one. Opening needs no Qt application (so that start-up can refuse before Qt would reach
// the display); install() needs one. Main thread.

#include <QString>

#include <cstdint>

#include <memory>

class QWindow;

namespace velmor::windowserver {
class Service;
}
namespace velmor::workspace {
class Service;
}
namespace velmor::ax {
class Service;
}
namespace velmor::capture {
class AccessService;
class ContentService;
}
namespace velmor::events {
class Service;
}
namespace velmor::screens {
class Service;
}
namespace velmor::system {
class Service;
}

namespace velmor::x11 {

class Connection;
class WindowTable;
class WindowServerBackend;
class WorkspaceBackend;
class AxBackend;
class CaptureAccessBackend;
class CaptureContentBackend;
class EventsBackend;
class ScreensBackend;
class ClickCatchers;
class ScreenBackdrop;
class SystemBackend;
class OwnApplication;
class WindowIcons;

class Desktop {
public:
    struct Opened {
        std::unique_ptr<Desktop> desktop;
        QString error; // why there is none, one line
    };
    // displayName empty = $DISPLAY. Refuses a Wayland session, a missing display and a display
    // without an EWMH window manager.
    static Opened open(const QString& displayName = {});
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Makes these backends current, reading the window manager's state the first time;
    // uninstall() (or destruction) restores the ones before.
    void install();
    void uninstall();

    QString displayName() const;
    QString windowManagerName() const;
    Connection& connection() { return *xcb; }
    WindowTable& windows() { return *table; }
    WindowServerBackend& windowServer() { return *windowServerBackend; }
    WorkspaceBackend* workspace() { return workspaceBackend.get(); } // while installed
    EventsBackend& events() { return *eventsBackend; }
    ClickCatchers& clickCatchers() { return *catchers; }
    ScreenBackdrop& backdrop() { return *screenBackdrop; }

private:
    explicit Desktop(std::unique_ptr<Connection> connection);
    // Asks the window manager to list one of our windows in the task bar or to leave it out.
    void listInTaskbar(QWindow& window, bool listed);

    std::unique_ptr<Connection> xcb;
    std::unique_ptr<WindowTable> table;
    std::unique_ptr<WindowServerBackend> windowServerBackend;
    std::unique_ptr<AxBackend> axBackend;
    std::unique_ptr<CaptureAccessBackend> captureAccess;
    std::unique_ptr<CaptureContentBackend> captureContent;
    std::unique_ptr<WorkspaceBackend> workspaceBackend;
    std::unique_ptr<EventsBackend> eventsBackend;
    std::unique_ptr<ClickCatchers> catchers;
    std::unique_ptr<WindowIcons> icons;
    std::unique_ptr<ScreenBackdrop> screenBackdrop;
    std::unique_ptr<ScreensBackend> screensBackend; // while installed in a GUI application
    std::unique_ptr<OwnApplication> ownApplication;  // while installed in a GUI application
    std::unique_ptr<SystemBackend> systemBackend;    // while installed
    system::Service* previousSystem = nullptr;
    screens::Service* previousScreens = nullptr;
    events::Service* previousEvents = nullptr;
    windowserver::Service* previousWindowServer = nullptr;
    workspace::Service* previousWorkspace = nullptr;
    ax::Service* previousAx = nullptr;
    capture::AccessService* previousCaptureAccess = nullptr;
    capture::ContentService* previousCaptureContent = nullptr;
    bool installed = false;
    uint32_t skipTaskbarAtom = 0; // interned on first use
    bool following = false; // the table is read and kept from events from the first install() on
};

} // namespace velmor::x11
