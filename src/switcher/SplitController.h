#pragma once
// The switcher's split part: the split popups a session may show over its panel (the classic popup
// beside it and the ring at the pointer) with their keys and quick keys (SplitController+Popup), the
// layouts as frames of a screen (+Layout), the preview of where the window goes (+Preview), the
// ring's pointer input (+RadialPointer) and the apply on release, which moves the highlighted card's
// window and focuses it (+Apply).
//
// It owns the popups' panels, views and selections, the ring's centre, scale and drag, the preview
// and the panels still fading out. It asks the rest of the switcher through SplitHost, given when it
// is made (the split frame write, the cards, the session's end); the switcher makes it, owns it and
// outlives it. The switcher's panel keys, cancel tap and release hand it the keys that are its.
//
// Main thread, apart from the release's entry points (they hop there) and the background element
// resolution of a card without one. Delayed steps hold the part weakly: none runs after it went.

#include "model/AXWindowInfo.h"
#include "platform/Geometry.h"
#include "platform/ax/Element.h"
#include "platform/events/AppEvent.h"
#include "platform/events/EventMonitor.h"
#include "platform/screens/Panel.h"
#include "platform/screens/Screen.h"
#include "platform/workspace/RunningApplication.h"
#include "split/RadialSplitSize.h"
#include "split/SplitLayoutKind.h"

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class RadialSplitSelection;
class SplitHost;
class SplitLayoutSelection;

class SplitController {
public:
    explicit SplitController(SplitHost& host);
    ~SplitController();
    SplitController(const SplitController&) = delete;
    SplitController& operator=(const SplitController&) = delete;

    // --- Layouts (SplitController+Layout) ---
    // A kind's frame in a visible frame, and the kind whose frame the window's bounds match on every
    // edge within 6 points (never maximize).
    static platform::ScreenRect splitFrame(SplitLayoutKind kind, const platform::ScreenRect& visibleFrame);
    static std::optional<SplitLayoutKind> splitLayoutKind(const AXWindowInfo& card);
    // The screen holding the point, else the nearest, else none.
    static std::optional<screens::Screen> splitScreen(platform::ScreenPoint at);
    static platform::ScreenRect radialSplitFrame(RadialSplitSize size, platform::ScreenPoint center,
                                                 const platform::ScreenRect& visibleFrame, double scaleWidth,
                                                 double scaleHeight);

    // --- The popups and their keys (SplitController+Popup) ---
    // The split key in a session: refuses a card on another Space, opens the classic popup or the
    // ring, or steps the open one's highlight.
    void handleSplitKey(bool reverse);
    // A quick key picked a layout while a popup is open: the ring takes the kind's size, the classic
    // popup its kind. The post hops to main first (any thread).
    void applySplitQuickKey(SplitLayoutKind kind);
    void postSplitQuickKey(SplitLayoutKind kind);
    // Either popup is open; while one is, it owns the panel's keys.
    bool isPopupOpen() const { return splitLayoutWindow || radialPopupPanel; }
    // Closes whichever split popup is open with its preview and the ring's monitors, at once or
    // after a 0.15 s fade.
    void closeSplitLayoutPopup(bool immediately);
    // The classic popup's frame beside a switcher panel frame, placed as the settings say; the move
    // of the open one with the panel (gliding inside an animation group of a duration above 0).
    platform::ScreenRect splitLayoutPopupFrame(const platform::ScreenRect& panelFrame) const;
    void moveSplitPopup(const platform::ScreenRect& panelFrame);
    static constexpr int kSplitPopupLevel = 103;
    static constexpr double kSplitPopupFadeInDuration = 0.12;
    static constexpr double kSplitPopupFadeOutDuration = 0.15;
    static constexpr int kSplitPreviewLevel = 100;
    static constexpr double kSplitPreviewMargin = 16;

    // --- The release (SplitController+Apply) ---
    // The trigger's release with a popup open confirms its choice once: true when a popup was open
    // (the release is the split's then, whatever it did).
    bool confirmOnRelease();
    // The highlighted card's window goes into the layout or ring size, its element resolved in the
    // background when the card has none. Any thread.
    void confirmSplitOnRelease(SplitLayoutKind kind);
    void confirmRadialSplitOnRelease(RadialSplitSize size);
    // The session ended or opened: nothing is confirmed; the ring's target, scale and drag go too at
    // the end.
    void clearConfirmation() { splitLayoutConfirmed = false; }
    void resetForNextSession();

    // --- The ring's pointer (SplitController+RadialPointer) ---
    // The panel and the overlays hand it over while the ring is open; points in screen coordinates.
    bool isRadialPopupOpen() const { return radialPopupPanel != nullptr; }
    // Grabs the ring's centre when the point is near it: true then.
    bool beginRadialCenterDrag(platform::ScreenPoint at);
    void dragRadialCenter(platform::ScreenPoint to);
    // Lets go of a grabbed centre: false when none was grabbed.
    bool endRadialCenterDrag();
    // Steps the axis the scroll wheel scales, in the button's order.
    void toggleRadialScaleMode(bool rightButton, platform::ScreenPoint at);
    // Hover: the size under the pointer, and the preview at the pointer or the ring's centre.
    void updateRadialHit();
    // The wheel scales the chosen axis (or both) by 1.03 per unit, within 0.5 … 2.0.
    void handleRadialScroll(const events::AppEvent& event);
    static constexpr double kRadialPopupSize = 168;
    static constexpr double kRadialCenterDragRadius = 32;

