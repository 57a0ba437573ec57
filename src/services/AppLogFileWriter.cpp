#include "services/AppLogFileWriter.h"

#include "platform/system/System.h"
#include "services/AppLog.h"
#include "services/AppServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

// UTF-8 without loss: a lone surrogate cannot be encoded, and such a line is dropped.
bool encodesLosslessly(const QString& text)
{
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!p[i].isSurrogate()) continue;
        if (p[i].isHighSurrogate() && i + 1 < n && p[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

int openForAppending(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    return ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

AppLogFileWriter& AppLogFileWriter::shared() { return AppServices::current().shared<AppLogFileWriter>(); }

AppLogFileWriter::AppLogFileWriter() : queue(dispatch::queue(QStringLiteral("com.velmor.applog"))) {}

AppLogFileWriter::~AppLogFileWriter()
{
    flush();
    closeHandle();
}

QString AppLogFileWriter::logFilePath()
{
    const QString caches = system::cachesDirectory();
    if (caches.isEmpty()) return {};
    return QDir(caches).filePath(QStringLiteral("Velmor.log"));
}

void AppLogFileWriter::write(const QString& line) { write(QString(), line); }

void AppLogFileWriter::write(const QString& stamp, const QString& message)
{
    bool wake = false;
    {
        std::lock_guard lock(pendingMutex);
        pending.push_back({stamp, message});
        wake = !drainScheduled;
        drainScheduled = true;
    }
    if (wake) queue.async([this] { drain(); });
}

void AppLogFileWriter::flush()
{
    queue.sync([this] { drain(); });
}

void AppLogFileWriter::drain()
{
    // Callers wake the queue only while it is idle: lines that arrive during a write join the next
    // round of this loop.
    for (;;) {
        std::vector<Pending> lines;
        {
            std::lock_guard lock(pendingMutex);
            if (pending.empty()) {
                drainScheduled = false;
                return;
            }
            lines.swap(pending);
        }
        writeLines(lines);
    }
}

void AppLogFileWriter::writeLines(const std::vector<Pending>& lines)
{
    const QString path = logFilePath();
    if (path.isEmpty()) return;
    // Someone may have deleted or moved the file: writing on into it would lose every line.
    if (handle >= 0 && !stillAtPath(path)) closeHandle();
    QByteArray chunk;
    for (const Pending& line : lines) {
        if (!encodesLosslessly(line.message)) continue;
        if (handle < 0) openIfNeeded(path);
        if (handle < 0) continue; // the next line tries again
        QByteArray data;
        if (!line.stamp.isEmpty()) data += '[' + line.stamp.toLatin1() + "] ";
        data += line.message.toUtf8();
        data += '\n';
        chunk += data;
        writtenBytes += uint64_t(data.size());
        // The line that reaches the limit is the old file's last.
        if (writtenBytes >= maxFileSize) {
            writeAll(handle, chunk);
            chunk.clear();
            rotate(path);
        }
    }
    if (handle >= 0 && !chunk.isEmpty()) writeAll(handle, chunk);
}

bool AppLogFileWriter::stillAtPath(const QString& path) const
{
    struct stat open {};
    struct stat named {};
    if (::fstat(handle, &open) != 0) return false;
    if (::stat(QFile::encodeName(path).constData(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void AppLogFileWriter::openIfNeeded(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    handle = openForAppending(path);
    if (handle < 0) return;
    struct stat info {};
    writtenBytes = ::fstat(handle, &info) == 0 ? uint64_t(info.st_size) : 0;
}

void AppLogFileWriter::closeHandle()
{
    if (handle >= 0) ::close(handle);
    handle = -1;
}

void AppLogFileWriter::rotate(const QString& path)
{
    closeHandle();
    const QString old = predecessorPath(path);
    const bool cleared = !QFileInfo::exists(old) || QFile::remove(old);
    if (cleared && QFile::rename(path, old)) {
        handle = openForAppending(path);
        writtenBytes = 0;
        return;
    }
    // A folder at the predecessor's name, or a folder that takes no new names: the log stays where
    // it is, and writing on into it with the count reset would let it grow without bound.
    handle = openForAppending(path);
    if (handle < 0) return;
    if (::ftruncate(handle, 0) != 0) {
        closeHandle();
        return;
    }
    const QByteArray note = '[' + appLogTimestamp(dispatch::nowUnix()).toLatin1() +
                            "] [AppLogFileWriter] 日志轮转失败，已清空当前日志\n";
    writtenBytes = writeAll(handle, note) ? uint64_t(note.size()) : 0;
}

} // namespace velmor
