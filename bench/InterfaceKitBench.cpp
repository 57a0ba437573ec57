// The kit's backdrops are painted whenever a settings page or a themed panel shows or resizes: the
// page backdrop's first paint makes its blurred blob picture (kept afterwards, so a repaint is one
// copy), and the theme gradient is painted behind every themed surface.

#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "ui-kit/PanelTheme.h"
#include "ui-kit/PanelThemeGradient.h"
#include "ui-kit/PreferencePageBackground.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace {

using namespace velmor;

struct KitWorld {
    dispatch::RealExecutor executor;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;

    KitWorld() { desktop.install(); }
};

// The window's backing store: it exists, its memory touched, before a page is painted into it.
QImage canvas(QSize size, double scale)
{
    QImage image(QSizeF(size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

void paint(QWidget& view, QImage& image)
{
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
}

// Args: width, height, scale. Each iteration is a page shown for the first time (no kept picture).
void BM_PageBackgroundFirstPaint(benchmark::State& state)
{
    KitWorld world;
    const QSize size(int(state.range(0)), int(state.range(1)));
    QImage image = canvas(size, double(state.range(2)));
    for (auto _ : state) {
        PreferencePageBackground page;
        page.resize(size);
        paint(page, image);
    }
}
BENCHMARK(BM_PageBackgroundFirstPaint)->Args({1000, 600, 2})->Args({2560, 1440, 2})->Unit(benchmark::kMillisecond);

// The same page painted again: its blob picture is kept.
void BM_PageBackgroundRepaint(benchmark::State& state)
{
    KitWorld world;
    const QSize size(int(state.range(0)), int(state.range(1)));
    QImage image = canvas(size, double(state.range(2)));
    PreferencePageBackground page;
    page.resize(size);
    paint(page, image);
    for (auto _ : state) paint(page, image);
}
BENCHMARK(BM_PageBackgroundRepaint)->Args({1000, 600, 2})->Unit(benchmark::kMillisecond);

// Args: scale.
void BM_PanelThemeGradientPaint(benchmark::State& state)
{
    KitWorld world;
    defaults::set(kPanelBackgroundKey, platform::Value(QStringLiteral("aurora")));
    const QSize size(1000, 600);
    QImage image = canvas(size, double(state.range(0)));
    PanelThemeGradient gradient;
    gradient.resize(size);
    for (auto _ : state) paint(gradient, image);
}
BENCHMARK(BM_PanelThemeGradientPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
