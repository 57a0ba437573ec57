#pragma once
#include "platform/x11/ClientWindow.h"

#include <QImage>

#include <mutex>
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

    // The windows' pictures in order, all requests first, then the replies; a null image where
    // there is none.
    std::vector<QImage> capture(const std::vector<ClientWindow>& windows);

private:
    bool ready(); // the redirect, once; false without Composite
    // A shared segment of at least that many bytes, kept from one capture to the next (the server
    // attaches it once); false when there is none.
    bool reserve(size_t bytes);
    void release();

    Connection& connection;
    std::mutex mutex;
    bool tried = false;
    bool composite = false;
    bool sharedMemory = false;
    int segmentId = -1;
    uint8_t* memory = nullptr;
    size_t capacity = 0;
    uint32_t segment = 0; // the server's name for it
};

} // namespace velmor::x11
