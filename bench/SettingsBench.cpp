// The switcher's settings are read at every use, per card and per frame, so each getter must stay
// cheap; the exclusion rules are matched against every card of a panel each time one opens.

#include "model/AXWindowInfo.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/windowserver/Constants.h"
#include "services/StoredRecordList.h"
#include "services/SwitcherSettings.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using velmor::SwitcherSettings;
using velmor::platform::Value;
namespace defaults = velmor::defaults;

// A store about as full as a configured installation, with every switcher key stored.
void fillStore(defaults::Store& store)
{
    // These 40 keys belong to no getter in the list below; they are ballast, so that a lookup
    // works on a store of 83 keys (40 here, 43 from the table) and not on a nearly empty one.
    for (int i = 0; i < 40; ++i) store.set(QStringLiteral("switcherAction.action%1.keyCode").arg(i), Value(i));
    // Each value is stored in a particular type, which is part of what a getter has to convert:
    // the capture limit and the refresh frames are strings ("32", "60"), the offsets and the
    // opacity are numbers. A key spelled differently from the one SwitcherSettings reads gives no
    // error here; that getter's /stored run would then quietly measure the absent case.
    const std::vector<std::pair<const char*, Value>> stored = {
        {"switcher.allAppsHotkey.keyCode", Value(48)},
        {"switcher.allAppsHotkey.modifiers", Value(0x180000)},
        {"switcher.batchActionIncludesSelected", Value(false)},
        {"switcher.titleMode", Value("truncated")},
        {"switcher.windowScope", Value("current")},
        {"switcher.focusMode", Value(true)},
        {"switcher.focusModeAction", Value("minimize")},
        {"switcher.autoConfirmOnRelease", Value(true)},
        {"switcher.singleWindowPanel", Value(false)},
        {"switcher.windowIcons", Value(true)},
        {"switcher.windowExclusion.enabled", Value(true)},
        {"switcher.idleThumbnailCaptureLimit", Value("32")},
        {"switcher.thumbnailCacheToDisk", Value(false)},
        {"screenshotQuality", Value("高")},
        {"switcher.thumbnailRefresh", Value("selected")},
        {"switcher.thumbnailRefreshFrames", Value("60")},
        {"switcher.thumbnailCacheLimit", Value("45")},
        {"switcher.thumbnailRefreshSensitivity", Value("original")},
        {"switcher.startupThumbnailPrewarm", Value(true)},
        {"switcher.selectedThumbnailFrameRate", Value("display")},
        {"switcher.imageFit", Value("scale-down")},
        {"switcher.glassPanelEnabled", Value(true)},
        {"switcher.glassHighTransparency", Value(true)},
        {"switcher.offsetX", Value(12.5)},
        {"switcher.offsetY", Value(-4)},
        {"switcher.verticalPosition", Value("bottom")},
        {"switcher.panelBackground", Value("aurora")},
        {"switcher.pageAnimation", Value("fade")},
        {"switcher.panelAnimationSpeed", Value("fast")},
        {"switcher.floatTitleGlass", Value(true)},
        {"switcher.floatTitleGlassHighTransparency", Value(false)},
        {"switcher.floatTitleOpacity", Value(0.55)},
        {"switcher.titleStyle", Value("float")},
        {"switcher.titleSize", Value("large")},
        {"switcher.titleScrollSpeed", Value("fast")},
        {"switcher.titleColor", Value("#FFAA00")},
        {"switcher.selectionColor", Value("#00AAFF80")},
        {"switcher.closeEffect", Value("wipe")},
        {"switcher.closeDirection", Value("bottomLeft")},
        {"switcher.closeAnimationSpeed", Value("slow")},
        {"switcher.splitLayoutPosition", Value("top")},
        {"switcher.splitLayoutStyle", Value("radial")},
        {"switcherSplitQuickKey.enabled", Value(true)},
    };
    // The keys are plain ASCII, so fromLatin1 turns them into QStrings unchanged. The values are
    // already built as Value and do not pass through it.
    for (const auto& [key, value] : stored) store.set(QString::fromLatin1(key), value);
}

