#pragma once
// The switcher panel window: a borderless non-activating panel of ours that shows the session's
// cards and may be key without activating the app. The platform hands it the keys and modifier
// changes while it is key and the clicks that land on it. A press on a card belongs to the grid,
// which taps the card on release; everything else goes to its switcher through the weak link the
// switcher installs: key-downs (never handled as the base's Esc), the trigger-release test on
// modifier changes, and while the radial split popup is open the mouse input that drives it (with
// the popup closed such a click is swallowed). Once the switcher is gone every event is dropped.
// It owns its content: a container with rounded corners, an optional visual-effect background and
// the hosting view of the grid. Created and owned by the switcher for one session (and for a
// panel's fade-out after it); the container's native window outlives it, hidden, for a later panel.
// Main thread.

#include "platform/Geometry.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Appearance.h"
#include "platform/screens/EventReceiver.h"
#include "platform/screens/Panel.h"
#include "platform/screens/VisualEffectView.h"
#include "switcher-views/SwitcherInputTarget.h"
#include "switcher-views/WindowSwitcherHostingView.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

namespace graphics {
class DisplayList;
}

class SwitcherPanel final : public screens::EventReceiver {
public:
    // A panel with the given content rectangle (screen coordinates), not yet shown.
    explicit SwitcherPanel(const platform::ScreenRect& contentRect);
    ~SwitcherPanel() override;
    SwitcherPanel(const SwitcherPanel&) = delete;
    SwitcherPanel& operator=(const SwitcherPanel&) = delete;

    // Makes ahead of time, hidden, the native window the next panel of this state shows (where the
    // platform shows our windows itself), so that a first panel shows as fast as later ones.
    static void prepareWindow(const screens::WindowState& state);

    screens::Panel& window() { return panel; }
    const screens::Panel& window() const { return panel; }

    SwitcherInputLink switcher;

    // The content: the container is the panel's content view; the visual-effect view (when there is
    // one) fills it and holds the hosting view, which otherwise fills the container.
    static constexpr double kCornerRadius = 22;
    QWidget* containerView() const { return container.get(); }
    screens::VisualEffectView* visualEffectView() const { return visualEffect.data(); }
    WindowSwitcherHostingView* hostingView() const { return hosting.data(); }
    // Builds the hierarchy around the hosting view, with a visual-effect background or without, and
    // sizes it to the panel; the hosting view lays its cards out at the next layoutContent().
    void setContent(WindowSwitcherHostingView* hostingView, std::optional<screens::VisualEffectView*> background);
    // Sizes the container and its views to the panel's frame as shown now (they resize with it) and
    // lays the cards out.
    void layoutContent();

    // Draws the content now: a shown window paints at once what its views marked as changed (nothing
    // when nothing changed), and one the platform shows itself paints itself once it is shown;
    // otherwise the views draw now, at the backing scale of the panel's screen, and the compositor
    // turns their drawing into the window's backing store on its own queue (main does not wait for
    // the pixels). When nothing drawn has changed since the last display at this moment, the backing
    // store it made stays.
    void display();
    // The content as the window shows it now, at a scale (pixels per point), clipped to the rounded
    // corners; the window's alpha is not applied. Drawn as display() draws, but at once.
    QImage render(double scale);
    // What the last display() drew when the window was not shown (null before), once the compositor
    // has finished it: waits for a composition still under way.
    const QImage& backingStore();

    // Input the platform delivers.
    void flagsChanged(const events::AppEvent& event) override;
    void keyDown(const events::AppEvent& event) override;
    // Every key, Command ones too, goes to keyDown: a borderless panel has no key equivalents.
    bool performKeyEquivalent(const events::AppEvent&) override { return false; }
    void mouseDown(const events::AppEvent& event) override;
    void mouseDragged(const events::AppEvent& event) override;
    void mouseUp(const events::AppEvent& event) override;
    void rightMouseDown(const events::AppEvent& event) override;
    // Its views take no input of their own: the pointer over it is its, on a real display too.
    bool takesPointer() const override { return true; }

private:
    // A point of the window (y up from its lower-left corner) in the content (origin top left).
    QPointF contentPoint(const events::AppEvent& event) const;
    void sizeContent(QSize size);
    // The content's drawing at a scale, recorded; none for an empty frame.
    std::shared_ptr<graphics::DisplayList> record(double scale);
    // What a display draws from, beyond the views' own state.
    struct Drawn {
        QSize size;
        double scale = 0;
        double uptime = 0;
        WindowSwitcherHostingView::DrawnMark mark;
        screens::Appearance appearance = screens::Appearance::light;
        bool systemGlass = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Drawn&) const = default;
    };
    std::optional<Drawn> drawnNow(double scale) const;
    SwitcherInputTarget* target() const { return switcher ? switcher() : nullptr; }

    screens::Panel panel;
    std::unique_ptr<QWidget> container;
    QPointer<screens::VisualEffectView> visualEffect;
    QPointer<WindowSwitcherHostingView> hosting;
    bool cardIsPressed = false; // the grid took the left button's press
    QImage lastDisplay;
    struct Composition;
    std::shared_ptr<Composition> composing; // the last display's, until backingStore() takes it
    dispatch::Queue compositor;
    std::optional<Drawn> displayed; // what the last display drew from
};

} // namespace velmor
