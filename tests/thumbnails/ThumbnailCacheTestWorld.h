#pragma once
// A thumbnail cache on the simulated desktop: cards built by hand as the switcher builds them, and
// pictures drawn by the simulation's window renderer.

#include "platform/defaults/Defaults.h"
#include "platform/sim/WindowRenderer.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include "support/CardInfo.h"
#include "support/SimEnvironment.h"

#include <QDir>

#include <gmock/gmock.h>

namespace velmor::test {

using Cache = SwitcherThumbnailCache;
using Reason = SwitcherThumbnailCache::FrozenReason;

inline constexpr int32_t kMail = 501;
inline constexpr int32_t kNotes = 502;

using Bounds = CardBounds;

class ThumbnailCacheTest : public SimTest {
public:

    static AXWindowInfo card(uint32_t wid, int32_t pid = kMail, const QString& title = QStringLiteral("Inbox"),
                             Bounds bounds = Bounds())
    {
        return cardInfo(wid, pid, title, bounds);
    }

    // A fitted card picture: 224×149 points at 2×.
    static QImage picture(uint32_t wid, QSize pixels = QSize(448, 298), double scale = 2.0)
    {
        QImage image = sim::WindowRenderer::render(wid, pixels);
        image.setDevicePixelRatio(scale);
        return image;
    }

    static void setDefault(const QString& key, const platform::Value& value) { defaults::set(key, value); }
    static void useDisk(bool on) { setDefault(QStringLiteral("switcher.thumbnailCacheToDisk"), platform::Value(on)); }
    static void setLimit(const char* limit) { setDefault(QStringLiteral("switcher.thumbnailCacheLimit"), platform::Value(limit)); }

    // The folder's files once the queued disk jobs ran.
    QStringList files()
    {
        env.settle();
        return QDir(Cache::diskFolder()).entryList(QDir::Files, QDir::Name);
    }
    QString fileOf(uint32_t wid) { return Cache::entry(wid).value_or(Cache::Entry{}).fileName.value_or(QString()); }

    // Runs waitForDiskWritesAsync to its end.
    void waitForDiskWrites()
    {
        bool resumed = false;
        Cache::waitForDiskWritesAsync([&] { resumed = true; });
        env.settle();
        ASSERT_TRUE(resumed);
    }
};

} // namespace velmor::test
