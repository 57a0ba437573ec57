// One instance per user and desktop: the lock and the socket in a runtime folder of the test's own,
// a second start's hand-over made from another thread (as another process would, while this one
// turns Qt's event loop), and what happens to words that are no request, to a socket left by a
// crash and to a caller of another user.

#include "platform/system/SingleInstance.h"

#include "support/SimEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::system {

namespace {

using namespace std::chrono_literals;
using Request = SingleInstance::Request;

const QString kName = SingleInstance::nameFor(QStringLiteral("x11"), QStringLiteral(":7"));

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    return address;
}

// A connection to `path` as a client that is not Velmor writes it: raw bytes, then all it is told
// until the other end closes (or 10 s pass: a hang, not a slow machine).
class RawClient {
public:
    explicit RawClient(const QString& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path);
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd); }
    void send(const QByteArray& bytes) const { ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }
    // Everything until the end, read on a thread of its own while `spin` turns the event loop.
    QByteArray answer(const std::function<void(const std::function<bool()>&)>& spin) const
    {
        QByteArray got;
        std::atomic<bool> ended = false;
        std::thread reader([&] {
            char buffer[64];
            for (;;) {
                pollfd readable{fd, POLLIN, 0};
                if (::poll(&readable, 1, 10000) <= 0) break;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                got.append(buffer, n);
            }
            ended = true;
        });
        spin([&] { return ended.load(); });
        reader.join();
        return got;
    }
    bool connected = false;
    int fd = -1;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime.isValid()); }

    QString folder() const { return runtime.path(); }
    QString socketPath() const { return QDir(folder()).filePath(kName + QStringLiteral(".socket")); }

    std::unique_ptr<SingleInstance> claimOne()
    {
        SingleInstance::Claim claimed = SingleInstance::claim(folder(), kName);
        EXPECT_FALSE(claimed.anotherRuns);
        EXPECT_TRUE(claimed.error.isEmpty()) << claimed.error.toStdString();
        return std::move(claimed.instance);
    }
    void serve(SingleInstance& instance)
    {
        instance.serve([this](Request request) { taken.push_back(request); });
    }
    // Turns Qt's event loop (the instance's connections) until done() holds.
    void spinUntil(const std::function<bool()>& done)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done() && elapsed.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(done()) << "a hang";
    }
    // A second start's hand-over, made while this thread serves.
    bool handOver(std::chrono::milliseconds wait = 10s)
    {
        std::atomic<bool> done = false;
        bool handed = false;
        std::thread second([&] {
            handed = SingleInstance::handOver(folder(), kName, Request::showMainWindow, wait, &why);
            done = true;
        });
        spinUntil([&] { return done.load(); });
        second.join();
        return handed;
    }

    test::SimEnvironment env; // main queue and virtual time, Qt's application
    QTemporaryDir runtime;
    std::vector<Request> taken;
    QString why;
};

TEST_F(SingleInstanceTest, ASecondStartFindsTheFirstAndHandsItsRequestOverEvenWhileTheFirstStillStarts)
{
    std::unique_ptr<SingleInstance> first = claimOne();
    ASSERT_TRUE(first);

    const SingleInstance::Claim second = SingleInstance::claim(folder(), kName);
    EXPECT_TRUE(second.anotherRuns);
    EXPECT_FALSE(second.instance);

    // The hand-over connects before the first serves: it waits in the socket's queue.
    std::atomic<bool> done = false;
    bool handed = false;
    std::thread asker([&] {
        handed = SingleInstance::handOver(folder(), kName, Request::showMainWindow, 10s, &why);
        done = true;
    });
    serve(*first);
    spinUntil([&] { return done.load(); });
    asker.join();
    EXPECT_TRUE(handed) << why.toStdString();
    EXPECT_EQ(taken, std::vector<Request>{Request::showMainWindow});

    EXPECT_TRUE(handOver()) << why.toStdString();
    EXPECT_EQ(taken.size(), 2u);
}

TEST_F(SingleInstanceTest, TheLockAndTheSocketAreTheUsersAloneAndGoWithTheInstance)
{
    std::unique_ptr<SingleInstance> first = claimOne();
    ASSERT_TRUE(first);
    struct stat socket {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 0777, 0600u);
    struct stat lock {};
    ASSERT_EQ(::stat(QFile::encodeName(QDir(folder()).filePath(kName + QStringLiteral(".lock"))).constData(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 0777, 0600u);

    first.reset();
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_FALSE(SingleInstance::handOver(folder(), kName, Request::showMainWindow, 0ms, &why));
    EXPECT_TRUE(claimOne());
}

// An instance that crashed leaves its socket behind (and its lock file, unlocked by the kernel):
// nobody answers there, so a start does not wait for it and becomes the instance.
TEST_F(SingleInstanceTest, ASocketLeftByACrashIsTakenOverNotObeyed)
{
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(socketPath());
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(stale, 1), 0);
        ::close(stale);
        QFile lock(QDir(folder()).filePath(kName + QStringLiteral(".lock")));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFileInfo::exists(socketPath()));
    EXPECT_FALSE(SingleInstance::handOver(folder(), kName, Request::showMainWindow, 0ms, &why));

    std::unique_ptr<SingleInstance> taker = claimOne();
    ASSERT_TRUE(taker);
    serve(*taker);
    EXPECT_TRUE(handOver()) << why.toStdString();
    EXPECT_EQ(taken, std::vector<Request>{Request::showMainWindow});
}

