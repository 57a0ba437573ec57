#pragma once
#include "platform/windowserver/Service.h"
#include "platform/x11/ClientWindow.h"
#include "platform/x11/WindowPictures.h"

#include <mutex>
#include <set>
#include <unordered_map>

namespace velmor::x11 {

class Connection;
class WindowTable;

// The window server over an EWMH window manager: window lists from the window table, Spaces as the
// window manager's desktops (id = desktop + 1, one display), bit 60 for minimized windows, and the
// front process as a desktop switch followed by an activation request, window pictures through
// Composite.
class WindowServerBackend final : public windowserver::Service {
public:
    WindowServerBackend(Connection& connection, WindowTable& table);

    // The UUID the one display answers to.
    static QString displayUUIDText();

    windowserver::ConnectionID mainConnectionID() override;
    platform::Value copyManagedDisplaySpaces(windowserver::ConnectionID cid) override;
    std::optional<QString> displayUUID(uint32_t displayID) override;
    windowserver::SpaceID managedDisplayGetCurrentSpace(windowserver::ConnectionID cid, const QString& uuid) override;
    platform::Value copySpacesForWindows(windowserver::ConnectionID cid, int32_t mask,
                                         const std::vector<windowserver::WindowID>& wids) override;
    std::vector<windowserver::WindowTags> queryWindows(windowserver::ConnectionID cid,
                                                       const std::vector<windowserver::WindowID>& wids,
                                                       uint32_t options) override;
    windowserver::Status spaceSetFrontPSN(windowserver::ConnectionID cid, windowserver::SpaceID space,
                                          windowserver::ProcessSerialNumber psn) override;
    windowserver::Status setFrontProcessWithOptions(windowserver::ProcessSerialNumber psn,
                                                    windowserver::WindowID wid, uint32_t options) override;
    windowserver::Status postEventRecordTo(windowserver::ProcessSerialNumber psn, const QByteArray& record) override;
    std::optional<std::vector<QImage>> hwCaptureWindowList(windowserver::ConnectionID cid,
                                                           const std::vector<windowserver::WindowID>& wids,
                                                           uint32_t options) override;
    // The windows' reads all asked for before the first reply is waited for.
    std::vector<std::optional<QImage>> hwCaptureWindows(windowserver::ConnectionID cid,
                                                        const std::vector<windowserver::WindowID>& wids,
                                                        uint32_t options) override;
    windowserver::ProcessResult getProcessForPID(int32_t pid) override;
    std::optional<platform::ValueArray> copyWindowInfo(uint32_t option, windowserver::WindowID relativeTo) override;
    std::optional<platform::ValueArray> createDescriptionFromArray(const std::vector<windowserver::WindowID>& wids) override;

    // Makes the window the active one, switching to its desktop first (the window manager refuses
    // to activate a window elsewhere); a minimized window is restored. False when it is unknown.
    bool activate(windowserver::WindowID wid);
    // Has the server make the windows' pictures available ahead of the first capture.
    void preparePictures() { pictures.prepare(); }
    // The pictures themselves: screen capture reads them and their content generations.
    WindowPictures& windowPictures() { return pictures; }
    // Asks the window manager to minimize the window (ICCCM iconic state). False when it is unknown.
    bool minimize(windowserver::WindowID wid);
    // Asks the window manager to restore a minimized window where it was, leaving the focus where it
    // is (ICCCM normal state). False when it is unknown.
    bool restore(windowserver::WindowID wid);

    // Applications hidden through us. X11 hides no application: hiding one minimizes its windows,
    // and it counts as hidden while every window of it stays minimized. An app whose windows the
    // user minimized one by one has minimized windows, not a hidden app; one of its windows shown
    // again (by anyone) or the last one gone ends the hiding.
    void hideApplication(int32_t pid);
    // Restores its windows without activating any.
    void unhideApplication(int32_t pid);
    bool isApplicationHidden(int32_t pid) const;
    // From the window table, on main.
    void windowSeen(const ClientWindow* before, const ClientWindow& after);
    void windowRemoved(const ClientWindow& w);

private:
    platform::Value spacesOf(const ClientWindow& w) const;
    // Asks the window manager for the window's ICCCM state (WM_CHANGE_STATE); false when unknown.
    bool askState(windowserver::WindowID wid, uint32_t icccmState);
    // The window's description, built again only when the window reads differently from the one it
    // was built for: the lists are asked for whole once per app and the windows one by one once per
    // card in a session, and a description costs a dozen allocations where a kept one costs none.
    platform::Value described(const ClientWindow& w);
    // Forgets the descriptions of windows that `listed` does not name (a whole list was just read).
    void forgetUnlisted(const std::vector<ClientWindow>& listed);
    // The picture of a window the window manager never showed, which has drawn nothing anyone can
    // read: its app's icon in the middle of a clear picture of the window's shape, as a taskbar
    // shows such a window; null without an icon. It carries no content generation, so the window's
    // first real picture replaces it.
    static QImage neverShownPicture(const ClientWindow& w);

    Connection& connection;
    WindowTable& table;
    WindowPictures pictures;
    struct Described {
        ClientWindow window;
        platform::Value value;
    };
    std::mutex describedLock;
    std::unordered_map<windowserver::WindowID, Described> descriptions;
    // The last whole list (no reference window) read with each set of options, and the table's
    // version it was read at: after a panel closes, every app's inventory asks for the same list.
    struct KeptList {
        uint64_t version = 0;
        platform::ValueArray list;
    };
    std::unordered_map<uint32_t, KeptList> keptLists; // by options; under describedLock
    mutable std::mutex hiddenLock;
    std::set<int32_t> hiddenPids; // under hiddenLock
};

} // namespace velmor::x11
