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
        for (const auto& [window, frame] : frames)
            if (frame.damage != 0) xcb_damage_destroy(c, frame.damage);
        frames.clear();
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
        // Ahead of the read, in the same batch: a drawing after it is reported, one before it shows.
        stamped[i] = follow(windows[i].xid, r.frame);
        if (r.inSegment)
            r.sharedImage = xcb_shm_get_image(c, r.pixmap, 0, 0, uint16_t(r.width), uint16_t(r.height), ~0u,
                                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment, uint32_t(r.offset));
        else
            r.plainImage = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, r.pixmap, 0, 0, uint16_t(r.width),
                                         uint16_t(r.height), ~0u);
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
    xcb_connection_t* c = connection.raw();
    const auto remembered = frames.find(window);
    if (remembered == frames.end() || remembered->second.frame != frame) return 0;
    uint32_t& damage = remembered->second.damage;
    std::lock_guard lock(changesMutex);
    if (damage == 0) {
        // Reported once when the frame's damage becomes non-empty, again only after the region is
        // emptied here: a window that draws all the time costs one event per capture.
        damage = xcb_generate_id(c);
        xcb_damage_create(c, damage, frame, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    } else {
        xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
    }
    const auto followed = changes.followed.find(window);
    // Followed anew (or in another frame): nothing before now is known, so its generation moves.
    if (followed == changes.followed.end() || followed->second.frame != frame)
        changes.followed.insert_or_assign(window, Followed{frame, ++changes.clock});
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

std::optional<uint64_t> WindowPictures::contentGeneration(xcb_window_t window) const
{
    std::lock_guard lock(changesMutex);
    const uint64_t generation = generationLocked(window);
    return generation == 0 ? std::nullopt : std::optional(generation);
}

namespace {

// The window a structure event is about, XCB_NONE for other events. A move or a restack changes no
// pixel of the picture and a resize draws on the frame, so configure events do not count.
xcb_window_t structureChanged(const xcb_generic_event_t& event)
{
    switch (event.response_type & 0x7F) {
    case XCB_MAP_NOTIFY:
        return reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
    case XCB_UNMAP_NOTIFY:
        return reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window;
    case XCB_REPARENT_NOTIFY:
        return reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window;
    case XCB_DESTROY_NOTIFY:
        return reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
    default:
        return XCB_NONE;
    }
}

} // namespace

void WindowPictures::handle(const xcb_generic_event_t& event)
{
    const uint8_t type = event.response_type & 0x7F;
    const int damage = damageEvent;
    const bool drawnOn = damage >= 0 && type == uint8_t(damage + XCB_DAMAGE_NOTIFY);
    const xcb_window_t changed =
        drawnOn ? reinterpret_cast<const xcb_damage_notify_event_t&>(event).drawable : structureChanged(event);
    if (changed == XCB_NONE) return;
    std::lock_guard lock(changesMutex);
    // Only frames we follow are reported drawn on; of the structure events, only those of a client
    // with a picture vouched for matter.
    if (!drawnOn && !changes.followed.contains(changed)) return;
    if (type == XCB_DESTROY_NOTIFY && !drawnOn) {
        changes.followed.erase(changed);
        changes.last.erase(changed);
        return;
    }
    // Frames of windows long gone leave their marks behind: past the bound they are forgotten at
    // once, and every window's generation moves past every one given so far.
    if (changes.last.size() >= 4 * kMaxRememberedFrames) {
        changes.last.clear();
        changes.forgottenBefore = ++changes.clock;
    }
    changes.last.insert_or_assign(changed, ++changes.clock);
}

} // namespace velmor::x11