// One table for getters of different return types: each lambda swallows its result in
// DoNotOptimize, which gives them all the signature void() and keeps the compiler from dropping a
// read whose result nobody uses. A new setting needs a line here and its key in fillStore, or its
// /stored run finds nothing stored.
const std::vector<std::pair<const char*, std::function<void()>>>& getters()
{
    using S = SwitcherSettings;
    // Static so that the capture-less lambda for selectedThumbnailFrameRate can name it; as an
    // ordinary local it would have to be captured. It is also built once, so the getter's figure
    // does not include making a Screen.
    static const velmor::screens::Screen screen{{0, 0, 1440, 900}, {0, 70, 1440, 805}, 2, 120, 1};
    // 44 getters for the 43 keys of fillStore: splitLayoutIsRadial has no key of its own name
    // there, and the stored splitLayoutStyle is "radial".
    static const std::vector<std::pair<const char*, std::function<void()>>> list = {
        {"allAppsHotkeyKeyCode", [] { benchmark::DoNotOptimize(S::allAppsHotkeyKeyCode()); }},
        {"allAppsHotkeyModifiers", [] { benchmark::DoNotOptimize(S::allAppsHotkeyModifiers()); }},
        {"batchActionIncludesSelected", [] { benchmark::DoNotOptimize(S::batchActionIncludesSelected()); }},
        {"titleMode", [] { benchmark::DoNotOptimize(S::titleMode()); }},
        {"windowScope", [] { benchmark::DoNotOptimize(S::windowScope()); }},
        {"focusMode", [] { benchmark::DoNotOptimize(S::focusMode()); }},
        {"focusModeAction", [] { benchmark::DoNotOptimize(S::focusModeAction()); }},
        {"autoConfirmOnRelease", [] { benchmark::DoNotOptimize(S::autoConfirmOnRelease()); }},
        {"singleWindowPanel", [] { benchmark::DoNotOptimize(S::singleWindowPanel()); }},
        {"windowIcons", [] { benchmark::DoNotOptimize(S::windowIcons()); }},
        {"windowExclusionEnabled", [] { benchmark::DoNotOptimize(S::windowExclusionEnabled()); }},
        {"idleThumbnailCaptureLimit", [] { benchmark::DoNotOptimize(S::idleThumbnailCaptureLimit()); }},
        {"thumbnailCacheToDisk", [] { benchmark::DoNotOptimize(S::thumbnailCacheToDisk()); }},
        {"screenshotQuality", [] { benchmark::DoNotOptimize(S::screenshotQuality()); }},
        {"thumbnailRefresh", [] { benchmark::DoNotOptimize(S::thumbnailRefresh()); }},
        {"thumbnailRefreshFrames", [] { benchmark::DoNotOptimize(S::thumbnailRefreshFrames()); }},
        {"thumbnailCacheLimit", [] { benchmark::DoNotOptimize(S::thumbnailCacheLimit()); }},
        {"thumbnailRefreshSensitivity", [] { benchmark::DoNotOptimize(S::thumbnailRefreshSensitivity()); }},
        {"startupThumbnailPrewarm", [] { benchmark::DoNotOptimize(S::startupThumbnailPrewarm()); }},
        {"selectedThumbnailFrameRate", [] { benchmark::DoNotOptimize(S::selectedThumbnailFrameRate(screen)); }},
        {"imageFit", [] { benchmark::DoNotOptimize(S::imageFit()); }},
        {"glassPanelEnabled", [] { benchmark::DoNotOptimize(S::glassPanelEnabled()); }},
        {"glassHighTransparency", [] { benchmark::DoNotOptimize(S::glassHighTransparency()); }},
        {"offsetX", [] { benchmark::DoNotOptimize(S::offsetX()); }},
        {"offsetY", [] { benchmark::DoNotOptimize(S::offsetY()); }},
        {"verticalPosition", [] { benchmark::DoNotOptimize(S::verticalPosition()); }},
        {"panelBackground", [] { benchmark::DoNotOptimize(S::panelBackground()); }},
        {"pageAnimation", [] { benchmark::DoNotOptimize(S::pageAnimation()); }},
        {"panelAnimationSpeed", [] { benchmark::DoNotOptimize(S::panelAnimationSpeed()); }},
        {"floatTitleGlass", [] { benchmark::DoNotOptimize(S::floatTitleGlass()); }},
        {"floatTitleGlassHighTransparency", [] { benchmark::DoNotOptimize(S::floatTitleGlassHighTransparency()); }},
        {"floatTitleOpacity", [] { benchmark::DoNotOptimize(S::floatTitleOpacity()); }},
        {"titleStyle", [] { benchmark::DoNotOptimize(S::titleStyle()); }},
        {"titleSize", [] { benchmark::DoNotOptimize(S::titleSize()); }},
        {"titleScrollSpeed", [] { benchmark::DoNotOptimize(S::titleScrollSpeed()); }},
        {"titleColor", [] { benchmark::DoNotOptimize(S::titleColor()); }},
        {"selectionColor", [] { benchmark::DoNotOptimize(S::selectionColor()); }},
        {"closeEffect", [] { benchmark::DoNotOptimize(S::closeEffect()); }},
        {"closeDirection", [] { benchmark::DoNotOptimize(S::closeDirection()); }},
        {"closeAnimationSpeed", [] { benchmark::DoNotOptimize(S::closeAnimationSpeed()); }},
        {"splitLayoutPosition", [] { benchmark::DoNotOptimize(S::splitLayoutPosition()); }},
        {"splitLayoutStyle", [] { benchmark::DoNotOptimize(S::splitLayoutStyle()); }},
        {"splitLayoutIsRadial", [] { benchmark::DoNotOptimize(S::splitLayoutIsRadial()); }},
        {"splitQuickKeyEnabled", [] { benchmark::DoNotOptimize(S::splitQuickKeyEnabled()); }},
    };
    return list;
}

