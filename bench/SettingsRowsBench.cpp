// The settings cards' hot paths: a switch's write reaches every row bound to its key before the
// next frame (the rows observe the key and repaint), and a card is built and laid out each time the
// settings page opens.

#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsToggleRow.h"
#include "settings/ThumbnailSection.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

using namespace velmor;

struct RowsWorld {
    dispatch::RealExecutor executor;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    std::unique_ptr<AppServices> services = std::make_unique<AppServices>();

    RowsWorld() { desktop.install(); }
};

// Arg: how many rows bind the key. Each iteration is one click on the first row's switch: the
// write, every row told of it, and each switch repainted into the window's backing store.
void BM_SwitchWriteRepaintsBoundRows(benchmark::State& state)
{
    RowsWorld world;
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&window);
    std::vector<SettingsToggleRow*> rows;
    for (int i = 0; i < state.range(0); ++i) {
        rows.push_back(new SettingsToggleRow(QStringLiteral("缓存到硬盘"), QStringLiteral("说明"),
                                             QStringLiteral("switcher.thumbnailCacheToDisk"), true));
        column->addWidget(rows.back());
    }
    window.resize(379, window.sizeHint().height());
    window.show();
    QImage image(QSize(SettingsSwitch::kWidth, SettingsSwitch::kHeight) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        rows.front()->toggle()->click();
        for (SettingsToggleRow* row : rows) row->toggle()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SwitchWriteRepaintsBoundRows)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// The thumbnails card built, shown and laid out at the column width.
void BM_ThumbnailCardBuildAndLayout(benchmark::State& state)
{
    RowsWorld world;
    // Hosted in a shown page as in the settings window: a card shown as a window of its own would
    // time the platform's window set-up (and its warnings) instead.
    QWidget page;
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(400, 1200);
    page.show();
    for (auto _ : state) {
        ThumbnailSection card(&page);
        card.setFixedWidth(379);
        card.resize(379, card.sizeHint().height());
        card.show();
        card.layout()->activate();
        benchmark::DoNotOptimize(card.height());
    }
}
BENCHMARK(BM_ThumbnailCardBuildAndLayout)->Unit(benchmark::kMillisecond);

} // namespace
