#pragma once
// One Velmor per user and desktop. The first start takes a lock in the user's runtime folder and
// listens on a socket beside it; a later start finds the lock taken and hands its request to the
// running instance over that socket instead of starting again. The kernel lets go of the lock of a
// process that ends, crashed or not, so a socket left behind by a crash is taken over, never obeyed.
//
// The runtime folder ($XDG_RUNTIME_DIR) is the user's alone; the socket is made readable by its
// owner only, and each side checks that the other runs as the same user all the same. A request
// is one word of a fixed vocabulary; anything else is logged and dropped.
//
// claim() runs before the application object exists: a second start makes no display connection
// and loads no fonts, and connections made while the first instance still starts wait in the
// socket's queue until serve() takes them on main. The instance lets go of its lock and removes
// its socket when destroyed.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace velmor::system {

class SingleInstance {
public:
    // What a second start asks of the running instance.
    enum class Request {
        showMainWindow, // "show": bring the main window to the front
    };

    // The lock's and the socket's name for a desktop ("sim", "x11") on a display (":0", "" for
    // none): "velmor-x11-:0". The screen number of a display is left out (":0.0" is ":0"), and
    // anything but letters, digits and ".:-_" becomes "_".
    static QString nameFor(const QString& desktop, const QString& display);
    // $XDG_RUNTIME_DIR when it is a folder of the user's alone, else "velmor-runtime-<uid>" of the
    // temporary folder (made private); empty when neither is.
    static QString runtimeFolder();

    struct Claim {
        std::unique_ptr<SingleInstance> instance; // ours: this process is the one instance
        bool anotherRuns = false;                 // another process holds the lock
        QString error;                            // neither: why there is no guard (this process runs unguarded)
    };
    static Claim claim(const QString& folder, const QString& name);

    // Hands `request` to the instance running under `name` and waits, at most `wait`, until it has
    // taken it (it may still be starting). False with the reason in `error` otherwise.
    static bool handOver(const QString& folder, const QString& name, Request request, std::chrono::milliseconds wait,
                         QString* error = nullptr);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the requests on main from now on, each handed to `handler` before the asker is told it
    // was taken. Needs the Qt event loop.
    void serve(std::function<void(Request)> handler);

    QString socketPath() const { return path; }

    // The word of a request on the wire, and the request of a word (none for any other).
    static QByteArray word(Request request);
    static std::optional<Request> request(QByteArrayView word);

private:
    SingleInstance(int lockFd, int listenFd, QString socketPath);
    void takeConnections();

    int lockFd = -1;
    int listenFd = -1; // until the server adopts it
    QString path;
    std::unique_ptr<QLocalServer> server;
    std::function<void(Request)> handler;
};

} // namespace velmor::system
