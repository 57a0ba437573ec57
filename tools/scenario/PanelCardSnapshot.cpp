/*
 * Finds a card of the open switcher panel by index and draws it to a bitmap. openPanelCard()
 * checks the panel and the range once and returns a handle with a raw host pointer. content() and
 * view() then use the index without a check of their own, so the handle is good only while the
 * panel and its window list stay as they were.
 */
#include "scenario/PanelCardSnapshot.h"

#include "platform/screens/Screen.h"
#include "platform/screens/Screens.h"
#include "scenario/ScriptError.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/AppWindowSwitcher.h"

namespace velmor::scenario {

SwitcherCardContent OpenPanelCard::content() const
{
    return host->rootView().cardContent(index, screens::effectiveAppearance());
}

const SwitcherCardView* OpenPanelCard::view() const
{
    return host->cardView(host->rootView().windows[static_cast<size_t>(index)].windowID);
}

OpenPanelCard openPanelCard(int index, const QString& command)
{
    const AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const WindowSwitcherHostingView* host = s.switcherWindow() ? s.switcherWindow()->hostingView() : nullptr;
    if (!host) throw ScriptError(command + QStringLiteral(": no switcher panel is open"));
    const size_t count = host->rootView().windows.size();
    if (index < 0 || index >= static_cast<int>(count))
        throw ScriptError(QStringLiteral("%1: no card %2 (the panel has %3)").arg(command).arg(index).arg(count));
    const std::optional<screens::Screen> screen = s.switcherWindow()->window().screen();
    // A panel window that is on no screen is drawn at 2x.
    return {host, index, screen ? screen->backingScaleFactor : 2.0};
}

QImage panelCardSnapshot(int index, const QString& command)
{
    const OpenPanelCard open = openPanelCard(index, command);
    SwitcherCardContent card = open.content();
    // A card off the shown page has no view, so it keeps the image from its content.
    if (const SwitcherCardView* shown = open.view()) card.image = shown->shownImage();
    card.fadeCoordinator = nullptr;
    const std::optional<QImage> picture = card.snapshotImage(open.screenScale);
    if (!picture) throw ScriptError(command + QStringLiteral(": the bitmap could not be made"));
    return *picture;
}

} // namespace velmor::scenario