TEST_F(SingleInstanceTest, AnythingButARequestWordIsDroppedUnansweredAndASilentCallerAfterFiveSeconds)
{
    std::unique_ptr<SingleInstance> instance = claimOne();
    ASSERT_TRUE(instance);
    serve(*instance);
    auto spin = [this](const std::function<bool()>& done) { spinUntil(done); };
    for (const QByteArray& bytes : {QByteArrayLiteral("open /etc/passwd\n"), QByteArrayLiteral("\n"), QByteArrayLiteral("shows\n"),
                                    QByteArrayLiteral("SHOW\n"), QByteArray(200, 's')}) {
        SCOPED_TRACE(bytes.toStdString());
        RawClient client(instance->socketPath());
        ASSERT_TRUE(client.connected);
        client.send(bytes);
        EXPECT_EQ(client.answer(spin), QByteArray());
    }
    EXPECT_TRUE(taken.empty());

    RawClient silent(instance->socketPath());
    ASSERT_TRUE(silent.connected);
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 10); // accepted
    env.advance(4.9);
    pollfd readable{silent.fd, POLLIN, 0};
    EXPECT_EQ(::poll(&readable, 1, 0), 0) << "dropped early";
    env.advance(0.1);
    EXPECT_EQ(silent.answer(spin), QByteArray());

    RawClient asking(instance->socketPath());
    asking.send(QByteArrayLiteral("show\n"));
    EXPECT_EQ(asking.answer(spin), QByteArrayLiteral("ok\n"));
    EXPECT_EQ(taken, std::vector<Request>{Request::showMainWindow});
}

// Even where the folder and the socket were opened to others by mistake, a caller running as
// another user is refused. Needs root, to be that other user.
TEST_F(SingleInstanceTest, ACallerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can call as another user";
    std::unique_ptr<SingleInstance> instance = claimOne();
    ASSERT_TRUE(instance);
    serve(*instance);
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath()).constData(), 0666), 0);

    const sockaddr_un address = addressOf(socketPath());
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls here: the parent has threads.
        if (::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        ::send(fd, "show\n", 5, MSG_NOSIGNAL);
        char answer[8];
        pollfd readable{fd, POLLIN, 0};
        const bool told = ::poll(&readable, 1, 10000) > 0 && ::recv(fd, answer, sizeof answer, 0) > 0;
        ::_exit(told ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    bool reaped = false;
    spinUntil([&] { return reaped = reaped || ::waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered; 3, 4: the test could not call";
    EXPECT_TRUE(taken.empty());
}

// The lock and the socket live only in a folder of the user's alone: the session's when it is one,
// else one of Velmor's own in the temporary folder.
TEST(SingleInstanceFolderTest, TheSessionsRuntimeFolderOnlyWhenItIsTheUsersAlone)
{
    QTemporaryDir session;
    ASSERT_TRUE(session.isValid());
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString ownFallback = QDir::tempPath() + QStringLiteral("/velmor-runtime-%1").arg(::geteuid());
    const struct {
        const char* what;
        std::optional<mode_t> mode; // none: XDG_RUNTIME_DIR unset
        QString expected;
    } cases[] = {
        {"private", 0700, session.path()},
        {"others may enter", 0755, ownFallback},
        {"unset", std::nullopt, ownFallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode) {
            ::chmod(QFile::encodeName(session.path()).constData(), *c.mode);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session.path()));
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        EXPECT_EQ(SingleInstance::runtimeFolder(), c.expected);
    }
    struct stat own {};
    ASSERT_EQ(::lstat(QFile::encodeName(ownFallback).constData(), &own), 0);
    EXPECT_EQ(own.st_mode & 0777, 0700u);
    if (saved.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(SingleInstanceNameTest, ADesktopAndItsDisplayMakeAFileNameOfTheRuntimeFolder)
{
    const struct {
        const char* desktop;
        const char* display;
        const char* name;
    } cases[] = {
        {"x11", ":0", "velmor-x11-:0"},
        {"x11", ":0.1", "velmor-x11-:0"},            // another screen of the same display
        {"x11", "localhost:10.0", "velmor-x11-localhost:10"},
        {"sim", "", "velmor-sim"},                    // offscreen
        {"sim", "wayland-0", "velmor-sim-wayland-0"},
        {"x11", "../../tmp/x:1", "velmor-x11-.._.._tmp_x:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(SingleInstance::nameFor(QString::fromLatin1(c.desktop), QString::fromLatin1(c.display)), QString::fromLatin1(c.name));
    }
}

} // namespace

} // namespace velmor::system
