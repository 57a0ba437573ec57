#pragma once
#include "platform/system/ForwardingService.h"

#include <functional>
#include <mutex>
#include <optional>

namespace velmor::x11 {

class Connection;

// The system facts the X11 session decides, laid over the backend installed before, which answers
// everything else. Its capabilities:
// - systemGlass: a compositing manager runs (it owns the _NET_WM_CM_S<screen> selection); without
//   one a translucent window shows black where the desktop should show through. Asked again at
//   most every few seconds, since a compositor may start after us at login.
// - shareableContentCapture: never; the window server's capture keeps the last picture of a window
//   the window manager unmapped (minimized, another desktop), where a screenshot of it fails.
// - accessPermissions: never; any X11 client may read and act on every other client's windows, so
//   there is nothing to grant and no settings pane to send the user to.
// Any thread.
class SystemBackend final : public system::ForwardingService {
public:
    // `compositorRuns` answers whether a compositing manager runs now.
    SystemBackend(system::Service& fallback, std::function<bool()> compositorRuns);

    // Whether a compositing manager holds the connection's screen.
    static bool compositingManagerRuns(Connection& connection);

    bool supports(system::Capability capability) override;

    // How long a compositor answer is kept, in seconds of the dispatch clock.
    static constexpr double kCompositorRecheckInterval = 5.0;

private:
    bool compositing();

    std::function<bool()> compositorRuns;
    std::mutex mutex;
    std::optional<double> lastCheck;
    bool lastAnswer = false;
};

} // namespace velmor::x11
