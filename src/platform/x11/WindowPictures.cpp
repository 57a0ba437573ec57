#include "platform/x11/WindowPictures.h"

#include "platform/x11/Connection.h"
#include "platform/x11/ServerImage.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace velmor::x11 {

namespace {

template <class Reply>
using Freed = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
Freed<Reply> freed(Reply* reply)
{
    return Freed<Reply>(reply, &std::free);
}

// Bits per pixel of the server's images of that depth (0 when it has no such format).
uint8_t bitsPerPixel(xcb_connection_t* c, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel;
    return 0;
}

// One window's capture under way.
struct PictureRequest {
    xcb_window_t frame = XCB_NONE;
    xcb_pixmap_t pixmap = XCB_NONE;
    xcb_void_cookie_t named{};
    xcb_get_geometry_cookie_t size{};
    int width = 0;
    int height = 0;
    uint8_t depth = 0;
    // Where in the shared segment, or a plain image request.
    bool inSegment = false;
    size_t offset = 0;
    xcb_shm_get_image_cookie_t sharedImage{};
    xcb_get_image_cookie_t plainImage{};
};

// Names the frame's pixmap and asks for its size; the answers are read later, with the others'.
void askPixmap(xcb_connection_t* c, PictureRequest& r, xcb_window_t frame)
{
    r.frame = frame;
    r.pixmap = xcb_generate_id(c);
    r.named = xcb_composite_name_window_pixmap_checked(c, frame, r.pixmap);
    r.size = xcb_get_geometry(c, r.pixmap);
}

// Takes back what askPixmap() asked, answers read and the pixmap freed.
void dropPixmap(xcb_connection_t* c, PictureRequest& r)
{
    const bool named = !freed(xcb_request_check(c, r.named));
    std::free(xcb_get_geometry_reply(c, r.size, nullptr));
    if (named) xcb_free_pixmap(c, r.pixmap);
    r = PictureRequest{};
}

QImage imageOf(const uchar* pixels, size_t length, const PictureRequest& r)
{
    return serverImage(pixels, length, r.width, r.height, r.depth);
}

} // namespace

WindowPictures::WindowPictures(Connection& connection) : connection(connection) {}

WindowPictures::~WindowPictures()
{
    std::lock_guard lock(mutex);
    release();
}

bool WindowPictures::reserve(size_t bytes)
{
    if (!sharedMemory || bytes > kMaxSegmentBytes) return false;
    constexpr size_t kStep = size_t(1) << 20;
    const size_t size = (bytes + kStep - 1) / kStep * kStep;
    // Sized for this capture: a segment grown for one huge window is not kept for small ones.
    if (memory && capacity >= size && capacity <= 2 * size) return true;
    release();
    segmentId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (segmentId < 0) return false;
    void* attached = shmat(segmentId, nullptr, 0);
    if (attached == reinterpret_cast<void*>(-1)) {
        shmctl(segmentId, IPC_RMID, nullptr);
        segmentId = -1;
        return false;
    }
    segment = xcb_generate_id(connection.raw());
    const xcb_void_cookie_t attach = xcb_shm_attach_checked(connection.raw(), segment, uint32_t(segmentId), 0);
    const bool serverAttached = !freed(xcb_request_check(connection.raw(), attach));
    // Both sides hold it now (or the server never will): the system frees it when the last detaches.
    shmctl(segmentId, IPC_RMID, nullptr);
    if (!serverAttached) {
        shmdt(attached);
        segmentId = -1;
        sharedMemory = false; // a server that cannot reach our memory (a display on another machine)
        return false;
    }
    memory = static_cast<uint8_t*>(attached);
    capacity = size;
    return true;
}

void WindowPictures::release()
{
    if (!memory) return;
    xcb_shm_detach(connection.raw(), segment);
    connection.flush();
    shmdt(memory);
    memory = nullptr;
    segmentId = -1;
    capacity = 0;
}

bool WindowPictures::ready()
{
    if (tried) return composite;
    tried = true;
    xcb_connection_t* c = connection.raw();
    const xcb_query_extension_reply_t* compositeExtension = xcb_get_extension_data(c, &xcb_composite_id);
    if (!compositeExtension || !compositeExtension->present) return false;
    auto version = freed(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 2)) return false;
    // Automatic: the server keeps drawing the screen itself; we only gain every window's pixmap.
    xcb_composite_redirect_subwindows(c, connection.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    const xcb_query_extension_reply_t* shmExtension = xcb_get_extension_data(c, &xcb_shm_id);
    if (shmExtension && shmExtension->present)
        sharedMemory = freed(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)) != nullptr;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (damage && damage->present &&
        freed(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr))) {
        damageExtension = true;
        damageEvent = damage->first_event;
        // The root's children's unmaps, moves and restacks: the damage they cause on the frames
        // they uncover is told apart by following them (added to what this connection asks already).
        auto attributes = freed(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, connection.root()), nullptr));
        const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, connection.root(), XCB_CW_EVENT_MASK, &mask);
    }
    connection.flush();
    composite = true;
    return true;
}

