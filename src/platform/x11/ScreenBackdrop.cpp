/*
 * Tracks whether a compositing manager runs by watching who owns a per-screen X selection. start()
 * subscribes to ownership changes and reads the present owner; afterwards handle() picks those
 * events out of the connection's stream, and setCompositing() records and announces a change.
 * Without XFixes the state keeps the value read at the start, and followedCompositing() gives no
 * answer.
 */
#include "platform/x11/ScreenBackdrop.h"

#include "platform/Diagnostics.h"
#include "platform/x11/Connection.h"

#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace velmor::x11 {

namespace {

template <class Reply>
using OwnedReply = std::unique_ptr<Reply, decltype(&std::free)>;

} // namespace

ScreenBackdrop::ScreenBackdrop(Connection& connection) : connection(connection) {}

void ScreenBackdrop::start()
{
    xcb_connection_t* c = connection.raw();
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(connection.screen());
    OwnedReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr), &std::free);
    if (!atom) return;
    selection = atom->atom;
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        // The server answers selection events only to a client that said which version it speaks.
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
                                                 nullptr));
        selectionNotify = uint8_t(fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        // Subscribed before the owner is read below, so a change between the two requests still
        // arrives as an event.
        xcb_xfixes_select_selection_input(c, connection.root(), selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    } else {
        platform::report(QStringLiteral("[X11] 服务器没有 XFixes，合成管理器中途启停时不会跟随"));
    }
    OwnedReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    compositorRuns = owner && owner->owner != XCB_NONE;
    // Set after the owner is stored, so a thread that sees it true finds the first answer in
    // place.
    following = selectionNotify != 0;
    connection.flush();
}

std::optional<bool> ScreenBackdrop::followedCompositing() const
{
    if (!following) return std::nullopt;
    return compositorRuns.load();
}

void ScreenBackdrop::handle(const xcb_generic_event_t& event)
{
    // The mask drops the bit that marks events sent by a client: 215 becomes 87. Errors arrive
    // with type 0, so without the zero test they would match when XFixes is missing.
    if (selectionNotify == 0 || (event.response_type & 0x7F) != selectionNotify) return;
    const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
    if (notify.selection != selection) return;
    // The two other subtypes, the owner's window destroyed or its client closed, count as stopped
    // whatever owner the event names.
    setCompositing(notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify.owner != XCB_NONE);
}

void ScreenBackdrop::setCompositing(bool runs)
{
    if (runs == compositorRuns) return;
    // Stored before the callback runs, so compositing() already gives the new state there.
    compositorRuns = runs;
    platform::report(runs ? QStringLiteral("[X11] 合成管理器已启动，透明窗口直接透出桌面")
                          : QStringLiteral("[X11] 合成管理器已停止，透明窗口改为按所绘内容裁剪"));
    if (compositingChanged) compositingChanged();
}

} // namespace velmor::x11
