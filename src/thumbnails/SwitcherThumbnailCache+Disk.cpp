// The PNG files of the thumbnail cache and the serial disk queue every file operation runs on. The
// memory map is the only index of the files, and it lives for one run.

#include "thumbnails/SwitcherThumbnailCache.h"

#include "services/AppLog.h"
#include "platform/Diagnostics.h"
#include "platform/graphics/Graphics.h"
#include "platform/system/System.h"
#include "thumbnails/SwitcherThumbnailCacheState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace velmor {

using platform::Value;
using platform::ValueDict;

QString SwitcherThumbnailCache::diskFolder()
{
    const QString caches = system::cachesDirectory();
    if (caches.isEmpty()) return {};
    return QDir(caches).filePath(QStringLiteral("SwitcherThumbnails"));
}

QString SwitcherThumbnailCache::fileURL(const QString& fileName)
{
    const QString folder = diskFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName);
}

QString SwitcherThumbnailCache::makeFileName(uint32_t wid)
{
    return QStringLiteral("w%1-%2.png").arg(wid).arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

void SwitcherThumbnailCache::writePNG(const QImage& image, const QString& fileName, std::optional<QString> sameAs)
{
    State& s = state();
    s.journal->beginWrite(fileName, image);
    s.diskQueue.async([journal = s.journal, image, fileName, sameAs = std::move(sameAs)] {
        // Ends when the file is written or has failed (marked failed first, so that a reader
        // finding the picture no longer pending sees the failure).
        struct Written {
            State::Journal& journal;
            const QString& fileName;
            ~Written() { journal.endWrite(fileName); }
        } written{*journal, fileName};
        auto failed = [&](const QString& stage) {
            journal->markFailed(fileName);
            journal->trace(QStringLiteral("writeFailed"), [&] {
                return ValueDict{{QStringLiteral("fileName"), Value(fileName)}, {QStringLiteral("stage"), Value(stage)}};
            });
        };
        const QString folder = diskFolder();
        std::error_code error;
        if (folder.isEmpty())
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        else
            std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
        if (error) {
            appLog(QStringLiteral("[SwitcherThumbnailCache] 缩略图写盘失败 error=%1")
                       .arg(QString::fromStdString(error.message())));
            return failed(QStringLiteral("folder"));
        }
        // Renamed, the earlier file is this one at once; gone (deleted behind our back, or its
        // entry's delete came first), the picture is encoded after all.
        const bool taken = sameAs && QFile::rename(fileURL(*sameAs), fileURL(fileName));
        if (!taken && !graphics::writePNG(image, fileURL(fileName))) return failed(QStringLiteral("file"));
        journal->trace(QStringLiteral("write"), [&] { return ValueDict{{QStringLiteral("fileName"), Value(fileName)}}; });
    });
}

SwitcherThumbnailCache::StoredFile SwitcherThumbnailCache::storedFile(const Entry& entry)
{
    return {entry.fileName.value_or(QString()), entry.pixelSize, entry.pixelRatio, entry.contentGeneration};
}

std::optional<QImage> SwitcherThumbnailCache::decodeStoredFile(const StoredFile& file)
{
    const QString path = fileURL(file.fileName);
    if (path.isEmpty()) return std::nullopt;
    // The file is the user's to change: a picture larger than the one stored in it (a few kilobytes
    // of PNG can hold gigabytes of pixels) is refused before it is decoded.
    std::optional<QImage> image = graphics::readPNG(path, file.pixelSize);
    if (!image) return std::nullopt;
    if (isBlankImage(*image)) {
        appLog(QStringLiteral("[SwitcherThumbnailCache] 硬盘缩略图为空白，拒绝 file=%1").arg(file.fileName));
        return std::nullopt;
    }
    if (file.pixelRatio > 0 && std::isfinite(file.pixelRatio)) image->setDevicePixelRatio(file.pixelRatio);
    return image;
}

std::optional<QImage> SwitcherThumbnailCache::readPNG(const StoredFile& file)
{
    VELMOR_CHECK(state().diskQueue.isCurrent(), (void)0);
    return decodeStoredFile(file);
}

std::optional<QImage> SwitcherThumbnailCache::loadImage(const StoredFile& file)
{
    State& s = state();
    // Waiting on the disk queue from the queue itself, or while holding the lock that callers of the
    // disk queue wait for, could wait for ever.
    VELMOR_CHECK(!s.diskQueue.isCurrent(), return std::nullopt);
    VELMOR_CHECK(!s.lock.isHeldByCurrentThread(), return std::nullopt);
    return s.diskQueue.syncResult([&] { return readPNG(file); });
}

void SwitcherThumbnailCache::deleteFile(const QString& fileName)
{
    State& s = state();
    s.diskQueue.async([journal = s.journal, fileName] {
        const QString path = fileURL(fileName);
        if (!path.isEmpty()) QFile::remove(path);
        journal->forget(fileName);
        journal->trace(QStringLiteral("delete"), [&] { return ValueDict{{QStringLiteral("fileName"), Value(fileName)}}; });
    });
}

void SwitcherThumbnailCache::waitForDiskWritesAsync(dispatch::Closure completion, dispatch::Queue resumeOn)
{
    state().diskQueue.async([completion = std::move(completion), resumeOn]() mutable {
        resumeOn.async(std::move(completion));
    });
}

dispatch::Queue SwitcherThumbnailCache::diskQueue() { return state().diskQueue; }

int SwitcherThumbnailCache::pruneOrphanedFiles(const QString& folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isSymLink()) return 0;
    static const QRegularExpression name(
        QStringLiteral("^w[0-9]+-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"));
    int removed = 0;
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        if (!name.match(file.fileName()).hasMatch()) continue;
        if (QFile::remove(file.absoluteFilePath())) ++removed;
    }
    return removed;
}

} // namespace velmor