void WindowPictures::prepare()
{
    std::lock_guard lock(mutex);
    ready();
}

std::vector<QImage> WindowPictures::capture(const std::vector<ClientWindow>& windows,
                                            std::vector<uint64_t>* generations)
{
    std::lock_guard lock(mutex);
    std::vector<QImage> out(windows.size());
    if (generations) generations->assign(windows.size(), 0);
    if (!ready()) return out;
    xcb_connection_t* c = connection.raw();
    const size_t n = windows.size();

    // The frame: the ancestor that is a child of the root (the window manager reparents clients).
    // A window captured before has its frame remembered with its parent then: its tree is asked
    // for again to see that parent still holds it, and in the same batch its remembered frame is
    // asked for its pixmap, so a picture costs two round trips instead of four. A window given a
    // new frame since (the window manager unmanaged it and took it again) is walked up anew.
    std::vector<PictureRequest> requests(n);
    std::vector<xcb_window_t> cursor(n, XCB_NONE);
    std::vector<xcb_window_t> firstParent(n, XCB_NONE);
    std::vector<xcb_query_tree_cookie_t> own(n);
    std::vector<const Remembered*> remembered(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        if (!windows[i].viewable) continue;
        cursor[i] = windows[i].xid;
        own[i] = xcb_query_tree(c, cursor[i]);
        if (auto it = frames.find(cursor[i]); it != frames.end()) {
            remembered[i] = &it->second;
            askPixmap(c, requests[i], it->second.frame);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (cursor[i] == XCB_NONE) continue;
        auto tree = freed(xcb_query_tree_reply(c, own[i], nullptr));
        const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
        if (remembered[i] && parent == remembered[i]->parent) continue; // its pixmap is on its way
        if (remembered[i]) {
            dropPixmap(c, requests[i]);
            frames.erase(cursor[i]);
        }
        if (!tree) cursor[i] = XCB_NONE;
        else if (parent == connection.root()) requests[i].frame = cursor[i];
        else cursor[i] = firstParent[i] = parent;
    }
    for (int level = 1; level < 4; ++level) {
        std::vector<xcb_query_tree_cookie_t> asked(n);
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            if (cursor[i] == XCB_NONE || requests[i].frame != XCB_NONE) continue;
            asked[i] = xcb_query_tree(c, cursor[i]);
            any = true;
        }
        if (!any) break;
        for (size_t i = 0; i < n; ++i) {
            if (cursor[i] == XCB_NONE || requests[i].frame != XCB_NONE) continue;
            auto tree = freed(xcb_query_tree_reply(c, asked[i], nullptr));
            if (!tree) cursor[i] = XCB_NONE;
            else if (tree->parent == connection.root()) requests[i].frame = cursor[i];
            else cursor[i] = tree->parent;
        }
    }

    // The frames' pixmaps and their sizes; a frame the window manager unmapped has none.
    if (frames.size() > kMaxRememberedFrames) { // windows long gone
        frames.clear();
        std::lock_guard changesLock(changesMutex);
        for (const auto& [frame, watched] : changes.watched)
            if (watched.damage != 0) xcb_damage_destroy(c, watched.damage);
        changes.watched.clear();
    }
    for (size_t i = 0; i < n; ++i) {
        PictureRequest& r = requests[i];
        if (r.frame == XCB_NONE || r.pixmap != XCB_NONE) continue;
        askPixmap(c, r, r.frame);
        frames.insert_or_assign(windows[i].xid,
                                Remembered{firstParent[i] == XCB_NONE ? connection.root() : firstParent[i], r.frame});
    }
    for (PictureRequest& r : requests) {
        if (r.pixmap == XCB_NONE) continue;
        if (auto error = freed(xcb_request_check(c, r.named))) {
            r.pixmap = XCB_NONE;
            std::free(xcb_get_geometry_reply(c, r.size, nullptr));
            continue;
        }
        auto size = freed(xcb_get_geometry_reply(c, r.size, nullptr));
        if (!size || bitsPerPixel(c, size->depth) != 32) continue;
        r.width = std::min<int>(size->width, kMaxPictureSide);
        r.height = std::min<int>(size->height, kMaxPictureSide);
        r.depth = size->depth;
    }

    // Every picture's request, then the replies: through one shared segment when there is one, as
    // far as the segment's bound goes, the rest with plain requests.
    size_t total = 0;
    for (PictureRequest& r : requests) {
        if (r.width <= 0 || r.height <= 0) continue;
        const size_t bytes = size_t(r.width) * size_t(r.height) * 4;
        if (total + bytes > kMaxSegmentBytes) continue;
        r.inSegment = true;
        r.offset = total;
        total += bytes;
    }
    const bool shared = total > 0 && reserve(total);
    bool sharedFailed = false;
    std::vector<uint64_t> stamped(n, 0);
    for (size_t i = 0; i < n; ++i) {
        PictureRequest& r = requests[i];
        r.inSegment = r.inSegment && shared;
        if (r.width <= 0 || r.height <= 0) continue;
        // The read's sequence number is noted before a report sent after it can be handled: a report
        // numbered below it is of a drawing the picture shows, one at or above it of a later one.
        std::lock_guard changesLock(changesMutex);
        stamped[i] = follow(windows[i].xid, r.frame);
        uint32_t sequence = 0;
        if (r.inSegment) {
            r.sharedImage = xcb_shm_get_image(c, r.pixmap, 0, 0, uint16_t(r.width), uint16_t(r.height), ~0u,
                                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment, uint32_t(r.offset));
            sequence = r.sharedImage.sequence;
        } else {
            r.plainImage = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, r.pixmap, 0, 0, uint16_t(r.width),
                                         uint16_t(r.height), ~0u);
            sequence = r.plainImage.sequence;
        }
        if (const auto watched = changes.watched.find(r.frame); watched != changes.watched.end())
            watched->second.readSequence = sequence;
    }
    for (size_t i = 0; i < n; ++i) {
        PictureRequest& r = requests[i];
        if (r.width <= 0 || r.height <= 0) continue;
        if (r.inSegment) {
            if (auto reply = freed(xcb_shm_get_image_reply(c, r.sharedImage, nullptr)))
                out[i] = imageOf(memory + r.offset, capacity - r.offset, r);
            else
                sharedFailed = true;
        } else if (auto reply = freed(xcb_get_image_reply(c, r.plainImage, nullptr))) {
            out[i] = imageOf(xcb_get_image_data(reply.get()), size_t(xcb_get_image_data_length(reply.get())), r);
        }
        if (generations && !out[i].isNull()) (*generations)[i] = stamped[i];
    }
    // A server that cannot reach our memory (a display on another machine) gets plain requests.
    if (sharedFailed && std::all_of(out.begin(), out.end(), [](const QImage& image) { return image.isNull(); })) {
        release();
        sharedMemory = false;
    }
    if (capacity > kKeptSegmentBytes) release();
    for (const PictureRequest& r : requests)
        if (r.pixmap != XCB_NONE) xcb_free_pixmap(c, r.pixmap);
    connection.flush();
    return out;
}

