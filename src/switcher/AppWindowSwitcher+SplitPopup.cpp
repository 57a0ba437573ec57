// The split popups a session may show over its panel: the split key opens the classic popup or the
// ring and steps their highlight, a quick key picks a layout directly, the release applies it.
//
// FIXME: least form. The popups hold only their selection in a bare panel; drawing them, the preview,
// the ring's pointer input, the initial kind of a card already in a layout and moving the window
// into the chosen layout on release come with split layouts. Until then a confirmed layout closes
// the session without moving the window.

#include "switcher/AppWindowSwitcher.h"

#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitLayoutSelection.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// The element after (or, in reverse, before) `current` in `cycle`, wrapping around.
template <class T, size_t N>
T stepped(const std::array<T, N>& cycle, T current, bool reverse)
{
    const auto at = size_t(std::find(cycle.begin(), cycle.end(), current) - cycle.begin());
    return cycle[(at + (reverse ? N - 1 : 1)) % N];
}

} // namespace

void AppWindowSwitcher::handleSplitKey(bool reverse)
{
    traceEntry(QStringLiteral("handleSplitKey"), [&] { return ValueDict{{QStringLiteral("reverse"), Value(reverse)}}; });
    if (radialPopupPanel) {
        // From no size the ring starts at its first size going forward, at its last going back.
        const std::optional<RadialSplitSize> current = radialSelection ? radialSelection->size : std::nullopt;
        const RadialSplitSize size = stepped(allRadialSplitSizes(),
                                             current.value_or(reverse ? RadialSplitSize::full : RadialSplitSize::halfHeight),
                                             reverse);
        setRadialSplitSize(size);
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏圆环循环切档 size=%1 reverse=%2").arg(rawValue(size), logBool(reverse)));
        return;
    }
    if (splitLayoutWindow && splitLayoutSelection) {
        splitLayoutSelection->kind = stepped(allSplitLayoutKinds(), splitLayoutSelection->kind, reverse);
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗循环切档 kind=%1 reverse=%2")
                   .arg(rawValue(splitLayoutSelection->kind), logBool(reverse)));
        return;
    }
    if (currentIndex >= 0 && currentIndex < int(currentWindows.size())) {
        const AXWindowInfo& card = currentWindows[size_t(currentIndex)];
        if (isCardOnOtherSpace(card)) {
            appLog(QStringLiteral("[AppWindowSwitcher] 其他空间卡片禁止分屏，拦截 wid=%1 desktopIndex=%2")
                       .arg(card.windowID)
                       .arg(card.desktopIndex ? QStringLiteral("Optional(%1)").arg(*card.desktopIndex) : QStringLiteral("nil")));
            showCrossSpaceBlockedHUD();
            return;
        }
    }
    closeSplitLayoutPopup(true);
    if (SwitcherSettings::splitLayoutIsRadial()) {
        radialPopupPanel = std::make_unique<screens::Panel>(QStringLiteral("radialSplitPopup"));
        radialSelection = std::make_shared<RadialSplitSelection>();
    } else {
        splitLayoutSelection = std::make_shared<SplitLayoutSelection>();
        splitLayoutConfirmed = false;
        pendingSplitTargetScreen.reset();
        splitLayoutWindow = std::make_unique<screens::Panel>(QStringLiteral("splitLayoutPopup"));
        stopTriggerRepeat();
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏布局弹窗弹出 kind=") +
           (splitLayoutSelection ? rawValue(splitLayoutSelection->kind) : QStringLiteral("radial")));
}

void AppWindowSwitcher::setRadialSplitSize(RadialSplitSize size)
{
    if (!radialSelection) radialSelection = std::make_shared<RadialSplitSelection>();
    radialSelection->size = size;
}

void AppWindowSwitcher::applySplitQuickKey(SplitLayoutKind kind)
{
    traceEntry(QStringLiteral("applySplitQuickKey"), [&] { return ValueDict{{QStringLiteral("kind"), Value(rawValue(kind))}}; });
    if (radialPopupPanel) {
        setRadialSplitSize(ringSize(kind));
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏圆环快速键直选 size=%1 fromKind=%2").arg(rawValue(ringSize(kind)), rawValue(kind)));
        return;
    }
    if (!splitLayoutWindow || !splitLayoutSelection || splitLayoutSelection->kind == kind) return;
    splitLayoutSelection->kind = kind;
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗快速键直选 kind=") + rawValue(kind));
}

void AppWindowSwitcher::confirmSplitOnRelease(SplitLayoutKind kind)
{
    (void)kind;
    closeSwitcher();
}

void AppWindowSwitcher::confirmRadialSplitOnRelease(RadialSplitSize size)
{
    (void)size;
    closeSwitcher();
}

void AppWindowSwitcher::closeSplitLayoutPopup(bool immediately)
{
    (void)immediately; // nothing fades yet
    if (splitLayoutWindow) splitLayoutWindow->orderOut();
    if (radialPopupPanel) radialPopupPanel->orderOut();
    splitLayoutWindow.reset();
    radialPopupPanel.reset();
    splitLayoutSelection.reset();
    radialSelection.reset();
    radialMouseMonitors.clear();
    radialCenter.reset();
}

} // namespace velmor