// Each getter with its key stored, and with nothing stored (the default: the global domain is
// searched too).
const bool gettersRegistered = [] {
    // Two benchmarks for each getter, 88 in all, named like SettingsGetter/titleMode/stored and
    // SettingsGetter/titleMode/absent, so a --benchmark_filter can pick one getter or one of the
    // two cases.
    for (const auto& [name, read] : getters()) {
        for (bool stored : {true, false}) {
            // The name is a temporary string, which is enough because the library keeps its own
            // copy. The function is captured as read = read since a structured binding cannot be
            // captured by its bare name before C++20; the copy also makes the benchmark
            // independent of the table.
            benchmark::RegisterBenchmark(
                (std::string("SettingsGetter/") + name + (stored ? "/stored" : "/absent")).c_str(),
                [read = read, stored](benchmark::State& state) {
                    // The library may call this body several times with growing iteration counts,
                    // so every call starts from fresh domains and no run sees what another stored.
                    // The getters take no store as an argument, so the domains must be made before
                    // the loop and outlive it.
                    defaults::MemoryDomains domains;
                    if (stored) fillStore(domains.application);
                    // Timing starts with the loop, so filling the store is not counted. An
                    // iteration is one getter call plus the indirect call through std::function,
                    // an overhead that is the same for every getter and weighs most on the
                    // cheapest.
                    for (auto _ : state) read();
                });
        }
    }
    // The value is of no interest; the constant exists so that its initializer registers the
    // benchmarks before main runs them.
    return true;
}();