uint64_t WindowPictures::follow(xcb_window_t window, xcb_window_t frame)
{
    if (!damageExtension) return 0;
    const auto remembered = frames.find(window);
    if (remembered == frames.end() || remembered->second.frame != frame) return 0;
    const auto followed = changes.followed.find(window);
    // In another frame than before: nothing of it was seen, so its generation moves. A generation
    // given out before its first read (contentGeneration) holds: the read shows what was drawn
    // since, and what is drawn after it is reported.
    if (followed == changes.followed.end() || (followed->second.frame != XCB_NONE && followed->second.frame != frame))
        changes.followed.insert_or_assign(window, Followed{frame, ++changes.clock});
    else
        followed->second.frame = frame;
    // Made again after a change destroyed it: the change moved the generation already, and what
    // was drawn since is in the read. The new object's first report (the frame's whole area) is
    // numbered before the read and dropped as such.
    Watched& watched = changes.watched[frame];
    if (watched.damage == 0) {
        watched.damage = xcb_generate_id(connection.raw());
        xcb_damage_create(connection.raw(), watched.damage, frame, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    }
    return generationLocked(window);
}

uint64_t WindowPictures::generationLocked(xcb_window_t window) const
{
    const auto followed = changes.followed.find(window);
    if (followed == changes.followed.end()) return 0;
    auto lastChange = [&](xcb_window_t w) {
        const auto last = changes.last.find(w);
        return last == changes.last.end() ? uint64_t(0) : last->second;
    };
    return std::max({followed->second.since, changes.forgottenBefore, lastChange(window),
                     lastChange(followed->second.frame)});
}

std::optional<uint64_t> WindowPictures::contentGeneration(xcb_window_t window)
{
    if (damageEvent < 0) return std::nullopt;
    std::lock_guard lock(changesMutex);
    // Asked before its first read: followed from now on, its frame known at the read.
    if (!changes.followed.contains(window)) changes.followed.emplace(window, Followed{XCB_NONE, ++changes.clock});
    return generationLocked(window);
}

void WindowPictures::moved(xcb_window_t window)
{
    // Frames of windows long gone leave their marks behind: past the bound they are forgotten at
    // once, and every window's generation moves past every one given so far.
    if (changes.last.size() >= 4 * kMaxRememberedFrames) {
        changes.last.clear();
        changes.forgottenBefore = ++changes.clock;
    }
    changes.last.insert_or_assign(window, ++changes.clock);
}

namespace {

// The window a structure event is about, XCB_NONE for other events. A move or a restack changes no
// pixel of the picture and a resize draws on the frame, so configure events do not count. Nor does
// an unmap (another desktop, minimized): nothing is drawn on an unmapped window, so the picture
// taken before still shows it; it counts once mapped again, when it is drawn anew.
xcb_window_t structureChanged(const xcb_generic_event_t& event)
{
    switch (event.response_type & 0x7F) {
    case XCB_MAP_NOTIFY:
        return reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
    case XCB_REPARENT_NOTIFY:
        return reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window;
    case XCB_DESTROY_NOTIFY:
        return reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
    default:
        return XCB_NONE;
    }
}

// The root's child whose unmap, move, restack or destruction this event tells of (the windows
// beneath it that it uncovers are damaged in the same request), XCB_NONE for other events.
xcb_window_t uncoveringChild(const xcb_generic_event_t& event, xcb_window_t root)
{
    switch (event.response_type & 0x7F) {
    case XCB_UNMAP_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
        return e.event == root ? e.window : XCB_NONE;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        return e.event == root ? e.window : XCB_NONE;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        return e.event == root ? e.window : XCB_NONE;
    }
    default:
        return XCB_NONE;
    }
}

} // namespace

