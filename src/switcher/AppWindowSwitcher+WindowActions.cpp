// The window actions a hot-key press can end in: the exclusion rules over a listing, the Space test
// of a card, bringing a window forward, and re-opening an app that shows no window.

#include "switcher/AppWindowSwitcher.h"

#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

} // namespace

std::vector<AXWindowInfo> AppWindowSwitcher::applyWindowExclusionRules(std::vector<AXWindowInfo> cards,
                                                                       const QString& label)
{
    const QSet<uint32_t> excluded = SwitcherSettings::excludedWindowIDs(cards);
    if (excluded.isEmpty()) return cards;
    const size_t removed =
        std::erase_if(cards, [&](const AXWindowInfo& card) { return excluded.contains(card.windowID); });
    appLog(QStringLiteral("[AppWindowSwitcher] %1按剔除规则隐藏卡片 剔除数=%2").arg(label).arg(removed));
    return cards;
}

bool AppWindowSwitcher::isCardOnOtherSpace(const AXWindowInfo& card)
{
    if (!card.isMinimized) return card.desktopIndex.has_value();
    // A minimized window keeps no desktop index; its Spaces tell.
    const std::vector<uint64_t> spaces = SkyLight::spacesForWindow(card.windowID);
    if (spaces.empty()) return false;
    const std::vector<uint64_t> current = SkyLight::currentSpaceIDs();
    return std::none_of(spaces.begin(), spaces.end(), [&](uint64_t space) {
        return std::find(current.begin(), current.end(), space) != current.end();
    });
}

void AppWindowSwitcher::focusWindow(const AXWindowInfo& card, const workspace::RunningApplication& app)
{
    const int32_t pid = app.processIdentifier();
    traceEntry(QStringLiteral("focusWindow"), [&] {
        return ValueDict{{QStringLiteral("pid"), Value(pid)}, {QStringLiteral("wid"), Value(int64_t(card.windowID))}};
    });
    appLog(QStringLiteral("[AppWindowSwitcher] focusWindow title='%1' windowID=%2 minimized=%3 hasAX=%4")
               .arg(card.title)
               .arg(card.windowID)
               .arg(logBool(card.isMinimized), logBool(card.window.has_value())));
    // The cross-Space flag is always given: the card knows better than a fresh Space read.
    SkyLight::focus(card.windowID, pid, card.window, card.isMinimized, isCardOnOtherSpace(card));
}

void AppWindowSwitcher::reopenApplication(const workspace::RunningApplication& app, const QString& bundleID,
                                          const std::optional<QString>& path)
{
    traceEntry(QStringLiteral("reopenApplication"), [&] {
        return ValueDict{{QStringLiteral("pid"), Value(app.processIdentifier())},
                         {QStringLiteral("bundleID"), Value(bundleID)},
                         {QStringLiteral("path"), path ? Value(*path) : Value()}};
    });
    app.activate();
    app.unhide();
    // For a running app the open acts as a click on its Dock icon; the launch's poll then focuses
    // the first window that shows up.
    launchApplication(bundleID, path);
}

} // namespace velmor
