#pragma once
// The panel content: the view value of the open session (its cards and pictures, the highlight, the
// close batch's ghosts and page turns, the reflow's frozen layout, the settings' look) and its reload
// into the panel's view, with or without an animation; the selected card's rectangle on the screen
// taken from the grid or from the view's report.
//
// It holds no state of its own: it reads the session and the parts through PanelContentHost, given
// when it is made. The switcher makes it, owns it and outlives it.
//
// Main thread. The view's callbacks hold the part weakly: none acts after it went.

#include "model/AXWindowInfo.h"
#include "switcher-views/WindowSwitcherView.h"

#include <QImage>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class PanelContentHost;
class WindowSwitcherHostingView;

class PanelContent {
public:
    explicit PanelContent(PanelContentHost& host);
    ~PanelContent();
    PanelContent(const PanelContent&) = delete;
    PanelContent& operator=(const PanelContent&) = delete;

    // The view value of the current session; the panel passes (true, none, none, none), the start-up
    // prewarm its own cards. Consumes the close batch's landing prune row.
    WindowSwitcherView makeSwitcherView(bool reportsCardFrames,
                                        std::optional<std::vector<AXWindowInfo>> windows = std::nullopt,
                                        std::optional<std::vector<std::optional<QImage>>> thumbnails = std::nullopt,
                                        std::optional<int> selectedIndex = std::nullopt);
    // The panel's view set from the session, the selected card's video following first while live.
    void reloadSwitcherContent(bool animated);
    // The same, never animated (the window actions' redraw).
    void refreshPanelContent();
    // The selected card's rectangle from the grid, when the whole grid fits the panel.
    void updateSelectedThumbScreenRect();
    // The content reload's duration outside a reflow: 0.252 / 0.196 / 0.112 s by the speed setting.
    static double contentReloadDuration();

private:
    void applySwitcherRootView(WindowSwitcherHostingView& hostingView);
    // A frame in the panel's content (origin top left) as the selected card's rectangle on the screen.
    void storeSelectedThumbFrame(const QRectF& frame);

    std::weak_ptr<PanelContent*> weakSelf() const { return self; }
    static PanelContent* alive(const std::weak_ptr<PanelContent*>& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    PanelContentHost& host;
    // The view's callbacks hold the part weakly through this.
    std::shared_ptr<PanelContent*> self;
};

} // namespace velmor
