// The settings page: opening it (building every card and the first display at 2×), a language
// switch redrawing it in place, one scrolling frame, and drawing the community QR tile at 2×. The
// page's own figures count main's CPU time; the maker's service answers from its cache.

#include "ThreadCpuTime.h"

#include "main-window/MainViewLayer.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/FakeHttpTransport.h"
#include "platform/system/HttpTransport.h"
#include "services/AppInfoService.h"
#include "services/AppLanguage.h"
#include "services/AppServices.h"
#include "services/LocalizationObserver.h"
#include "settings/GroupQRCard.h"
#include "settings/IgnoredAppsPickerFlag.h"
#include "settings/SettingsView.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QWheelEvent>
#include <QWindow>

#include <memory>

// Qt's own scale of a screen, exported for its tests; declared here as its private header has it.
class QHighDpiScaling {
public:
    static void setScreenFactor(QScreen* screen, qreal factor);
};

namespace {

using namespace velmor;

QByteArray codeAnswer()
{
    QImage code(33, 33, QImage::Format_ARGB32);
    code.fill(Qt::white);
    QPainter painter(&code);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            if ((x * 7 + y * 13) % 3 == 0) painter.fillRect(x, y, 1, 1, Qt::black);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    code.save(&buffer, "PNG");
    return R"({"code":0,"data":{"groupQrcode":")" + png.toBase64() + R"("}})";
}

// The system with the service's answers already cached, as on a second opening in a process.
struct SettingsPageWorld {
    dispatch::RealExecutor executor;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    sim::FakeHttpTransport transport;
    system::HttpTransport* previous;
    std::unique_ptr<AppServices> services = std::make_unique<AppServices>();

    SettingsPageWorld()
    {
        desktop.install();
        previous = system::installHttpTransport(&transport);
        transport.answer(QString::fromLatin1(AppInfoService::kVersionPath),
                         {200, R"({"code":0,"data":{"appVersion":"1.3"}})", 0, false});
        transport.answer(QString::fromLatin1(AppInfoService::kGroupQRCodePath), {200, codeAnswer(), 0, false});
        AppInfoService::shared().fetchLatestVersion(true, [](const auto&) {});
        AppInfoService::shared().fetchGroupQRCode(true, [](const auto&) {});
        for (int i = 0; i < 200 && !(AppInfoService::shared().cachedGroupQRCode() && AppInfoService::shared().cachedLatestVersion()); ++i)
            QCoreApplication::processEvents();
    }
    ~SettingsPageWorld()
    {
        services.reset();
        system::installHttpTransport(previous);
    }
};

QImage canvas()
{
    QImage image(SettingsView::kHostWidth * 2, SettingsView::kHostHeight * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

void BM_SettingsPageOpenMainThread(benchmark::State& state)
{
    SettingsPageWorld world;
    QImage image = canvas();
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        SettingsView page(std::make_unique<IgnoredAppsPickerFlag>());
        page.didAppear();
        image.fill(Qt::transparent);
        page.render(&image);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}
BENCHMARK(BM_SettingsPageOpenMainThread)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SettingsPageLanguageSwitchMainThread(benchmark::State& state)
{
    SettingsPageWorld world;
    SettingsView page(std::make_unique<IgnoredAppsPickerFlag>());
    page.didAppear();
    QImage image = canvas();
    bool english = false;
    for (auto _ : state) {
        english = !english;
        const double start = threadCpuSeconds();
        LocalizationObserver::setLanguage(english ? AppLanguage::en : AppLanguage::zhHans);
        page.layOut();
        image.fill(Qt::transparent);
        page.render(&image);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    LocalizationObserver::setLanguage(AppLanguage::system);
}
BENCHMARK(BM_SettingsPageLanguageSwitchMainThread)->Unit(benchmark::kMillisecond)->UseManualTime();

// The page as the main view shows it, in the settings layer of a clear window on a screen at 2×.
// The offscreen platform's screen draws at 1×; its scale factor is set to 2 while the window lives,
// as a Retina screen gives it (the factor has no public setter).
struct ShownPage {
    QWidget window;
    SettingsView* page;
    ShownPage()
    {
        QHighDpiScaling::setScreenFactor(QGuiApplication::primaryScreen(), 2);
        window.setAttribute(Qt::WA_TranslucentBackground);
        window.resize(SettingsView::kHostWidth + 200, SettingsView::kHostHeight + 120);
        auto* layer = new MainViewLayer(MainViewLayer::Kind::settings, {}, &window);
        layer->setGeometry(window.rect());
        page = new SettingsView(std::make_unique<IgnoredAppsPickerFlag>());
        layer->setContent(page);
        window.show();
        page->didAppear();
        QCoreApplication::processEvents();
    }
    ~ShownPage()
    {
        window.hide();
        QHighDpiScaling::setScreenFactor(QGuiApplication::primaryScreen(), 1);
    }
    // One notch of the mouse wheel over the page, down (positive) or up, and the frame the widget
    // system paints and puts on screen for it.
    void wheelAndDraw(int notches)
    {
        QWidget* viewport = page->scrollArea()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
};

// A wheel notch over the shown page and the frame the widget system repaints for it.
void BM_SettingsPageScrollFrameMainThread(benchmark::State& state)
{
    SettingsPageWorld world;
    ShownPage shown;
    if (shown.window.devicePixelRatio() != 2) state.SkipWithError("not drawn at scale 2");
    int notches = 1;
    for (auto _ : state) {
        const double before = shown.page->scrollOffset();
        if (before >= shown.page->maxScrollOffset()) notches = -1;
        if (before <= 0) notches = 1;
        const double start = threadCpuSeconds();
        shown.wheelAndDraw(notches);
        state.SetIterationTime(threadCpuSeconds() - start);
        if (shown.page->scrollOffset() == before) state.SkipWithError("the wheel did not scroll");
    }
}
BENCHMARK(BM_SettingsPageScrollFrameMainThread)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SettingsQRTileDraw(benchmark::State& state)
{
    SettingsPageWorld world;
    GroupQRCard tile(0, 180);
    QImage image(360, 360, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        tile.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SettingsQRTileDraw)->Unit(benchmark::kMicrosecond);

} // namespace
