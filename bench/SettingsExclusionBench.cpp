// The exclusion rules card's hot paths: 200 stored rules read again and laid out as the card draws
// its list after a change (main's CPU time), the card shown over 4,000 and 20,000 rules, and 20 pasted window features merged into those 200
// (each checked against every rule and every rule added before it).

#include "ThreadCpuTime.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "services/SwitcherSettings.h"
#include "settings/WindowExclusionRulesSection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLayout>
#include <QWidget>

#include <chrono>
#include <memory>

namespace {

using namespace velmor;

struct ExclusionSettingsWorld {
    dispatch::RealExecutor executor;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    std::unique_ptr<AppServices> services = std::make_unique<AppServices>();

    ExclusionSettingsWorld() { desktop.install(); }
};

// `count` rules of every kind: apps, titles of each match, sizes with a side missing, layers.
std::vector<WindowExclusionRule> storedRules(int count = 200)
{
    std::vector<WindowExclusionRule> rules;
    for (int i = 0; i < count; ++i) {
        WindowExclusionRule rule;
        rule.id = QUuid::createUuid();
        rule.bundleID = QStringLiteral("com.example.app%1").arg(i % 40);
        rule.appName = i % 2 ? QStringLiteral("App %1").arg(i % 40) : QString();
        rule.titleText = QStringLiteral("Helper window %1 — 辅助窗口").arg(i);
        rule.titleMatch = static_cast<WindowExclusionTitleMatch>(i % 3);
        if (i % 4) rule.width = 300 + i;
        if (i % 5) rule.height = 200 + i;
        if (i % 3 == 0) rule.windowLayer = i % 7;
        rule.enabled = i % 6 != 0;
        rules.push_back(rule);
    }
    return rules;
}

void BM_ExclusionRulesRereadAndLayout(benchmark::State& state)
{
    ExclusionSettingsWorld world;
    SwitcherSettings::saveExclusionRules(storedRules());
    QWidget page;
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(400, 600);
    page.show();
    WindowExclusionRulesSection card(nullptr, &page);
    card.setFixedWidth(379);
    card.show();
    const QUuid gone = QUuid::createUuid();
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        card.removeRule(gone); // the list stored as it is, then read again and drawn on main's next turn
        QCoreApplication::sendPostedEvents();
        for (QWidget* view : card.findChildren<QWidget*>())
            if (view->layout()) view->layout()->activate();
        state.SetIterationTime(threadCpuSeconds() - start);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(card.rows().size());
    }
}
BENCHMARK(BM_ExclusionRulesRereadAndLayout)->Unit(benchmark::kMillisecond)->UseManualTime();

// The card made and shown over Arg(0) stored rules until its list is laid out, as when the settings
// page opens: every row made, shown and laid out (wall time on main). Arg(1) = 1 adds one rule
// whose title is a pasted 10 MB text.
void BM_ExclusionRulesCardShown(benchmark::State& state)
{
    ExclusionSettingsWorld world;
    std::vector<WindowExclusionRule> rules = storedRules(int(state.range(0)));
    if (state.range(1)) rules.front().titleText = QString(10 * 1024 * 1024, QLatin1Char('x'));
    SwitcherSettings::saveExclusionRules(rules);
    QWidget page;
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(400, 600);
    page.show();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto card = std::make_unique<WindowExclusionRulesSection>(nullptr, &page);
        card->setFixedWidth(379);
        card->show();
        QCoreApplication::sendPostedEvents();
        for (QWidget* view : card->findChildren<QWidget*>())
            if (view->layout()) view->layout()->activate();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(card->rows().size());
        card.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rules"] = double(rules.size());
}
BENCHMARK(BM_ExclusionRulesCardShown)
    ->Args({4000, 0})
    ->Args({20000, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void BM_ExclusionPasteMerge(benchmark::State& state)
{
    ExclusionSettingsWorld world;
    const std::vector<WindowExclusionRule> stored = storedRules();
    // Twenty captured windows: half of them describe a stored rule's windows again.
    std::vector<WindowExclusionRule> pasted;
    for (int i = 0; i < 20; ++i) {
        WindowExclusionDraft draft;
        draft.id = QUuid::createUuid();
        const WindowExclusionRule& like = stored[size_t(i * 9)];
        draft.bundleID = like.bundleID;
        draft.title = i % 2 ? like.titleText : QStringLiteral("Captured %1").arg(i);
        draft.width = like.width;
        draft.height = like.height;
        draft.windowLayer = like.windowLayer;
        draft.windowID = uint32_t(4000 + i);
        pasted.push_back(WindowExclusionRulesSection::ruleFrom(draft));
    }
    WindowExclusionRulesSection card;
    for (auto _ : state) {
        state.PauseTiming();
        SwitcherSettings::saveExclusionRules(stored);
        state.ResumeTiming();
        benchmark::DoNotOptimize(card.mergeImportedRules(pasted));
    }
}
BENCHMARK(BM_ExclusionPasteMerge)->Unit(benchmark::kMicrosecond);

} // namespace
