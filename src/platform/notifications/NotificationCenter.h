#pragma once
// In-process notification centres: the default centre (the system's own notifications and the
// platform's application notifications) and the workspace centre (other applications launching,
// terminating, hiding, unhiding; the active Space changing).
//
// Observers without a queue run synchronously on the posting thread, in registration order; with a
// queue (in practice main) they run there on a later turn. An observer may remove itself, or any
// other, from inside a handler; a removed observer is never called afterwards.

#include "platform/Value.h"
#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmor::notifications {

struct Notification {
    QString name;
    platform::Value object;   // boxed payloads (a bool for "app.showDockChanged"), or none
    platform::ValueDict userInfo;
    const void* sender = nullptr; // the posting object's identity, for observers filtering by object
};

using Handler = std::function<void(const Notification&)>;

class Center {
public:
    Center();
    ~Center();
    Center(const Center&) = delete;
    Center& operator=(const Center&) = delete;

    void post(const QString& name, platform::Value object = {}, platform::ValueDict userInfo = {},
              const void* sender = nullptr);
    void post(const Notification& n);

    // name empty = every notification; sender non-null = only notifications from that sender.
    // queue: none = synchronously on the posting thread.
    int addObserver(const QString& name, Handler handler, std::optional<dispatch::Queue> queue = std::nullopt,
                    const void* sender = nullptr);
    void removeObserver(int token);

    // Observers of every post, before delivery (the scenario runner and the recorder); synchronous on
    // the posting thread.
    int addTap(Handler handler);
    void removeTap(int token);

    struct State;

private:
    std::shared_ptr<State> state;
};

// The centres of the current platform backend (a fresh pair per test).
Center& defaultCenter();
Center& workspaceCenter();

// Installs the centres that defaultCenter()/workspaceCenter() answer; the caller owns them and keeps
// them alive while installed. Passing nullptr restores the process-wide pair.
void install(Center* defaultCentre, Center* workspaceCentre);
// The installed pair as given to install() (nullptrs while the process-wide pair answers).
std::pair<Center*, Center*> installedCenters();

// An observation that ends when this object is destroyed (a member of the object that owns it).
class Observation {
public:
    Observation() = default;
    Observation(Center& c, int token) : center(&c), token(token) {}
    Observation(Observation&& o) noexcept : center(o.center), token(o.token) { o.center = nullptr; }
    Observation& operator=(Observation&& o) noexcept
    {
        if (this != &o) {
            reset();
            center = o.center;
            token = o.token;
            o.center = nullptr;
        }
        return *this;
    }
    ~Observation() { reset(); }
    void reset()
    {
        if (center) center->removeObserver(token);
        center = nullptr;
    }
    explicit operator bool() const { return center != nullptr; }

private:
    Center* center = nullptr;
    int token = 0;
};

// Platform notification names callers compare against.
inline const QString kApplicationDidBecomeActive = QStringLiteral("NSApplicationDidBecomeActiveNotification");
inline const QString kApplicationDidResignActive = QStringLiteral("NSApplicationDidResignActiveNotification");
inline const QString kApplicationDidChangeScreenParameters =
    QStringLiteral("NSApplicationDidChangeScreenParametersNotification");
// The effective appearance or the accent colour changed (screens::effectiveAppearance()).
inline const QString kAppearanceDidChange = QStringLiteral("AppleInterfaceThemeChangedNotification");
inline const QString kPreferredScrollerStyleDidChange = QStringLiteral("NSPreferredScrollerStyleDidChangeNotification");
inline const QString kWorkspaceDidLaunchApplication = QStringLiteral("NSWorkspaceDidLaunchApplicationNotification");
inline const QString kWorkspaceDidTerminateApplication = QStringLiteral("NSWorkspaceDidTerminateApplicationNotification");
inline const QString kWorkspaceDidHideApplication = QStringLiteral("NSWorkspaceDidHideApplicationNotification");
inline const QString kWorkspaceDidUnhideApplication = QStringLiteral("NSWorkspaceDidUnhideApplicationNotification");
inline const QString kWorkspaceActiveSpaceDidChange = QStringLiteral("NSWorkspaceActiveSpaceDidChangeNotification");
// userInfo key of the workspace's application notifications; its value is the app's pid (integer).
inline const QString kWorkspaceApplicationKey = QStringLiteral("NSWorkspaceApplicationKey");

} // namespace velmor::notifications
