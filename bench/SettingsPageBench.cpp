// The settings page: opening it (building every card and the first display at 2×), a language
// switch redrawing it in place, one scrolling frame, and drawing the community QR tile at 2×. The
// page's own figures count main's CPU time; the maker's service answers from its cache.

#include "ThreadCpuTime.h"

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
#include <QImage>
#include <QPainter>

#include <memory>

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

void BM_SettingsPageScrollFrameMainThread(benchmark::State& state)
{
    SettingsPageWorld world;
    SettingsView page(std::make_unique<IgnoredAppsPickerFlag>());
    page.didAppear();
    QImage image = canvas();
    double offset = 0;
    double step = 24;
    for (auto _ : state) {
        if (offset + step < 0 || offset + step > page.maxScrollOffset()) step = -step;
        offset += step;
        const double start = threadCpuSeconds();
        page.scrollTo(offset);
        page.render(&image);
        state.SetIterationTime(threadCpuSeconds() - start);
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
