#pragma once
#include "platform/x11/ClientWindow.h"

#include <QImage>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace velmor::x11 {

class Connection;

// Pictures of managed windows through the Composite extension: the root's children are redirected
// once (automatically, so the screen still draws itself), and a window's picture is its frame's
// pixmap, decorations, covered parts and parts off screen included, read through shared memory
// when the server offers it, else with a plain image request. A window the window manager has
// unmapped (minimized, on another desktop) has no pixmap, so no picture. Any thread; one capture
// at a time.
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
    // there is none.
    std::vector<QImage> capture(const std::vector<ClientWindow>& windows);

private:
    bool ready(); // the redirect, once; false without Composite
    // A shared segment of at least that many bytes (at most kMaxSegmentBytes), kept from one capture
    // to the next while it is small and not far above what is asked; false when there is none. The
    // segment is marked for removal as soon as the server has attached it, so it goes with the last
    // process that holds it however we end (a signal, a crash, the server's death).
    bool reserve(size_t bytes);
    void release();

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
};

} // namespace velmor::x11
