/*
 * Answers capability questions for the session, passing only the Dock's on to the layer beneath.
 * The glass answer depends on a question that may cost a server round trip, so compositing() keeps
 * the last one with its time, both under the mutex.
 */
#include "platform/x11/SystemBackend.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/x11/Connection.h"

#include <cstdlib>
#include <cstring>

namespace velmor::x11 {

bool SystemBackend::compositingManagerRuns(Connection& connection)
{
    // The selection is per screen: screen 0 asks for _NET_WM_CM_S0.
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(connection.screen());
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection.raw(), xcb_intern_atom(connection.raw(), 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection.raw(), xcb_get_selection_owner(connection.raw(), selection), nullptr);
    // A failed request gives a null reply and counts as no compositor; std::free accepts the null.
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

SystemBackend::SystemBackend(system::Service& fallback, std::function<bool()> compositorRuns)
    : ForwardingService(fallback), compositorRuns(std::move(compositorRuns))
{
}

bool SystemBackend::supports(system::Capability capability)
{
    switch (capability) {
    case system::Capability::systemGlass: return compositing();
    case system::Capability::shareableContentCapture:
    case system::Capability::accessPermissions: return false;
    case system::Capability::pcKeyNames: return true;
    // The session's layer knows there is no Dock to follow.
    case system::Capability::systemDock: return ForwardingService::supports(capability);
    }
    return false;
}

bool SystemBackend::compositing()
{
    const double now = dispatch::uptime();
    {
        std::lock_guard lock(mutex);
        // With no check yet the server is asked; an answer stamped 100.0 then serves until just
        // before 105.0.
        if (lastCheck && now - *lastCheck < kCompositorRecheckInterval) return lastAnswer;
    }
    // Asked outside the lock: two threads may both ask the server, and both answers are true.
    const bool runs = compositorRuns();
    std::lock_guard lock(mutex);
    // The stamp is the time before the question, so a slow answer's wait counts towards its age.
    lastCheck = now;
    lastAnswer = runs;
    return runs;
}

} // namespace velmor::x11
