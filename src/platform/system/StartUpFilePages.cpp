#include "platform/system/StartUpFilePages.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <optional>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmor::system {

namespace {

// A mapping's header: "start-end perms offset dev inode [path]".
struct Header {
    FileMapping range;
    bool releasable = false;
};

std::optional<Header> parseHeader(QByteArrayView line)
{
    const QList<QByteArray> fields = line.toByteArray().simplified().split(' ');
    if (fields.size() < 5) return std::nullopt;
    const qsizetype dash = fields[0].indexOf('-');
    if (dash <= 0) return std::nullopt;
    bool startOk = false, endOk = false, inodeOk = false;
    Header header;
    header.range.start = std::uintptr_t(fields[0].left(dash).toULongLong(&startOk, 16));
    header.range.end = std::uintptr_t(fields[0].mid(dash + 1).toULongLong(&endOk, 16));
    const qulonglong inode = fields[4].toULongLong(&inodeOk);
    const QByteArray& perms = fields[1];
    if (!startOk || !endOk || !inodeOk || perms.size() != 4 || header.range.end <= header.range.start) return std::nullopt;
    // inode 0: anonymous memory, the stack, the vDSO. A writable or shared mapping's pages may hold
    // what no file has.
    header.releasable = inode != 0 && perms[1] != 'w' && perms[3] == 'p';
    return header;
}

// The value in kB of a "Key:   123 kB" line, as bytes.
std::optional<std::int64_t> kilobytes(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    const QList<QByteArray> words = line.sliced(colon + 1).toByteArray().simplified().split(' ');
    bool ok = false;
    const qlonglong value = words.value(0).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value * 1024) : std::nullopt;
}

bool isHeader(QByteArrayView line)
{
    // Field lines start with a key ("Rss:"); headers with a hexadecimal address and a dash.
    const qsizetype dash = line.indexOf('-');
    const qsizetype colon = line.indexOf(':');
    return dash > 0 && (colon < 0 || dash < colon);
}

} // namespace

std::vector<FileMapping> releasableFileMappings(QByteArrayView smaps)
{
    std::vector<FileMapping> found;
    std::optional<Header> current;
    // Fields of the current mapping; a mapping whose count of anonymous pages is missing stays.
    bool anonymousCounted = false;
    std::int64_t anonymousBytes = 0, lockedBytes = 0;
    const auto close = [&] {
        if (current && current->releasable && anonymousCounted && anonymousBytes == 0 && lockedBytes == 0 &&
            current->range.residentBytes > 0)
            found.push_back(current->range);
        current.reset();
        anonymousCounted = false;
        anonymousBytes = lockedBytes = 0;
    };
    qsizetype at = 0;
    while (at < smaps.size()) {
        qsizetype next = smaps.indexOf('\n', at);
        if (next < 0) next = smaps.size();
        const QByteArrayView line = smaps.sliced(at, next - at);
        at = next + 1;
        if (line.isEmpty()) continue;
        if (isHeader(line)) {
            close();
            current = parseHeader(line);
            continue;
        }
        if (!current) continue;
        if (line.startsWith("Rss:")) {
            current->range.residentBytes = kilobytes(line).value_or(0);
        } else if (line.startsWith("Anonymous:")) {
            const std::optional<std::int64_t> bytes = kilobytes(line);
            anonymousCounted = bytes.has_value();
            anonymousBytes = bytes.value_or(0);
        } else if (line.startsWith("Locked:")) {
            lockedBytes = kilobytes(line).value_or(1); // unreadable: taken as locked
        }
    }
    close();
    return found;
}

std::int64_t releaseStartUpFilePages()
{
#if defined(__linux__)
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = smaps.readAll();
    std::int64_t released = 0;
    for (const FileMapping& mapping : releasableFileMappings(text)) {
        // The kernel refuses locked and special mappings; those simply stay as they are.
        if (madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED) == 0)
            released += mapping.residentBytes;
    }
    return released;
#else
    return 0;
#endif
}

} // namespace velmor::system
