// The general settings' hot paths: one permission check of the settings page (Accessibility and
// Screen Recording: two reads, the rows shown again), and the ignored-apps list with 100 apps whose
// icons are cached, read again from the store and laid out, as when the picker closes.

#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "services/SwitcherSettings.h"
#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/IgnoredAppsPickerFlag.h"
#include "settings/PermissionManagementSection.h"
#include "ui-kit/AppIconCache.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <QWidget>

#include <memory>

namespace {

using namespace velmor;

struct GeneralSettingsWorld {
    dispatch::RealExecutor executor;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    std::unique_ptr<AppServices> services = std::make_unique<AppServices>();

    GeneralSettingsWorld()
    {
        desktop.install();
        desktop.setTrusted(true);
        desktop.setScreenRecording(false);
    }
};

// A shown page hosting the cards, as the settings window does.
struct ShownPage {
    QWidget page;
    ShownPage()
    {
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.resize(400, 1200);
        page.show();
    }
};

void BM_PermissionCheck(benchmark::State& state)
{
    GeneralSettingsWorld world;
    ShownPage host;
    PermissionManagementSection card(PermissionManagementSection::pagePermissions(), std::nullopt, &host.page);
    card.setFixedWidth(379);
    card.show();
    for (auto _ : state) {
        card.check();
        benchmark::DoNotOptimize(card.granted().size());
    }
}
BENCHMARK(BM_PermissionCheck)->Unit(benchmark::kMicrosecond);

void BM_IgnoredAppsRereadAndLayout(benchmark::State& state)
{
    GeneralSettingsWorld world;
    std::vector<GlobalIgnoredApp> apps;
    QImage icon(104, 104, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::darkCyan);
    for (int i = 0; i < 100; ++i) {
        const QString path = QStringLiteral("/Applications/App %1.app").arg(i);
        apps.push_back({QStringLiteral("App %1").arg(i), QStringLiteral("com.example.app%1").arg(i), path});
        AppIconCache::shared().setObject(path, icon, int64_t(icon.sizeInBytes()));
    }
    SwitcherSettings::saveGlobalIgnoredApps(apps);
    ShownPage host;
    IgnoredAppsPickerFlag picker;
    GlobalIgnoredAppsSection card(picker, &host.page);
    card.setFixedWidth(379);
    card.show();
    for (auto _ : state) {
        picker.setPresented(true);
        picker.setPresented(false); // the picker closes: the list is read again
        for (QWidget* view : card.findChildren<QWidget*>())
            if (view->layout()) view->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(card.rows().size());
    }
}
BENCHMARK(BM_IgnoredAppsRereadAndLayout)->Unit(benchmark::kMillisecond);

} // namespace
