/*
 * Keeps one running process per name with a lock file and a Unix socket beside it. Claiming takes
 * the lock first and only then replaces the socket file, so the holder of the lock is the one
 * process that may touch it. A process that finds the lock taken connects, sends one line and
 * waits for "ok". On the other side the listening descriptor passes to a QLocalServer when serving
 * starts, and each connection is checked for its user, read up to one line, answered and closed.
 * The lock and the socket file last as long as the object does.
 */
#include "platform/system/SingleInstance.h"

#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmor::system {

namespace {

// A request is one short line; anything longer is no request of ours.
constexpr qint64 kLongestLine = 32;
// How long a connection may stay without its request before it is dropped.
constexpr dispatch::Seconds kRequestWait = 5.0;
// A connect that fails here fails at once, so without this pause the retry loop would spin until
// its deadline.
constexpr auto kConnectRetry = std::chrono::milliseconds(20);
// The asker compares its whole answer with these bytes, newline included, so both sides must
// change together.
const QByteArray kTaken = QByteArrayLiteral("ok\n");

// Reads errno as it stands, so call it before any clean-up that may overwrite it; claim() builds
// its message before it unlinks.
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// False when the encoded path and its closing zero do not fit: with the 108 bytes Linux gives
// sun_path, 107 bytes pass and 108 fail. The memset supplies that zero, since memcpy copies the
// path alone.
bool fillAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.size() >= qsizetype(sizeof address.sun_path)) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// Whether the process at the other end of a connected socket runs as this user.
bool peerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A failed query counts as another user, so the answer is no whenever the kernel cannot tell.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::geteuid();
}

// Owns one descriptor, with -1 for none, so that every early return closes what was opened.
// Copying is disabled because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }
    // Gives up ownership without closing; the caller must close the number from then on.
    int release() { return std::exchange(fd, -1); }
    void reset(int other)
    {
        if (fd >= 0) ::close(fd);
        fd = other;
    }

private:
    int fd;
};

} // namespace

QString SingleInstance::nameFor(const QString& desktop, const QString& display)
{
    // Needs a colon before the digits: "localhost:10.0" becomes "localhost:10", while ":1" has no
    // screen part and stays as it is.
    static const QRegularExpression screenNumber(QStringLiteral("(:\\d+)\\.\\d+$"));
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9.:_-]"));
    QString shown = display;
    shown.replace(screenNumber, QStringLiteral("\\1"));
    QString name = QStringLiteral("velmor-") + desktop;
    if (!shown.isEmpty()) name += QLatin1Char('-') + shown;
    // Replacing "/" as well keeps the name a single file name inside the folder.
    return name.replace(unsafe, QStringLiteral("_"));
}

