#include "platform/workspace/DesktopUrlOpener.h"

#include "platform/Diagnostics.h"

#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmor::workspace {

namespace {

// What xdg-open's exit status says.
QString exitMeaning(int status)
{
    switch (status) {
    case 1: return QStringLiteral("it took the link for a wrong command line");
    case 2: return QStringLiteral("it found no such file");
    case 3: return QStringLiteral("the desktop has no handler for it");
    case 4: return QStringLiteral("its handler failed");
    default: return QStringLiteral("it ended with %1").arg(status);
    }
}

// Runs `program url` with nothing to read and nowhere to write, in a process group of its own
// (a Ctrl+C meant for us does not reach the browser it starts), with the signals as a fresh
// process has them. Its pid, or 0 with errno set.
pid_t spawnHandler(const QByteArray& program, const QByteArray& url)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    QByteArray programArgument = program;
    QByteArray urlArgument = url;
    char* arguments[] = {programArgument.data(), urlArgument.data(), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program.constData(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        errno = failed;
        return 0;
    }
    return pid;
}

} // namespace

struct DesktopUrlOpener::Run {
    QString url;
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> exitWatch;
    std::function<void(bool)> completion; // empty once answered

    ~Run()
    {
        exitWatch.reset();
        if (pidfd >= 0) ::close(pidfd);
    }
    void answer(bool opened)
    {
        if (auto told = std::exchange(completion, nullptr)) told(opened);
    }
};

DesktopUrlOpener::DesktopUrlOpener(QString program) : program(std::move(program)), self(std::make_shared<DesktopUrlOpener*>(this)) {}

DesktopUrlOpener::~DesktopUrlOpener() { *self = nullptr; }

void DesktopUrlOpener::open(const QString& url, std::function<void(bool opened)> completion)
{
    VELMOR_CHECK(dispatch::isMainThread(), return completion(false));
    const pid_t pid = spawnHandler(QFile::encodeName(program), url.toUtf8());
    if (pid <= 0) {
        platform::report(QStringLiteral("[DesktopUrlOpener] cannot run %1 for %2: %3").arg(program, url, QString::fromLocal8Bit(std::strerror(errno))));
        completion(false);
        return;
    }
    auto run = std::make_unique<Run>();
    run->url = url;
    run->completion = std::move(completion);
    run->pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (run->pidfd >= 0) {
        run->exitWatch = std::make_unique<QSocketNotifier>(run->pidfd, QSocketNotifier::Read);
        QObject::connect(run->exitWatch.get(), &QSocketNotifier::activated, run->exitWatch.get(), [this, pid] { ended(pid); });
    }
    running.emplace(int(pid), std::move(run));
    std::weak_ptr<DesktopUrlOpener*> weak = self;
    dispatch::main().asyncAfter(kHandlerGrace, [weak, pid] {
        const auto alive = weak.lock();
        if (!alive || !*alive) return;
        DesktopUrlOpener& opener = **alive;
        auto it = opener.running.find(int(pid));
        if (it == opener.running.end()) return;
        // Without a way to watch it end, this is the moment to look.
        if (it->second->pidfd < 0) return opener.ended(int(pid));
        // Still running: what it ran for the link runs in its foreground.
        it->second->answer(true);
    });
}

void DesktopUrlOpener::ended(int pid)
{
    auto it = running.find(pid);
    if (it == running.end()) return;
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == 0) {
        if (it->second->pidfd >= 0) return; // woken early: it has not ended
        it->second->answer(true);            // not watched: let it run, unreaped
        running.erase(it);
        return;
    }
    const bool opened = reaped == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!opened)
        platform::report(QStringLiteral("[DesktopUrlOpener] %1 did not open %2: %3")
                             .arg(program, it->second->url,
                                  reaped != pid           ? QStringLiteral("its end was not seen")
                                  : WIFEXITED(status)     ? exitMeaning(WEXITSTATUS(status))
                                                          : QStringLiteral("it was ended by signal %1").arg(WTERMSIG(status))));
    std::unique_ptr<Run> run = std::move(it->second);
    running.erase(it);
    // Called from the notifier's own signal: it goes once control is back in the event loop.
    if (run->exitWatch) {
        run->exitWatch->setEnabled(false);
        run->exitWatch.release()->deleteLater();
    }
    run->answer(opened);
}

} // namespace velmor::workspace
