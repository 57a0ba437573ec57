#pragma once
#include "platform/x11/ClientWindow.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmor::x11 {

class Connection;

// Pictures of managed windows through the Composite extension: the root's children are redirected
// once (automatically, so the screen still draws itself), and a window's picture is its frame's
// pixmap, decorations, covered parts and parts off screen included, read through shared memory
// when the server offers it, else with a plain image request. A window the window manager has
// unmapped (minimized, on another desktop) has no pixmap, so no picture. Any thread; one capture
// at a time. Where the server has the Damage extension, the frames captured are followed: each
// captured window has a content generation that moves when its frame is drawn on after its last
// read (a resize is too) or the window is moved into another frame, mapped again or destroyed,
// so a caller can tell a picture that still shows the window from one that does not. A frame
// merely uncovered (a window above it unmapped, moved or restacked away) keeps its pixels in its
// pixmap: the damage the server reports for that is not a change.
class WindowPictures {
public:
    explicit WindowPictures(Connection& connection);
    ~WindowPictures();
    WindowPictures(const WindowPictures&) = delete;
    WindowPictures& operator=(const WindowPictures&) = delete;

    // Redirects the windows now rather than at the first capture. The server spends a while giving
    // every mapped window a pixmap of its own (half a second with a few hundred windows), and spent at
    // the first capture that was the first session's wait; nothing here waits for it.
    void prepare();
    // The windows' pictures in order, all requests first, then the replies; a null image where
    // there is none. With `generations`, each picture's content generation (0 where the window's
    // content is not followed): the window shows what the picture shows while contentGeneration()
    // answers the same.
    std::vector<QImage> capture(const std::vector<ClientWindow>& windows,
                                std::vector<uint64_t>* generations = nullptr);
    // The window's content generation as far as the events handled so far tell (those come in order
    // with the keys, so a session opened by a key knows every change made before it); none without
    // the Damage extension. A window not read yet is followed from its first read on, and keeps the
    // generation given here until a change after that read.
    std::optional<uint64_t> contentGeneration(xcb_window_t window);
    // Notes the damage reports and the structure changes of the windows followed; main.
    void handle(const xcb_generic_event_t& event);
    // Told, on main as handle() sees it, of a followed window whose generation moved: once per read
    // for its drawings (the first one after the read; the frame is not watched again until its next
    // read), and at each map or reparent the server did after the frame's last read. Main.
    void setChangeHandler(std::function<void(xcb_window_t window)> handler) { changeHandler = std::move(handler); }

private:
    bool ready(); // the redirect, once; false without Composite
    // A shared segment of at least that many bytes (at most kMaxSegmentBytes), kept from one capture
    // to the next while it is small and not far above what is asked; false when there is none. The
    // segment is marked for removal as soon as the server has attached it, so it goes with the last
    // process that holds it however we end (a signal, a crash, the server's death).
    bool reserve(size_t bytes);
    void release();
    // Follows the frame's drawing from now on (a damage object on it) and returns the generation of
    // a picture read after this; 0 without the Damage extension. changesMutex held.
    uint64_t follow(xcb_window_t window, xcb_window_t frame);
    // A damage report: the frame's generation moves unless the drawing is in its last picture or
    // the frame was only uncovered; the windows in the frame go to `changed` at the first such report
    // after a read. changesMutex held.
    void noteDamage(const xcb_generic_event_t& event, std::vector<xcb_window_t>& changed);
    // handle() with changesMutex held: the followed windows whose generation moved go to `changed`.
    void handleLocked(const xcb_generic_event_t& event, std::vector<xcb_window_t>& changed);
    void moved(xcb_window_t window); // its generation moves; changesMutex held
    // Whether a damage report with that sequence number is from a drawing the read with that
    // sequence number did not see (sequence numbers wrap).
    static bool drawnAfterRead(uint32_t reportSequence, uint32_t readSequence)
    {
        return int32_t(reportSequence - readSequence) >= 0;
    }
    uint64_t generationLocked(xcb_window_t window) const; // changesMutex held; 0 while not followed

public:
    // A picture is at most this many pixels a side: a larger window gives its top-left part.
    static constexpr int kMaxPictureSide = 4096;
    // The segment never grows past this; pictures beyond it are read with plain requests.
    static constexpr size_t kMaxSegmentBytes = size_t(kMaxPictureSide) * kMaxPictureSide * 4;
    // A segment above this is given back after its capture instead of kept for the next one.
    static constexpr size_t kKeptSegmentBytes = size_t(16) << 20;
    // Frames remembered past this many are forgotten at once (most belong to windows long closed).
    static constexpr size_t kMaxRememberedFrames = 4096;

private:

    Connection& connection;
    std::mutex mutex;
    bool tried = false;
    bool composite = false;
    bool sharedMemory = false;
    int segmentId = -1;
    uint8_t* memory = nullptr;
    size_t capacity = 0;
    uint32_t segment = 0; // the server's name for it
    // A captured window's frame, and the parent it had then (the frame itself, or a window of the
    // window manager's inside it); by the window.
    struct Remembered {
        xcb_window_t parent = XCB_NONE;
        xcb_window_t frame = XCB_NONE;
    };
    std::unordered_map<xcb_window_t, Remembered> frames;

    // The changes seen, by window (frames by their damage, clients by their structure events), on
    // a clock of their own; taken apart from `mutex`, so that neither the events on main nor a
    // look at a generation waits for a capture under way.
    struct Followed {
        xcb_window_t frame = XCB_NONE; // under damage; none while it was only asked about, not read
        uint64_t since = 0;            // the clock when it was followed in that frame
    };
    // A frame's damage object reports every drawing (raw rectangles): a report never waits for its
    // region to be emptied, so none is lost between a report and the next read. Once the frame
    // counts as changed it is destroyed (a busy window would report every drawing to no use) and
    // made again at the next read.
    struct Watched {
        uint32_t damage = 0;       // the server's name for it, 0 while none
        uint32_t readSequence = 0; // the request that read the frame's last picture
    };
    // The damage that follows a sibling's unmap, move or restack in the same request (the same
    // sequence number, nothing in between): the frame was uncovered, not drawn on. A request sent
    // as the change is seen numbers the reports of later drawings apart.
    struct Uncovering {
        bool open = false;
        uint32_t sequence = 0;
        xcb_window_t window = XCB_NONE; // the root's child that changed: its own damage counts
    };
    struct Changes {
        uint64_t clock = 0;
        uint64_t forgottenBefore = 0; // every generation is past this one
        std::unordered_map<xcb_window_t, uint64_t> last;       // the clock at a window's last change
        std::unordered_map<xcb_window_t, Followed> followed;   // by client
        std::unordered_map<xcb_window_t, Watched> watched;     // by frame
        Uncovering uncovering;
    };
    mutable std::mutex changesMutex;
    Changes changes;
    std::atomic<int> damageEvent{-1}; // the Damage extension's first event, -1 without it
    bool damageExtension = false;
    std::function<void(xcb_window_t)> changeHandler; // main
};

} // namespace velmor::x11
