#include "switcher-views/SwitcherOverlayView.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"

#include "platform/events/Events.h"
#include "platform/screens/QtWindowing.h"
#include "platform/screens/Windowing.h"
#include "platform/screens/VisualEffectView.h"
#include "platform/sim/EventsBackend.h"
#include "support/SimEnvironment.h"

#include <QCoreApplication>

#include <map>

#include <gmock/gmock.h>

namespace velmor {
namespace {

using namespace events;
using ::testing::ElementsAre;

// A switcher that notes what its panel and overlays hand it.
class RecordingSwitcher final : public SwitcherInputTarget {
public:
    explicit RecordingSwitcher(std::vector<std::string>& log) : log(log) {}
    bool handlePanelKeyDown(const AppEvent& e) override
    {
        log.push_back("key " + std::to_string(e.keyCode));
        return true;
    }
    void handlePanelFlagsChanged(ModifierFlags flags) override
    {
        log.push_back(QStringLiteral("flags 0x%1").arg(flags & kDeviceIndependentFlagsMask, 0, 16).toStdString());
    }
    void dismissSwitcher() override { log.push_back("dismiss"); }
    bool isRadialPopupOpen() const override { return radialOpen; }
    bool beginRadialCenterDrag(platform::ScreenPoint at) override { return note("begin", at), true; }
    void dragRadialCenter(platform::ScreenPoint to) override { note("drag", to); }
    bool endRadialCenterDrag() override { return log.push_back("end"), false; }
    void toggleRadialScaleMode(bool rightButton, platform::ScreenPoint at) override
    {
        note(rightButton ? "toggle right" : "toggle left", at);
    }
    bool radialOpen = false;

private:
    void note(const char* what, platform::ScreenPoint p)
    {
        log.push_back(QStringLiteral("%1 %2,%3").arg(QString::fromLatin1(what)).arg(p.x).arg(p.y).toStdString());
    }
    std::vector<std::string>& log;
};

// One 1440 × 900 display; Mail (501) is the active app, so our panels take input without us being
// active.
class SwitcherPanelTest : public test::SimTest {
protected:
    void SetUp() override
    {
        test::ensureQtApplication();
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}}).addSpace();
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                       .frontmost = true});
        env.settle();
    }
    // A panel of three cards at screen (100, 300), 808 × 265, with a hosting view that notes taps.
    std::unique_ptr<SwitcherPanel> makePanel()
    {
        auto panel = std::make_unique<SwitcherPanel>(platform::ScreenRect{100, 300, 808, 265});
        panel->window().setLevel(101);
        panel->window().setCanBecomeKey(true);
        WindowSwitcherView view;
        view.windows.resize(3);
        // The grid keeps its cells by window number.
        for (size_t i = 0; i < view.windows.size(); ++i) view.windows[i].windowID = static_cast<uint32_t>(201 + i);
        view.onWindowTap = [this](int i) { log.push_back("tap " + std::to_string(i)); };
        panel->setContent(new WindowSwitcherHostingView(view), std::nullopt);
        panel->layoutContent();
        panel->switcher = [this]() -> SwitcherInputTarget* { return target.get(); };
        return panel;
    }
    // A click-catching overlay over the whole display, under the panels made after it.
    struct Overlay {
        SwitcherOverlayView view{QRect(0, 0, 1440, 900), 1};
        screens::Panel panel{QStringLiteral("switcherOverlay"), [] {
                                 screens::WindowState state;
                                 state.frame = {0, 0, 1440, 900};
                                 state.level = 101;
                                 state.styleMask = screens::kStyleNonactivatingPanel;
                                 return state;
                             }()};
        ~Overlay() { panel.setEventReceiver(nullptr); }
    };
    std::unique_ptr<Overlay> makeOverlay()
    {
        auto overlay = std::make_unique<Overlay>();
        overlay->view.switcher = [this]() -> SwitcherInputTarget* { return target.get(); };
        overlay->panel.setEventReceiver(&overlay->view);
        overlay->panel.orderFrontRegardless();
        return overlay;
    }
    std::vector<std::string> log;
    std::unique_ptr<RecordingSwitcher> target = std::make_unique<RecordingSwitcher>(log);
};

