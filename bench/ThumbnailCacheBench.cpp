// The thumbnail cache on the real executor: the blank scan and the PNG encode of a 448×330 capture,
// a lookup in memory and on disk, the 15 lookups a panel makes before it first shows (side by side
// and one after another), and what 60 cards cost in memory with and without disk caching.
#include "services/AppServices.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/graphics/QtGraphics.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/WindowRenderer.h"
#include "platform/windowserver/Constants.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using namespace velmor;
using Cache = SwitcherThumbnailCache;

const QSize kCapture(448, 330);

QImage capture(uint32_t wid)
{
    QImage image = sim::WindowRenderer::render(wid, kCapture);
    image.setDevicePixelRatio(2.0);
    return image;
}

AXWindowInfo card(uint32_t wid)
{
    AXWindowInfo c;
    c.windowID = wid;
    c.title = QStringLiteral("Window %1").arg(wid);
    c.owner.pid = 501;
    c.cgWindowInfo = platform::ValueDict{
        {windowserver::kCGWindowBounds,
         platform::Value(platform::ValueDict{{"X", platform::Value(100.0)},
                                             {"Y", platform::Value(100.0)},
                                             {"Width", platform::Value(1200.0)},
                                             {"Height", platform::Value(884.0)}})}};
    return c;
}

// A cache on the simulated desktop (for its caches folder), with the real executor behind dispatch.
struct CacheWorld {
    explicit CacheWorld(bool toDisk)
    {
        desktop.install();
        desktop.recorder().setKeepsEntries(false);
        defaults::set(QStringLiteral("switcher.thumbnailCacheToDisk"), platform::Value(toDisk));
        defaults::set(QStringLiteral("switcher.thumbnailCacheLimit"), platform::Value("60"));
    }
    void drainDisk() { Cache::diskQueue().sync([] {}); }

    dispatch::RealExecutor executor;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains defaults;
    sim::Desktop desktop{sim::Desktop::Options{.root = root.path()}};
    AppServices services;
};

// The worst case of the blank test: only the last pixel shows, so every pixel is read.
void BM_ThumbnailBlankScan(benchmark::State& state)
{
    QImage image(kCapture, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixel(kCapture.width() - 1, kCapture.height() - 1, qRgba(0, 0, 0, 255));
    for (auto _ : state) benchmark::DoNotOptimize(Cache::isBlankImage(image));
}
BENCHMARK(BM_ThumbnailBlankScan)->Unit(benchmark::kMicrosecond);

// What one write job on the disk queue costs: encode and rename into place.
void BM_ThumbnailPngEncode(benchmark::State& state)
{
    QTemporaryDir dir;
    const QImage image = capture(4242);
    graphics::QtGraphics png;
    const QString path = dir.filePath(QStringLiteral("w4242.png"));
    for (auto _ : state) benchmark::DoNotOptimize(png.writePNG(image, path));
}
BENCHMARK(BM_ThumbnailPngEncode)->Unit(benchmark::kMillisecond);

void BM_ThumbnailLookupMemory(benchmark::State& state)
{
    CacheWorld world(false);
    Cache::store(capture(101), card(101));
    const AXWindowInfo c = card(101);
    for (auto _ : state) benchmark::DoNotOptimize(Cache::loadDiskThumbnails(c));
}
BENCHMARK(BM_ThumbnailLookupMemory)->Unit(benchmark::kMicrosecond);

void BM_ThumbnailLookupDisk(benchmark::State& state)
{
    CacheWorld world(true);
    Cache::store(capture(101), card(101));
    world.drainDisk();
    const AXWindowInfo c = card(101);
    for (auto _ : state) benchmark::DoNotOptimize(Cache::loadDiskThumbnails(c));
}
BENCHMARK(BM_ThumbnailLookupDisk)->Unit(benchmark::kMillisecond);

// A panel of 15 cards about to open in disk mode: wall time, and the calling (main) thread's CPU in
// the CPU column. Argument 1: the PNGs decoded side by side; 0: one lookup after another.
void BM_ThumbnailPanelLookups(benchmark::State& state)
{
    CacheWorld world(true);
    std::vector<AXWindowInfo> cards;
    for (uint32_t wid = 1; wid <= 15; ++wid) {
        Cache::store(capture(wid), card(wid));
        cards.push_back(card(wid));
    }
    world.drainDisk();
    const bool parallel = state.range(0) == 1;
    for (auto _ : state) {
        if (parallel) {
            benchmark::DoNotOptimize(Cache::loadDiskThumbnails(cards));
        } else {
            for (const AXWindowInfo& c : cards) benchmark::DoNotOptimize(Cache::loadDiskThumbnails(c));
        }
    }
}
BENCHMARK(BM_ThumbnailPanelLookups)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the cache holds for 60 cards: the pictures in memory mode, the index alone in disk mode.
void BM_ThumbnailCacheFootprint(benchmark::State& state)
{
    const bool toDisk = state.range(0) == 1;
    CacheWorld world(toDisk);
    for (auto _ : state) {
        for (uint32_t wid = 1; wid <= 60; ++wid) Cache::store(capture(wid), card(wid));
        world.drainDisk();
    }
    double bytes = 0;
    for (const auto& [wid, e] : Cache::allEntries()) {
        // A map node, the strings' characters and the bounds' nodes.
        bytes += sizeof(std::pair<const uint32_t, Cache::Entry>) + 32;
        bytes += double(e.title.capacity() + e.quality.capacity() + e.imageFit.capacity()) * 2;
        if (e.fileName) bytes += double(e.fileName->capacity()) * 2;
        bytes += double(e.bounds.size()) * (sizeof(std::pair<const QString, double>) + 32 + 16);
        if (e.image) bytes += double(e.image->sizeInBytes());
    }
    state.counters["entries"] = double(Cache::allEntries().size());
    state.counters["MB"] = bytes / 1e6;
    state.counters["KB"] = bytes / 1e3;
}
BENCHMARK(BM_ThumbnailCacheFootprint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
