// The switcher cards: painting one card at 2× once its shadows are cached; a new live frame, which
// repaints its own card only; one display frame of the moving title; and a pacer frame that does
// not tick.
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "switcher-views/LiveThumbnailFrameStore.h"
#include "switcher-views/SwitcherCardView.h"
#include "switcher-views/SwitcherFramePacer.h"

#include <benchmark/benchmark.h>

#include <QPainter>

#include <memory>
#include <vector>

namespace {

using namespace velmor;

struct CardWorld {
    dispatch::VirtualTimeEnvironment time;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    AppServices services;

    CardWorld()
    {
        desktop.install();
        desktop.addDisplay().addSpace();
        time.runUntilIdle();
    }
};

QImage picture(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A full card: thumbnail at 2× on a plate, the app icon, the three lights with a desktop number.
SwitcherCardContent fullCard()
{
    SwitcherCardContent card;
    card.title = QStringLiteral("Quarterly report.pdf");
    card.image = picture(448, 330, QColor(40, 120, 220));
    card.appIcon = picture(64, 64, QColor(220, 80, 40));
    card.desktopIndex = 3;
    card.isMinimized = true;
    return card;
}

void BM_SwitcherCardPaint2x(benchmark::State& state)
{
    CardWorld world;
    SwitcherCardView view(fullCard());
    QImage canvas(488, 450, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    const auto paint = [&] {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        view.content().paint(painter, QPointF(0, 0), view.content().thumbnailView(view.shownImage()),
                             view.thumbnailState(), view.titleState(), dispatch::uptime());
    };
    paint(); // makes the shadow pictures
    for (auto _ : state) paint();
}
BENCHMARK(BM_SwitcherCardPaint2x)->Unit(benchmark::kMicrosecond);

// Twenty cards, each observing its box; a new frame for one window.
void BM_SwitcherCardLiveFrame(benchmark::State& state)
{
    CardWorld world;
    LiveThumbnailFrameStore store;
    std::vector<std::unique_ptr<SwitcherCardView>> cards;
    for (uint32_t wid = 1; wid <= 20; ++wid) {
        SwitcherCardContent card = fullCard();
        card.fadeCoordinator = store.box(wid);
        card.fadeCoordinator->sourceFadeClaimed = true;
        cards.push_back(std::make_unique<SwitcherCardView>(card));
    }
    const QImage frames[] = {picture(448, 330, Qt::red), picture(448, 330, Qt::green)};
    int next = 0;
    for (auto _ : state) store.box(7)->setImage(frames[next++ % 2]);
    int others = 0;
    for (const auto& card : cards)
        if (card.get() != cards[6].get()) others += card->cardRepaints;
    state.counters["ownCardRepaints"] = cards[6]->cardRepaints;
    state.counters["otherCardRepaints"] = others;
    if (others != 0) state.SkipWithError("a live frame repainted another card");
}
BENCHMARK(BM_SwitcherCardLiveFrame);

// One display frame of the selected card's moving title: the card's paint clipped to the title row,
// as the view repaints it, at 2×.
void BM_SwitcherMarqueeTitleFrame(benchmark::State& state)
{
    CardWorld world;
    SwitcherCardContent card = fullCard();
    card.title = QStringLiteral("Quarterly report — final version, reviewed by everyone.pdf");
    card.titleScrolling = true;
    SwitcherCardView view(card);
    if (!view.isTitleMoving()) state.SkipWithError("the title does not move");
    const QRectF row = card.titleFrame();
    QImage canvas(static_cast<int>(row.width() * 2), static_cast<int>(row.height() * 2), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    const SwitcherThumbnailImageView thumbnail = card.thumbnailView(std::nullopt);
    double uptime = dispatch::uptime() + 1.5; // mid-slide
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRectF(QPointF(0, 0), row.size()));
        card.paint(painter, -row.topLeft(), thumbnail, view.thumbnailState(), view.titleState(), uptime);
        uptime += 1.0 / 60;
    }
}
BENCHMARK(BM_SwitcherMarqueeTitleFrame)->Unit(benchmark::kMicrosecond);

// The frames between two ticks no longer run anything; what is left of them is the count read off
// the link's grid.
void BM_SwitcherFramePacerFrameCount(benchmark::State& state)
{
    CardWorld world;
    SwitcherFramePacer pacer;
    long long ticks = 0;
    pacer.start(1 << 30, [&] { ++ticks; });
    for (auto _ : state) benchmark::DoNotOptimize(pacer.frameCount());
    benchmark::DoNotOptimize(ticks);
}
BENCHMARK(BM_SwitcherFramePacerFrameCount);

} // namespace