TEST_F(SwitcherPanelTest, KeysAndModifierChangesReachTheSwitcherWithoutActivatingUs)
{
    auto panel = makePanel();
    panel->window().makeKeyAndOrderFront();
    sim.events().pressKey({key::kW, kCommandFlag});
    env.settle();
    EXPECT_EQ(sim.frontmostPid(), 501);
    // ⌘W is no key equivalent here: the switcher sees it as a key-down.
    EXPECT_THAT(log, ElementsAre("flags 0x100000", "key 13", "flags 0x0"));
}

TEST_F(SwitcherPanelTest, AClickOnACardTapsItsIndexAndAClickBesideTheCardsDoesNothing)
{
    auto panel = makePanel();
    panel->window().orderFrontRegardless();
    // Card 1's slot is x 282…526, y 24…249 from the panel's top left; the panel's top is at
    // server y 900 − 565 = 335.
    sim.events().click({100 + 300, 335 + 100});
    sim.events().click({100 + 10, 335 + 100});
    env.settle();
    EXPECT_THAT(log, ElementsAre("tap 1"));
}

TEST_F(SwitcherPanelTest, ContentFillsThePanelWithOrWithoutAVisualEffectBackground)
{
    auto plain = makePanel();
    EXPECT_EQ(plain->hostingView()->parentWidget(), plain->containerView());
    EXPECT_EQ(plain->hostingView()->size(), QSize(808, 265));

    auto glass = std::make_unique<SwitcherPanel>(platform::ScreenRect{0, 0, 300, 200});
    auto* background = new screens::VisualEffectView;
    glass->setContent(new WindowSwitcherHostingView({}), background);
    EXPECT_EQ(glass->hostingView()->parentWidget(), background);
    glass->window().setFrame({0, 0, 400, 250});
    glass->layoutContent();
    EXPECT_EQ(background->size(), QSize(400, 250));
    EXPECT_EQ(glass->hostingView()->size(), QSize(400, 250));
}

// On a real display (the Qt windowing shows our windows) a panel shows, session after session, in
// the native window of the panel before it, emptied of that panel's views, and the first one in the
// native window made ahead; nothing is drawn off the screen for a window the display paints itself.
TEST_F(SwitcherPanelTest, OnARealDisplayEachPanelShowsInTheNativeWindowOfThePanelBefore)
{
    screens::QtWindowing windowing;
    screens::WindowingService* previous = screens::installWindowing(&windowing);
    screens::WindowState ahead;
    ahead.frame = {100, 300, 808, 265};
    ahead.styleMask = screens::kStyleNonactivatingPanel;
    ahead.level = 101;
    ahead.canBecomeKey = true;
    ahead.isOpaque = false;
    SwitcherPanel::prepareWindow(ahead);
    QWidget* native = nullptr;
    WId id = 0;
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        auto panel = makePanel();
        if (!native) {
            native = panel->containerView();
            ASSERT_TRUE(native->windowHandle()) << "made ahead";
            id = native->winId();
        }
        EXPECT_EQ(panel->containerView(), native);
        EXPECT_EQ(native->findChildren<WindowSwitcherHostingView*>(Qt::FindDirectChildrenOnly).size(), 1u);
        panel->display();
        EXPECT_TRUE(panel->backingStore().isNull());
        panel->window().orderFrontRegardless();
        EXPECT_TRUE(native->isVisible());
        EXPECT_EQ(native->winId(), id);
        const QPointer<WindowSwitcherHostingView> hosting = panel->hostingView();
        panel->window().orderOut();
        panel.reset();
        EXPECT_FALSE(hosting) << "the panel's views go with it";
        EXPECT_FALSE(native->isVisible());
    }
    screens::installWindowing(previous);
}

// Counts the paint events of one window's widgets.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* window) : window(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window) {
            ++paints;
            ++paintsOf[watched];
        }
        return false;
    }
    int paints = 0;
    std::map<QObject*, int> paintsOf;

private:
    QWidget* window;
};