void WindowPictures::noteDamage(const xcb_generic_event_t& event, std::vector<xcb_window_t>& changed)
{
    const auto& report = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
    const auto watched = changes.watched.find(report.drawable);
    if (watched == changes.watched.end()) return;
    // Drawn before the read: the picture shows it (the new object's first report is too).
    if (!drawnAfterRead(event.full_sequence, watched->second.readSequence)) return;
    const Uncovering& uncovering = changes.uncovering;
    if (uncovering.open && uncovering.sequence == event.full_sequence && uncovering.window != report.drawable) return;
    moved(report.drawable);
    if (watched->second.damage != 0) {
        xcb_damage_destroy(connection.raw(), watched->second.damage);
        connection.flush();
        watched->second.damage = 0;
        // Told once per read: the reports still on their way after the destruction tell nothing new.
        for (const auto& [window, followed] : changes.followed)
            if (followed.frame == report.drawable) changed.push_back(window);
    }
}

void WindowPictures::handle(const xcb_generic_event_t& event)
{
    if (damageEvent < 0) return;
    std::vector<xcb_window_t> changed;
    {
        std::lock_guard lock(changesMutex);
        handleLocked(event, changed);
    }
    if (changeHandler)
        for (const xcb_window_t window : changed) changeHandler(window);
}

void WindowPictures::handleLocked(const xcb_generic_event_t& event, std::vector<xcb_window_t>& changed)
{
    const uint8_t type = event.response_type & 0x7F;
    if (type == uint8_t(damageEvent + XCB_DAMAGE_NOTIFY)) return noteDamage(event, changed);
    // Any other event ends the damage of an uncovering; an unmap, move or restack of the root's
    // child begins one.
    const xcb_window_t child = uncoveringChild(event, connection.root());
    changes.uncovering = Uncovering{child != XCB_NONE, event.full_sequence, child};
    // Reports of drawings the server takes after this request have a later sequence number: only
    // those between the change and now can pass for its damage.
    if (child != XCB_NONE) {
        xcb_no_operation(connection.raw());
        connection.flush();
    }
    if (type == XCB_DESTROY_NOTIFY && child != XCB_NONE) changes.watched.erase(child); // its damage went with it
    const xcb_window_t window = structureChanged(event);
    // Of the structure events, only those of a client with a picture vouched for matter.
    if (window == XCB_NONE || !changes.followed.contains(window)) return;
    if (type == XCB_DESTROY_NOTIFY) {
        changes.followed.erase(window);
        changes.last.erase(window);
        return;
    }
    // A map or reparent the server did before the frame's last read shows in that picture. Its
    // notice can still be handled after the read returned (a reply is taken as soon as it comes,
    // the events before it later), so the sequence number tells, as for a drawing.
    const auto watched = changes.watched.find(changes.followed.at(window).frame);
    if (watched != changes.watched.end() && watched->second.readSequence != 0 &&
        !drawnAfterRead(event.full_sequence, watched->second.readSequence))
        return;
    moved(window);
    changed.push_back(window);
}

} // namespace velmor::x11