// 200 cards of 25 apps, 20 rules of which a third are regular expressions; no rule matches most
// cards, so every rule is tried on nearly every card.
void SettingsExclusionMatching(benchmark::State& state)
{
    defaults::MemoryDomains domains;
    // Set explicitly so that the run does not depend on the default of this switch.
    domains.application.set(QStringLiteral("switcher.windowExclusion.enabled"), Value(true));
    std::vector<velmor::WindowExclusionRule> rules;
    for (int i = 0; i < 20; ++i) {
        velmor::WindowExclusionRule rule;
        rule.id = QUuid::createUuid();
        rule.appName = QStringLiteral("App %1").arg(i);
        // i % 3 deals the 20 rules into 7 regular expressions (0, 3 … 18), 7 title fragments (1, 4
        // … 19) and 6 sizes (2, 5 … 17).
        switch (i % 3) {
        case 0:
            rule.titleMatch = velmor::WindowExclusionTitleMatch::regex;
            // Rule 3 becomes ^(Picture|Overlay) \d+ of 3$. The card titles all begin with
            // "Document", so the anchored pattern cannot match them.
            rule.titleText = QStringLiteral("^(Picture|Overlay) \\d+ of %1$").arg(i);
            break;
        case 1:
            // Rule 4 names the app of the 8 cards 4, 29 … 179, but "Hidden helper 4" occurs in
            // none of their titles: the app agrees and the title does not.
            rule.bundleID = QStringLiteral("com.example.app%1").arg(i);
            rule.titleMatch = velmor::WindowExclusionTitleMatch::contains;
            rule.titleText = QStringLiteral("Hidden helper %1").arg(i);
            break;
        default:
            rule.bundleID = QStringLiteral("com.example.app%1").arg(i);
            // A near miss on purpose of the numbers: app and layer 0 agree with 8 cards, while
            // rule 2 asks for 323 × 123 and the cards are 800 to 999 wide and 600 high.
            rule.width = 321 + i;
            rule.height = 123;
            rule.windowLayer = 0;
        }
        rules.push_back(rule);
    }
    // The rules reach the measured call through the store, in their encoded form, and not as an
    // argument; this must come before the loop.
    domains.application.set(QStringLiteral("switcher.windowExclusion.rules"), Value(velmor::StoredRecordList::encode(rules)));

    std::vector<velmor::AXWindowInfo> cards;
    for (uint32_t i = 0; i < 200; ++i) {
        velmor::AXWindowInfo card;
        card.windowID = 1000 + i;
        // The title holds characters outside Latin-1, so the matching works on real UTF-16 text.
        // Card 30 ends in "第 2 页", as 30 % 7 is 2.
        card.title = QStringLiteral("Document %1 — a window title of ordinary length, 第 %2 页").arg(i).arg(i % 7);
        // Process, bundle ID and name all follow i % 25 and must stay in step: cards 5 and 30 are
        // both pid 505, com.example.app5 and "App 5".
        card.owner.pid = 500 + int(i % 25);
        card.owner.bundleID = QStringLiteral("com.example.app%1").arg(i % 25);
        card.owner.appName = QStringLiteral("App %1").arg(i % 25);
        namespace ws = velmor::windowserver;
        // A card carries its size and layer only in this dictionary, laid out with the window
        // server's keys and with the bounds nested one level down. The width differs per card:
        // card 30 is 830 × 600.
        card.cgWindowInfo = velmor::platform::ValueDict{
            {ws::kCGWindowBounds, Value(velmor::platform::ValueDict{{ws::kCGWindowBoundsX, Value(10.0)},
                                                                    {ws::kCGWindowBoundsY, Value(20.0)},
                                                                    {ws::kCGWindowBoundsWidth, Value(800.0 + i)},
                                                                    {ws::kCGWindowBoundsHeight, Value(600.0)}})},
            {ws::kCGWindowLayer, Value(0)},
        };
        cards.push_back(std::move(card));
    }
    // One iteration covers the whole panel, up to 200 × 20 = 4,000 pairs of card and rule, so the
    // reported time is per opening and not per card.
    for (auto _ : state) benchmark::DoNotOptimize(SwitcherSettings::excludedWindowIDs(cards));
}
BENCHMARK(SettingsExclusionMatching)->Unit(benchmark::kMicrosecond);

} // namespace