    // --- What the dumps, the tour and the tests read ---
    const screens::Panel* layoutPopupPanel() const { return splitLayoutWindow.get(); }
    QWidget* layoutPopupView() const { return splitLayoutHostingView.get(); }
    SplitLayoutSelection* layoutSelection() const { return splitLayoutSelection.get(); }
    const screens::Panel* ringPanel() const { return radialPopupPanel.get(); }
    QWidget* ringView() const { return radialPopupHostingView.get(); }
    RadialSplitSelection* ringSelection() const { return radialSelection.get(); }
    const std::optional<platform::ScreenPoint>& ringCenter() const { return radialCenter; }
    const std::optional<platform::ScreenPoint>& ringDragOffset() const { return radialDragOffset; }
    double ringScaleWidth() const { return radialScaleWidth; }
    double ringScaleHeight() const { return radialScaleHeight; }
    size_t ringMonitorCount() const { return radialMouseMonitors.size(); }
    const screens::Panel* previewPanel() const { return splitPreviewWindow.get(); }
    QWidget* previewView() const { return splitPreviewContentView.get(); }
    const std::optional<screens::Screen>& targetScreen() const { return pendingSplitTargetScreen; }
    bool isConfirmed() const { return splitLayoutConfirmed; }

    // --- Test hooks: a popup put in place without the key that opens it ---
    void setLayoutPopupForTesting(std::unique_ptr<screens::Panel> panel, std::shared_ptr<SplitLayoutSelection> selection);
    // Also clears the ring's scale, drag and confirmation, as an opening does.
    void setRadialPopupForTesting(std::unique_ptr<screens::Panel> panel, std::optional<platform::ScreenPoint> center,
                                  std::shared_ptr<RadialSplitSelection> selection);
    void setRadialCenterForTesting(platform::ScreenPoint center) { radialCenter = center; }

private:
    // The popups (SplitController+Popup).
    void openSplitLayoutPopup();
    void openRadialSplitPopup();
    void setRadialSplitSize(RadialSplitSize size);
    // Takes a split panel down with its view, at once or after a fade of the duration.
    void closeSplitPanel(std::unique_ptr<screens::Panel> panel, std::shared_ptr<QWidget> view, bool immediately,
                         double fadeDuration);

    // The screen a window's layout goes on: the ring's screen, else the one holding the window
    // frame's centre (read from its element, else `knownFrame`), else the panel's, else the main
    // screen, else none (SplitController+Layout).
    std::optional<screens::Screen> splitTargetScreen(const std::optional<ax::Element>& window,
                                                     const std::optional<platform::ScreenRect>& knownFrame = std::nullopt) const;
    // The card's window as the window server last listed it, in screen coordinates; none without
    // usable bounds.
    static std::optional<platform::ScreenRect> listedFrame(const AXWindowInfo& card);

    // The apply (SplitController+Apply).
    void applySplitLayout(SplitLayoutKind kind, uint32_t wid, const ax::Element& element,
                          const workspace::RunningApplication& app);
    void applyRadialSplit(RadialSplitSize size, uint32_t wid, const ax::Element& element,
                          const workspace::RunningApplication& app, platform::ScreenPoint point, double scaleWidth,
                          double scaleHeight);
    // Closes the session; its completion focuses the card's window (marked minimized when the
    // session minimized it), or activates the app when the card is gone.
    void focusAfterSplit(uint32_t wid, const workspace::RunningApplication& app);

    // The preview (SplitController+Preview): a panel 16 points larger than the target frame on every
    // side, below the switcher panel.
    void showSplitPreview(std::optional<SplitLayoutKind> kind, bool radial);
    std::optional<platform::ScreenRect> splitPreviewFrame(SplitLayoutKind kind) const;
    void moveSplitPreview(SplitLayoutKind kind, bool animated);
    void moveRadialSplitPreview(std::optional<RadialSplitSize> size, bool animated);
    void updateRadialPreview(platform::ScreenPoint at, bool animated);
    void hideSplitPreview();
    void closeSplitPreview(bool immediately);

    // The ring's monitors (SplitController+RadialPointer).
    void installRadialMouseMonitors();
    void removeRadialMouseMonitors();

    std::weak_ptr<SplitController*> weakSelf() const { return self; }
    static SplitController* alive(const std::weak_ptr<SplitController*>& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    SplitHost& host;
    std::unique_ptr<screens::Panel> splitLayoutWindow;
    std::unique_ptr<screens::Panel> radialPopupPanel;
    std::optional<platform::ScreenPoint> radialCenter;
    std::vector<events::EventMonitor> radialMouseMonitors;
    // The ring's panel content until its view is drawn; kept while the ring is open.
    std::shared_ptr<QWidget> radialPopupHostingView;
    std::shared_ptr<RadialSplitSelection> radialSelection;
    double radialScaleWidth = 1.0;
    double radialScaleHeight = 1.0;
    std::optional<platform::ScreenPoint> radialDragOffset;
    std::optional<screens::Screen> pendingSplitTargetScreen;
    std::shared_ptr<QWidget> splitLayoutHostingView;
    std::shared_ptr<SplitLayoutSelection> splitLayoutSelection;
    bool splitLayoutConfirmed = false;
    std::unique_ptr<screens::Panel> splitPreviewWindow;
    std::shared_ptr<QWidget> splitPreviewContentView; // the preview panel's content, its rectangle inside
    // Split panels fading out with their views, kept until the fade ends (closeSplitPanel).
    std::vector<std::shared_ptr<void>> fadingSplitPanels;
    // Delayed steps and queued work hold the part weakly through this.
    std::shared_ptr<SplitController*> self;
};

} // namespace velmor