QString SingleInstance::runtimeFolder()
{
    // lstat() does not follow a symbolic link, so a link to a private folder fails the test. The
    // mask rejects any right for group or others: 0700 passes, 0750 leaves 050 and fails.
    const auto isPrivate = [](const QByteArray& path) {
        struct stat folder {};
        return ::lstat(path.constData(), &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() &&
               (folder.st_mode & 077) == 0;
    };
    const QByteArray session = qgetenv("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && isPrivate(session)) return QFile::decodeName(session);
    // No private folder of the session (a bare X session, a machine without a login manager): one of
    // the user's own in the temporary folder.
    const QByteArray own = QFile::encodeName(QDir::tempPath()) + "/velmor-runtime-" + QByteArray::number(::geteuid());
    ::mkdir(own.constData(), 0700);
    // The result of mkdir() needs no look, since the folder may exist from an earlier start; this
    // test decides in either case.
    return isPrivate(own) ? QFile::decodeName(own) : QString();
}

// Ends in one of three ways: an instance, anotherRuns, or an error text. Until the instance is
// built, the two Descriptors own the lock and the listener, so a failure on the way gives both
// back.
SingleInstance::Claim SingleInstance::claim(const QString& folder, const QString& name)
{
    Claim claim;
    if (folder.isEmpty()) {
        claim.error = QStringLiteral("there is no runtime folder of this user's alone");
        return claim;
    }
    const QString lockPath = QDir(folder).filePath(name + QStringLiteral(".lock"));
    const QString socketPath = QDir(folder).filePath(name + QStringLiteral(".socket"));
    sockaddr_un address{};
    if (!fillAddress(socketPath, address)) {
        claim.error = QStringLiteral("the socket's path is too long: %1").arg(socketPath);
        return claim;
    }
    // The lock belongs to the open file, so a program started from here that inherited the
    // descriptor could hold it after this process ends; O_CLOEXEC prevents that. The lock file is
    // never deleted: a newcomer could otherwise lock a fresh file of the same name while the old
    // one is still locked.
    Descriptor lock(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) {
        claim.error = QStringLiteral("cannot open %1: %2").arg(lockPath, errnoText());
        return claim;
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) claim.anotherRuns = true;
        else claim.error = QStringLiteral("cannot lock %1: %2").arg(lockPath, errnoText());
        return claim;
    }
    // The lock is ours, so a socket still there was left by an instance that ended without
    // removing it.
    ::unlink(address.sun_path);
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // bind() creates the socket file and chmod() narrows it before listen(), so nobody can connect
    // while it still has its first mode.
    if (listener.get() < 0 || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(listener.get(), 16) != 0) {
        claim.error = QStringLiteral("cannot listen on %1: %2").arg(socketPath, errnoText());
        ::unlink(address.sun_path);
        return claim;
    }
    claim.instance.reset(new SingleInstance(lock.release(), listener.release(), socketPath));
    return claim;
}

// Connects, checks the peer, sends the word and reads the answer, all against one deadline. The
// connect is tried at least once, even with a wait of zero.
bool SingleInstance::handOver(const QString& folder, const QString& name, Request request, std::chrono::milliseconds wait,
                              QString* error)
{
    QString ignored;
    QString& why = error ? *error : ignored;
    const QString socketPath = QDir(folder).filePath(name + QStringLiteral(".socket"));
    sockaddr_un address{};
    if (!fillAddress(socketPath, address)) {
        why = QStringLiteral("the socket's path is too long: %1").arg(socketPath);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto remaining = [&] {
        // Never below zero, because poll() takes a negative time-out as waiting for ever.
        return std::max<int>(0, int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    };
    // The running instance may be between its lock and its socket, or its queue may be full.
    Descriptor connection;
    for (;;) {
        Descriptor attempt(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (attempt.get() < 0) {
            why = QStringLiteral("no socket: %1").arg(errnoText());
            return false;
        }
        if (::connect(attempt.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            connection.reset(attempt.release());
            break;
        }
        // ENOENT means no socket file yet, ECONNREFUSED one that nobody listens on, and EAGAIN a
        // full queue. Other errors would not pass with time.
        const bool worthAnotherTry = errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN;
        if (!worthAnotherTry || remaining() == 0) {
            why = QStringLiteral("cannot reach %1: %2").arg(socketPath, errnoText());
            return false;
        }
        std::this_thread::sleep_for(kConnectRetry);
    }
    if (!peerIsThisUser(connection.get())) {
        why = QStringLiteral("%1 is served by another user").arg(socketPath);
        return false;
    }
    const QByteArray line = word(request) + '\n';
    // MSG_NOSIGNAL turns a peer that has gone into an error return; SIGPIPE would by default end
    // this process.
    if (::send(connection.get(), line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size()) {
        why = QStringLiteral("the request was not sent: %1").arg(errnoText());
        return false;
    }
    QByteArray answer;
    // The answer may come in pieces, so reading goes on until a newline, the length limit or the
    // peer's close. A close without an answer leaves it empty, which counts as a refusal below.
    while (!answer.endsWith('\n') && answer.size() < kLongestLine) {
        pollfd readable{connection.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, remaining());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            why = QStringLiteral("the running instance did not answer in time");
            return false;
        }
        char buffer[kLongestLine];
        const ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        answer.append(buffer, got);
    }
    if (answer != kTaken) {
        why = QStringLiteral("the running instance refused the request");
        return false;
    }
    return true;
}

SingleInstance::SingleInstance(int lock, int listener, QString socketPath)
    : lockFd(lock), listenFd(listener), path(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    // The server goes first, and the connections it handed out go with it as its children, so none
    // of their callbacks can reach this object afterwards.
    server.reset();
    if (listenFd >= 0) ::close(listenFd);
    // The socket goes before the lock: once the lock is free, a new instance's socket may stand there.
    ::unlink(QFile::encodeName(path).constData());
    ::close(lockFd);
}

void SingleInstance::serve(std::function<void(Request)> onRequest)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    handler = std::move(onRequest);
    // A second call only replaces the handler; the listener has already been handed over.
    if (server) return;
    server = std::make_unique<QLocalServer>();
    if (!server->listen(qintptr(listenFd))) {
        platform::report(QStringLiteral("[SingleInstance] cannot serve %1: %2").arg(path, server->errorString()));
        server.reset();
        return;
    }
    listenFd = -1; // the server's now
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { takeConnections(); });
    takeConnections(); // those that waited in the queue while we started
}

void SingleInstance::takeConnections()
{
    // Drains the queue, since several connections may be waiting by the time this runs.
    while (QLocalSocket* connection = server->nextPendingConnection()) {
        QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        if (!peerIsThisUser(int(connection->socketDescriptor()))) {
            platform::report(QStringLiteral("[SingleInstance] a connection from another user refused"));
            connection->abort();
            connection->deleteLater();
            continue;
        }
        QObject::connect(connection, &QLocalSocket::readyRead, connection, [this, connection] {
            // Part of a line stays in the socket's buffer until more arrives; 32 bytes without a
            // newline end the connection.
            if (!connection->canReadLine()) {
                if (connection->bytesAvailable() >= kLongestLine) {
                    platform::report(QStringLiteral("[SingleInstance] a request longer than any of ours dropped"));
                    connection->abort();
                }
                return;
            }
            const QByteArray line = connection->readLine(kLongestLine).trimmed();
            const std::optional<Request> asked = request(line);
            if (!asked) {
                // Percent-encoding keeps control characters and line breaks sent by the peer out
                // of the log.
                platform::report(QStringLiteral("[SingleInstance] an unknown request dropped: \"%1\"")
                                     .arg(QString::fromLatin1(line.toPercentEncoding())));
                connection->abort();
                return;
            }
            // Runs before the answer is written, so the time it takes counts against the asker's
            // wait.
            if (handler) handler(*asked);
            connection->write(kTaken);
            // Closes only after the pending answer is written, where abort() would discard it.
            connection->disconnectFromServer();
        });
        // The socket may be deleted before the delay is over; the QPointer is null by then and
        // nothing happens.
        dispatch::main().asyncAfter(kRequestWait, [late = QPointer<QLocalSocket>(connection)] {
            if (late) late->abort();
        });
    }
}

QByteArray SingleInstance::word(Request request)
{
    switch (request) {
    case Request::showMainWindow: return QByteArrayLiteral("show");
    }
    return {};
}

// An exact, case-sensitive match. A new request needs its word both here and in word().
std::optional<SingleInstance::Request> SingleInstance::request(QByteArrayView word)
{
    if (word == QByteArrayView("show")) return Request::showMainWindow;
    return std::nullopt;
}

} // namespace velmor::system
