// Reads of the user defaults: callers read at every use (settings getters on the switcher's hot
// paths), so a read must stay cheap. An absent key also searches the global domain.

#include "platform/defaults/Defaults.h"
#include "platform/defaults/FileStore.h"
#include "platform/defaults/MemoryDomains.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using velmor::platform::Value;
namespace defaults = velmor::defaults;

// A store about as full as a configured installation: the switcher's settings, recorded keys and
// record lists.
void fill(defaults::Store& store)
{
    for (int i = 0; i < 60; ++i) store.set(QStringLiteral("switcher.setting%1").arg(i), Value(i));
    for (int i = 0; i < 20; ++i) store.set(QStringLiteral("switcherAction.action%1.keyCode").arg(i), Value(i));
    store.set(QStringLiteral("switcher.panelTheme"), Value("glass"));
    store.set(QStringLiteral("app.showDock"), Value(true));
    store.set(QStringLiteral("velmor.addedApps"), Value(QByteArray(2048, '[')));
}

const QString kPresentFlag = QStringLiteral("app.showDock");
const QString kPresentNumber = QStringLiteral("switcher.setting42");
const QString kPresentText = QStringLiteral("switcher.panelTheme");
const QString kAbsent = QStringLiteral("switcher.showSingleWindowPanel");

void DefaultsReadPresentFlag(benchmark::State& state)
{
    defaults::MemoryDomains domains;
    fill(domains.application);
    for (auto _ : state) benchmark::DoNotOptimize(defaults::boolean(kPresentFlag));
}
BENCHMARK(DefaultsReadPresentFlag);

void DefaultsReadPresentInteger(benchmark::State& state)
{
    defaults::MemoryDomains domains;
    fill(domains.application);
    for (auto _ : state) benchmark::DoNotOptimize(defaults::integer(kPresentNumber));
}
BENCHMARK(DefaultsReadPresentInteger);

void DefaultsReadPresentString(benchmark::State& state)
{
    defaults::MemoryDomains domains;
    fill(domains.application);
    for (auto _ : state) benchmark::DoNotOptimize(defaults::string(kPresentText));
}
BENCHMARK(DefaultsReadPresentString);

void DefaultsReadAbsentKey(benchmark::State& state)
{
    defaults::MemoryDomains domains;
    fill(domains.application);
    domains.global.set(QStringLiteral("InitialKeyRepeat"), Value(15));
    domains.global.set(QStringLiteral("KeyRepeat"), Value(2));
    for (auto _ : state) benchmark::DoNotOptimize(defaults::boolean(kAbsent));
}
BENCHMARK(DefaultsReadAbsentKey);

// The real run's application domain: the same table behind the file.
void DefaultsReadPresentFlagFromFileStore(benchmark::State& state)
{
    QTemporaryDir folder;
    defaults::FileStore file(folder.path());
    defaults::MemoryDomains domains;
    fill(file);
    defaults::install(&file, &domains.global);
    for (auto _ : state) benchmark::DoNotOptimize(defaults::boolean(kPresentFlag));
    defaults::install(&domains.application, &domains.global);
}
BENCHMARK(DefaultsReadPresentFlagFromFileStore);

} // namespace
