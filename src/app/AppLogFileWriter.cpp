/*
 * Each line passes from the caller through the queue to a private append step, which checks the
 * text, makes sure the open descriptor still belongs to the named file, writes, counts the bytes
 * and rotates once the count reaches the limit. Those steps share the descriptor and the count
 * without a lock, because they run in blocks on one serial queue. The destructor touches the
 * descriptor from outside, but only after flush() has drained that queue.
 */
#include "app/AppLogFileWriter.h"

#include "app/AppServices.h"
#include "platform/system/System.h"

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
            // Steps over the low half of the pair; the next pass would otherwise take it for a
            // lone surrogate and reject valid text.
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
    // O_APPEND puts each write at the file's current end, and O_CLOEXEC keeps the descriptor out
    // of programs this process starts.
    return ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            // A signal arrived before any byte was taken, so the same range is offered again.
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take less than it was offered: if 60 of 100 bytes are taken, the next pass
        // offers the remaining 40.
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
    // The queued blocks hold a bare pointer to this object, so they must finish before its members
    // go, and before the descriptor they write to is closed.
    flush();
    closeHandle();
}

QString AppLogFileWriter::logFilePath()
{
    const QString caches = system::cachesDirectory();
    if (caches.isEmpty()) return {};
    return QDir(caches).filePath(QStringLiteral("Velmor.log"));
}

void AppLogFileWriter::write(const QString& line)
{
    queue.async([this, line] { writeLine(line); });
}

void AppLogFileWriter::flush()
{
    // An empty block is enough: on a serial queue it runs only after the blocks enqueued earlier.
    queue.sync([] {});
}

void AppLogFileWriter::writeLine(const QString& line)
{
    const QString text = line + QLatin1Char('\n');
    if (!encodesLosslessly(text)) return;
    const QByteArray data = text.toUtf8();
    const QString path = logFilePath();
    if (path.isEmpty()) return;
    // Someone may have deleted or moved the file: writing on into it would lose every line.
    if (handle >= 0 && !stillAtPath(path)) closeHandle();
    if (handle < 0) openIfNeeded(path);
    if (handle < 0) return;
    if (!writeAll(handle, data)) return;
    writtenBytes += uint64_t(data.size());
    // Checked after the write, so a line is never split between two files: at 2,097,100 bytes, a
    // 100-byte line still goes in whole, brings the count to 2,097,200 and triggers the rotation.
    if (writtenBytes >= maxFileSize) rotate(path);
}

bool AppLogFileWriter::stillAtPath(const QString& path) const
{
    struct stat open {};
    struct stat named {};
    if (::fstat(handle, &open) != 0) return false;
    if (::stat(QFile::encodeName(path).constData(), &named) != 0) return false;
    // A moved or deleted file stays open under its old inode, so only comparing device and inode
    // with what the name leads to now reveals the change.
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
    // QFile::rename() refuses to overwrite, so the previous predecessor has to go first.
    QFile::remove(old);
    QFile::rename(path, old);
    handle = openForAppending(path);
    writtenBytes = 0;
}

} // namespace velmor