// Showing a view asks for a later repaint of it and of each view in it, besides the paint that
// shows it; on a display the window is exposed, and painted whole, before the main loop comes to
// those. Once the panel was painted whole they would draw the same pixels again.
TEST_F(SwitcherPanelTest, OnARealDisplayAPanelPaintedWholePaintsNothingAgainForItsShowing)
{
    screens::QtWindowing windowing;
    screens::WindowingService* previous = screens::installWindowing(&windowing);
    {
        auto panel = makePanel();
        panel->window().orderFrontRegardless();
        for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
        PaintCounter counter(panel->containerView());
        WindowSwitcherHostingView& hosting = *panel->hostingView();
        hosting.hide();
        hosting.show();
        panel->containerView()->repaint(); // as the exposure paints it
        const int whole = counter.paints;
        ASSERT_GT(whole, 0);
        EXPECT_EQ(counter.paintsOf[&hosting], 1);
        for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints, whole) << "nothing painted twice";

        // What changes after that is still drawn.
        WindowSwitcherView view = hosting.rootView();
        view.selectedIndex = 1;
        hosting.setRootView(std::move(view));
        panel->layoutContent();
        for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
        EXPECT_GT(counter.paints, whole) << "a moved selection is drawn";
        panel->window().orderOut();
    }
    screens::installWindowing(previous);
}

// The presentation rebuilds the shown panel's view from the same cards twice while it settles: on a
// real display such a rebuild paints nothing, and a rebuild that changes something paints at once.
TEST_F(SwitcherPanelTest, OnARealDisplayARebuildThatChangesNothingPaintsNothing)
{
    screens::QtWindowing windowing;
    screens::WindowingService* previous = screens::installWindowing(&windowing);
    {
        auto panel = makePanel();
        panel->window().orderFrontRegardless();
        QCoreApplication::processEvents();
        PaintCounter counter(panel->containerView());
        WindowSwitcherHostingView& hosting = *panel->hostingView();
        const auto rebuild = [&](int selected) {
            WindowSwitcherView view = hosting.rootView();
            view.selectedIndex = selected;
            hosting.setRootView(std::move(view));
            panel->layoutContent();
            panel->display();
        };

        rebuild(0);
        rebuild(0);
        EXPECT_EQ(counter.paints, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints, 0) << "nothing was left to paint later either";

        rebuild(1);
        EXPECT_GT(counter.paints, 0) << "a moved selection is drawn by the display";
        panel->window().orderOut();
    }
    screens::installWindowing(previous);
}

TEST_F(SwitcherPanelTest, AnOverlayTakesClicksAroundThePanelAndDismisses)
{
    const auto overlay = makeOverlay();
    auto panel = makePanel();
    panel->window().orderFrontRegardless();

    sim.events().click({400, 435});                                          // on card 1
    sim.events().click({1200, 50});                                          // outside the panel
    sim.events().click({1200, 50}, sim::EventsBackend::MouseButton::right);
    env.settle();
    EXPECT_THAT(log, ElementsAre("tap 1", "dismiss", "dismiss"));
    EXPECT_EQ(sim.frontmostPid(), 501);
}

TEST_F(SwitcherPanelTest, WithTheRadialPopupOpenPanelAndOverlayHandTheButtonsOnAtThePointer)
{
    const auto overlay = makeOverlay();
    auto panel = makePanel();
    panel->window().orderFrontRegardless();
    target->radialOpen = true;

    // Beside the cards on the panel (screen 110, 555), then dragged out over the overlay.
    sim.events().mouseDown({110, 345});
    sim.events().moveMouse({1200, 50});
    sim.events().mouseUp({1200, 50});
    sim.events().click({110, 345}, sim::EventsBackend::MouseButton::right);
    sim.events().click({1200, 50}, sim::EventsBackend::MouseButton::right);
    sim.events().click({1200, 50}, sim::EventsBackend::MouseButton::other);
    env.settle();
    EXPECT_THAT(log, ElementsAre("begin 110,555", "drag 1200,850", "end", "toggle left 1200,850", "toggle right 110,555",
                                 "toggle right 1200,850", "dismiss"));

    // Once the switcher is gone, everything is dropped.
    log.clear();
    target.reset();
    sim.events().click({110, 345});
    sim.events().click({1200, 50});
    sim.events().click({1200, 50}, sim::EventsBackend::MouseButton::right);
    sim.events().click({1200, 50}, sim::EventsBackend::MouseButton::other);
    panel->window().makeKey();
    sim.events().pressKey({key::kEscape, kShiftFlag});
    env.settle();
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace velmor
