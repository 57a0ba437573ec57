#include "app/AppDelegate.h"
#include "main-window/MainView.h"
#include "platform/screens/AnimationContext.h"
#include "platform/screens/DesktopBackdrop.h"
#include "platform/screens/DrawnOutline.h"
#include "platform/screens/Panel.h"
#include "platform/screens/QtWindowing.h"
#include "platform/screens/VisualEffectView.h"
#include "platform/screens/Windowing.h"
#include "support/SimEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

// The interactive window model under the offscreen platform, which has no system tray: the app runs
// on, the status item lives in the model without a button frame, and the log says so once.
TEST(QtWindowingTest, WithoutASystemTrayTheStatusItemHasNoButtonFrameAndTheLogSaysSo)
{
    SimEnvironment env;
    env.sim.addDisplay({});
    env.settle();
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this platform has a system tray";
    screens::QtWindowing windowing;
    screens::WindowingService* previous = screens::installWindowing(&windowing);
    {
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(delegate.statusItemController().statusItem);
        EXPECT_FALSE(delegate.statusItemButtonScreenFrame());
        EXPECT_EQ(env.log.matching(QStringLiteral("[StatusItem] 系统托盘不可用")).size(), 1);
        // The main window is a real widget, placed on the screen's visible frame.
        QWidget* view = delegate.mainWindowController()->contentView();
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->size(), QSize(1440, 875));
    }
    screens::installWindowing(previous);
}

// A menu takes no colour per item: the destructive ones must still come out red (a disabled one
// dimmed as any other), and a menu that reads right to left has its titles at its right.
TEST(QtWindowingTest, APopUpMenuDrawsDestructiveTitlesInRedAndReadsInItsDirection)
{
    SimEnvironment env;
    env.sim.addDisplay({});
    env.settle();
    ensureQtApplication();
    screens::QtWindowing windowing;
    std::vector<screens::MenuItem> items(3);
    items[0].title = QStringLiteral("Edit");
    items[1].title = QStringLiteral("Remove");
    items[1].isDestructive = true;
    items[2].title = QStringLiteral("Clear every app of the launcher");
    items[2].isDestructive = true;
    items[2].isEnabled = false;

    struct Ink {
        int pixels = 0;
        double meanX = -1;
    };
    const auto inkOf = [](const QImage& picture, const QRect& row, const std::function<bool(QColor)>& counts) {
        Ink ink;
        double sumX = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                if (counts(picture.pixelColor(x, y))) {
                    ++ink.pixels;
                    sumX += x;
                }
        if (ink.pixels) ink.meanX = sumX / ink.pixels;
        return ink;
    };
    const auto red = [](QColor c) { return c.red() > 180 && c.green() < 120 && c.blue() < 120; };
    const auto dark = [](QColor c) { return c.lightness() < 110; };

    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        QImage picture;
        std::vector<QRect> rows;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions()) rows.push_back(menu->actionGeometry(action));
            picture = menu->grab().toImage();
            menu->close();
        });
        EXPECT_EQ(windowing.popUpMenu(items, {300, 500}, direction), std::nullopt);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(inkOf(picture, rows[0], red).pixels, 0);
        EXPECT_GT(inkOf(picture, rows[1], red).pixels, 10);
        EXPECT_EQ(inkOf(picture, rows[2], red).pixels, 0);
        // The short first title stands at the side the menu reads from.
        const Ink title = inkOf(picture, rows[0], dark);
        ASSERT_GT(title.pixels, 0);
        if (direction == Qt::RightToLeft) {
            EXPECT_GT(title.meanX, picture.width() / 2.0);
        } else {
            EXPECT_LT(title.meanX, picture.width() / 2.0);
        }
    }
}

TEST(MainWindowFallbackTest, WithoutScreensTheMainWindowTakesTheFallbackFrame)
{
    SimEnvironment env;
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.mainWindowController());
    EXPECT_EQ(delegate.mainWindowController()->window()->panel().frame(), MainWindowController::kFallbackFrame);
}

} // namespace
} // namespace velmor::test

namespace velmor::test {
namespace {

// The real window model over a simulated display, with one panel of a plain widget on it.
class RealPanelWorld {
public:
    explicit RealPanelWorld(const QString& role)
    {
        env.sim.addDisplay({});
        env.settle();
        ensureQtApplication();
        previous = screens::installWindowing(&windowing);
        panel = std::make_unique<screens::Panel>(role);
        panel->setContentView(&content);
        panel->setFrame({100, 100, 200, 100});
    }
    ~RealPanelWorld()
    {
        panel.reset();
        screens::installWindowing(previous);
    }

    SimEnvironment env;
    screens::QtWindowing windowing;
    screens::WindowingService* previous = nullptr;
    QWidget content;
    std::unique_ptr<screens::Panel> panel;
};

// Real windows show a fade frame by frame, on the same clock the model answers from.
TEST(QtWindowingTest, AFadeReachesTheRealWindowFrameByFrameAndStopsItsDisplayLink)
{
    RealPanelWorld world(QStringLiteral("fade"));
    screens::Panel& panel = *world.panel;
    panel.setAlphaValue(0);
    panel.orderFrontRegardless();
    const int links = dispatch::liveCounts().displayLinks;
    screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& group) {
        group.duration = 0.5;
        panel.animator().setAlphaValue(1);
    });
    EXPECT_EQ(dispatch::liveCounts().displayLinks, links + 1);
    world.env.advance(0.25);
    EXPECT_NEAR(world.content.windowOpacity(), 0.5, 0.05);
    world.env.advance(0.3);
    EXPECT_DOUBLE_EQ(world.content.windowOpacity(), 1);
    EXPECT_EQ(dispatch::liveCounts().displayLinks, links);
}

// Counts a widget's paint events.
class PaintCount final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Each frame of a fade is the curve's value for the moment it reaches the screen, the display's next
// refresh: the first frame shows as the fade starts, the last one as it ends; and a step is the
// window's opacity alone: nothing is painted again.
TEST(QtWindowingTest, EachFadeFrameShowsTheValueOfTheNextRefreshAndPaintsNothing)
{
    RealPanelWorld world(QStringLiteral("fade"));
    screens::Panel& panel = *world.panel;
    panel.setAlphaValue(0.02);
    panel.orderFrontRegardless();
    QCoreApplication::processEvents();
    PaintCount count;
    world.content.installEventFilter(&count);
    const double frame = 1.0 / 60, duration = 0.4;
    const screens::TimingCurve curve{0.32, 0.72, 0, 1};
    const auto expected = [&](double t) { return 0.02 + 0.98 * curve.progress(std::min(t / duration, 1.0)); };

    screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& group) {
        group.duration = duration;
        group.timingFunction = curve;
        panel.animator().setAlphaValue(1);
    });
    EXPECT_NEAR(world.content.windowOpacity(), expected(frame), 0.01) << "the first frame shows at once";
    EXPECT_NEAR(panel.alphaValue(), 0.02, 1e-9) << "the model answers the moment itself";
    double last = world.content.windowOpacity();
    int frames = 0;
    for (double t = frame; t < duration - frame / 2; t += frame) {
        world.env.advance(frame);
        QCoreApplication::processEvents();
        const double shown = world.content.windowOpacity();
        EXPECT_GE(shown, last);
        EXPECT_NEAR(shown, expected(t + frame), 0.01) << t;
        frames += shown > last;
        last = shown;
    }
    EXPECT_DOUBLE_EQ(world.content.windowOpacity(), 1) << "full opacity as the fade ends, not a frame later";
    EXPECT_GT(frames, 12);
    EXPECT_EQ(count.paints, 0);
}

// The panel's entry fade on a real window: shown almost transparent, then 0.4 s to full opacity along
// the entry curve, a frame at each refresh of a 60 Hz display.
struct EntryFade {
    static constexpr double frame = 1.0 / 60, duration = 0.4, startAlpha = 0.02;
    // The opacity on the screen `t` seconds into the fade.
    static double expected(double t)
    {
        return startAlpha + (1 - startAlpha) * curve().progress(std::min(t / duration, 1.0));
    }
    static screens::TimingCurve curve() { return screens::TimingCurve{0.32, 0.72, 0, 1}; }
    // Shows the world's panel almost transparent; its native window.
    static QWindow* show(RealPanelWorld& world)
    {
        world.panel->setAlphaValue(startAlpha);
        world.panel->orderFrontRegardless();
        QCoreApplication::processEvents();
        return world.content.windowHandle();
    }
    static void start(RealPanelWorld& world)
    {
        screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& group) {
            group.duration = duration;
            group.timingFunction = curve();
            world.panel->animator().setAlphaValue(1);
        });
    }
};

// A frame reaches the screen at the refresh after its tick, also when the tick runs late because
// main was busy: it shows the curve's value of that refresh, on the display link's grid, not one as
// far ahead as the tick ran late; and the frames after it are back on the grid.
TEST(QtWindowingTest, ALateFadeFrameShowsTheValueOfTheRefreshItReaches)
{
    const double frame = EntryFade::frame;
    struct Case {
        double late;       // how long after its due time the second tick runs, in frames
        int shownRefresh;  // the refresh its frame reaches, counted from the fade's start
    };
    for (const Case c : {Case{0, 3}, Case{0.5, 3}, Case{0.9, 3}, Case{1.5, 4}}) {
        SCOPED_TRACE(c.late);
        RealPanelWorld world(QStringLiteral("fade"));
        QWindow* native = EntryFade::show(world);
        ASSERT_NE(native, nullptr);
        EntryFade::start(world);
        world.env.advance(2 * frame - frame / 10);
        world.env.time.advanceClock(frame / 10 + c.late * frame);
        world.env.settle();
        EXPECT_NEAR(native->opacity(), EntryFade::expected(c.shownRefresh * frame), 1e-3);
        // The next tick is due at the first refresh after the late one ran.
        world.env.advance((std::floor(c.late) + 1 - c.late) * frame + frame / 100);
        EXPECT_NEAR(native->opacity(), EntryFade::expected((c.shownRefresh + 1) * frame), 1e-3)
            << "the next tick is back on the grid";
    }
}

// A compositor redraws a window's whole area for every opacity it is sent, at 8 bits of alpha: the
// native window gets only opacities a display can tell apart, each one step of those or more past
// the one before, so the slow tail of the eased curve takes fewer frames than its refreshes; and the
// fade still reaches full opacity exactly, as it ends.
TEST(QtWindowingTest, AFadeSendsTheWindowOnlyOpacitiesADisplayCanTellApartAndEndsAtFullOpacity)
{
    RealPanelWorld world(QStringLiteral("fade"));
    QWindow* native = EntryFade::show(world);
    ASSERT_NE(native, nullptr);
    std::vector<double> sent;
    QObject::connect(native, &QWindow::opacityChanged, [&](qreal opacity) { sent.push_back(opacity); });
    EntryFade::start(world);
    const double frame = EntryFade::frame, duration = EntryFade::duration;
    int refreshes = 0;
    for (; (refreshes + 1) * frame < duration - frame / 2; ++refreshes) {
        world.env.advance(frame);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_DOUBLE_EQ(sent.back(), 1) << "full opacity as the fade ends";
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i] - sent[i - 1], 1.0 / 255 - 1e-9) << i;
    EXPECT_LT(int(sent.size()), refreshes + 1) << "the tail's sub-step frames are not sent";
    EXPECT_GT(int(sent.size()), refreshes / 2) << "the fade still goes frame by frame";
}

} // namespace
} // namespace velmor::test

#include "platform/events/Events.h"
#include "platform/screens/KeyboardHolder.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <map>

namespace velmor::test {
namespace {

// What one of our windows is handed after our local monitors.
class KeptEvents final : public screens::EventReceiver {
public:
    explicit KeptEvents(bool pointer = false) : pointer(pointer) {}
    void sendEvent(const events::AppEvent& event) override { kept.push_back(event); }
    bool takesPointer() const override { return pointer; }
    std::vector<events::AppEvent> kept;

private:
    bool pointer;
};

class HideCounter final : public QObject {
public:
    explicit HideCounter(int* hides) : hides(hides) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) ++*hides;
        return false;
    }

private:
    int* hides;
};

// The real window model installed over a simulated display.
struct InstalledQtWindowing {
    InstalledQtWindowing()
    {
        env.sim.addDisplay({});
        env.settle();
        ensureQtApplication();
        previous = screens::installWindowing(&windowing);
    }
    ~InstalledQtWindowing() { screens::installWindowing(previous); }

    SimEnvironment env;
    screens::QtWindowing windowing;
    screens::WindowingService* previous = nullptr;
};

// Stands in for the X11 desktop's keyboard grab.
class RecordingHolder final : public screens::KeyboardHolder {
public:
    bool holdKeyboard(std::function<void(const events::AppEvent&)> sink) override
    {
        ++holds;
        toKeyWindow = std::move(sink);
        if (onHold) onHold();
        return true;
    }
    void releaseKeyboard() override
    {
        ++releases;
        toKeyWindow = nullptr;
    }
    void ensureFocus(uint64_t nativeWindow) override { focusChecks.push_back(nativeWindow); }
    int holds = 0;
    int releases = 0;
    std::vector<uint64_t> focusChecks;
    std::function<void(const events::AppEvent&)> toKeyWindow;
    std::function<void()> onHold; // run as the keyboard is asked for
};

// The real window model with a keyboard holder, as on the X11 desktop.
struct HeldQtWindowing {
    HeldQtWindowing() { world.windowing.setKeyboardHolder(&holder); }
    RecordingHolder holder; // outlives the windowing
    InstalledQtWindowing world;
};

// Orders in a panel as the switcher's: key without activating us, above ordinary windows.
void orderInKeyPanel(screens::Panel& panel, QWidget& content)
{
    panel.setStyleMask(screens::kStyleNonactivatingPanel);
    panel.setCanBecomeKey(true);
    panel.setLevel(101);
    panel.setContentView(&content);
    panel.setFrame({100, 100, 200, 100});
    panel.makeKeyAndOrderFront();
}

// A window of ours that activates (the main window), shown key.
void orderInMainWindow(screens::Panel& window, QWidget& content)
{
    window.setContentView(&content);
    window.setFrame({100, 100, 200, 100});
    window.makeKeyAndOrderFront();
}

// A clear panel on the switcher's level.
screens::WindowState clearPanelState(uint64_t styleMask)
{
    screens::WindowState state;
    state.styleMask = styleMask;
    state.isOpaque = false;
    state.level = 101;
    state.frame = {100, 100, 200, 100};
    return state;
}

// With a keyboard holder, a key non-activating panel is unmanaged (the window manager never sees
// it, so never activates us) and the holder takes the keyboard for as long as the panel is key.
TEST(QtWindowingTest, AKeyNonactivatingPanelIsUnmanagedAndHoldsTheKeyboardWhileKey)
{
    RecordingHolder holder; // outlives the windowing
    InstalledQtWindowing world;
    world.windowing.setKeyboardHolder(&holder);
    {
        QWidget content;
        KeptEvents receiver;
        screens::Panel panel(QStringLiteral("switcher"));
        panel.setStyleMask(screens::kStyleNonactivatingPanel);
        panel.setCanBecomeKey(true);
        panel.setLevel(101);
        panel.setContentView(&content);
        panel.setEventReceiver(&receiver);
        panel.setFrame({100, 100, 200, 100});
        panel.makeKeyAndOrderFront();
        EXPECT_EQ(holder.holds, 1);
        EXPECT_TRUE(content.windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
        ASSERT_TRUE(holder.toKeyWindow);
        events::AppEvent escape;
        escape.type = events::kEventKeyDown;
        escape.keyCode = events::key::kEscape;
        holder.toKeyWindow(escape);
        ASSERT_EQ(receiver.kept.size(), 1u);
        EXPECT_EQ(receiver.kept[0].keyCode, events::key::kEscape);
        panel.orderOut();
        EXPECT_EQ(holder.releases, 1);
        EXPECT_EQ(holder.holds, 1);
    }
}


// The keyboard is asked for before a key panel's window is shown: on a display, a key pressed as
// soon as the panel is seen would otherwise go to the app that has the focus.
TEST(QtWindowingTest, AKeyPanelOrderedInAsKeyHoldsTheKeyboardBeforeItsWindowIsShown)
{
    RecordingHolder holder; // outlives the windowing
    InstalledQtWindowing world;
    world.windowing.setKeyboardHolder(&holder);
    QWidget content;
    std::optional<bool> shownAtHold;
    holder.onHold = [&] { shownAtHold = content.isVisible(); };
    screens::Panel panel(QStringLiteral("switcher"));
    orderInKeyPanel(panel, content);
    EXPECT_EQ(shownAtHold, std::optional<bool>(false));
    EXPECT_TRUE(content.isVisible());
    panel.orderOut();
    EXPECT_EQ(holder.releases, 1);
}

// A shown panel that stops taking the mouse (as the switcher's panel does when it starts to fade
// out) stays shown: hiding and showing it again would flash it on a real display.
TEST(QtWindowingTest, AShownPanelLettingInputThroughIsNeverHiddenOnTheWay)
{
    RealPanelWorld world(QStringLiteral("through"));
    QWidget& content = world.content;
    world.panel->orderFrontRegardless();
    ASSERT_TRUE(content.isVisible());
    int hides = 0;
    HideCounter counter(&hides);
    content.installEventFilter(&counter);
    world.panel->setIgnoresMouseEvents(true);
    EXPECT_EQ(hides, 0);
    EXPECT_TRUE(content.isVisible());
    EXPECT_TRUE(content.windowFlags().testFlag(Qt::WindowTransparentForInput));
    ASSERT_TRUE(content.windowHandle());
    EXPECT_TRUE(content.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    world.panel->setIgnoresMouseEvents(false);
    EXPECT_EQ(hides, 0);
    EXPECT_FALSE(content.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    content.removeEventFilter(&counter);
}

// The switcher's panel and dots keep their content widgets between sessions and have them made ahead
// of the first: made ready once, then shown by one panel after another (each created in the default
// state and set up after, shown, let input through as a fade-out does, taken away), the content
// keeps one native window. A new one each time costs the window server and the first paint far
// more than showing the one there is.
TEST(QtWindowingTest, ContentShownByOnePanelAfterAnotherKeepsTheNativeWindowMadeAhead)
{
    RecordingHolder holder; // outlives the windowing
    InstalledQtWindowing world;
    world.windowing.setKeyboardHolder(&holder);
    EXPECT_TRUE(world.windowing.showsContent());
    QWidget content;
    content.setAttribute(Qt::WA_TranslucentBackground);
    screens::WindowState ahead;
    ahead.styleMask = screens::kStyleNonactivatingPanel;
    ahead.canBecomeKey = true;
    ahead.isOpaque = false;
    ahead.level = 101;
    ahead.frame = {100, 100, 200, 100};
    world.windowing.prepareContent(&content, ahead);
    ASSERT_TRUE(content.windowHandle());
    EXPECT_FALSE(content.isVisible());
    const QWindow* native = content.windowHandle();
    const WId id = content.winId();
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        screens::Panel panel(QStringLiteral("switcherPanel"));
        panel.setContentView(&content);
        panel.setOpaque(false);
        panel.setLevel(101);
        panel.setStyleMask(screens::kStyleNonactivatingPanel);
        panel.setCanBecomeKey(true);
        panel.setFrame({100, 100, 200 + 40.0 * session, 100});
        panel.makeKeyAndOrderFront();
        EXPECT_TRUE(content.isVisible());
        EXPECT_EQ(content.width(), 200 + 40 * session);
        EXPECT_EQ(content.windowHandle(), native);
        EXPECT_EQ(content.winId(), id);
        panel.setIgnoresMouseEvents(true);
        panel.orderOut();
        EXPECT_FALSE(content.isVisible());
        panel.setContentView(nullptr);
    }
    EXPECT_EQ(content.windowHandle(), native);
    EXPECT_EQ(content.winId(), id);
}

// Content made ahead that let clicks through as it left the screen (a panel fading out) takes input
// again as it was made to once it is hidden, so that its next showing changes no flags on the way
// to its map; content made ahead to let them through keeps doing so, and content never made ahead
// keeps what it was last shown with.
TEST(QtWindowingTest, ContentMadeAheadGoesBackToItsInputOnceOffTheScreen)
{
    struct Case {
        const char* name;
        std::optional<bool> madeAheadIgnoringMouse; // none: not made ahead
        bool ignoresMouseWhenHidden;
    };
    const Case cases[] = {
        {"made to take clicks", false, false},
        {"made to let them through", true, true},
        {"not made ahead", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldQtWindowing held;
        screens::QtWindowing& windowing = held.world.windowing;
        QWidget content;
        screens::WindowState state = clearPanelState(screens::kStyleNonactivatingPanel);
        if (c.madeAheadIgnoringMouse) {
            state.ignoresMouseEvents = *c.madeAheadIgnoringMouse;
            windowing.prepareContent(&content, state);
        }
        for (const bool removed : {false, true}) {
            SCOPED_TRACE(removed ? "taken away" : "ordered out");
            auto panel = std::make_unique<screens::Panel>(QStringLiteral("input"), state);
            panel->setContentView(&content);
            panel->setIgnoresMouseEvents(false);
            panel->orderFrontRegardless();
            ASSERT_TRUE(content.isVisible());
            panel->setIgnoresMouseEvents(true); // as a fade-out starts
            if (removed) panel.reset();
            else panel->orderOut();
            EXPECT_FALSE(content.isVisible());
            EXPECT_EQ(content.windowFlags().testFlag(Qt::WindowTransparentForInput), c.ignoresMouseWhenHidden);
            ASSERT_TRUE(content.windowHandle());
            EXPECT_EQ(content.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput), c.ignoresMouseWhenHidden);
            if (panel) panel->setContentView(nullptr);
        }
    }
}

// A window's map goes to the display as soon as the window is shown, ahead of whatever the same turn
// does next (the first paint, the keyboard's hold): only a change from hidden to shown sends at once.
TEST(QtWindowingTest, AShownWindowIsSentToTheDisplayAtOnce)
{
    RealPanelWorld world(QStringLiteral("sent"));
    std::vector<bool> visibleAtFlush;
    world.windowing.setRequestFlush([&] { visibleAtFlush.push_back(world.content.isVisible()); });
    world.panel->orderFrontRegardless();
    EXPECT_EQ(visibleAtFlush, std::vector<bool>{true});
    world.panel->setFrame({120, 100, 240, 120});
    world.panel->setAlphaValue(0.5);
    world.panel->orderFrontRegardless();
    EXPECT_EQ(visibleAtFlush.size(), 1u);
    world.panel->orderOut();
    world.panel->orderFrontRegardless();
    EXPECT_EQ(visibleAtFlush, (std::vector<bool>{true, true}));
    world.windowing.setRequestFlush(nullptr);
}

// An unmanaged window whose native window was made ahead is mapped by its id just before Qt shows it,
// since Qt reads the window's state back from the display before it sends a map of its own; once
// per showing. A window the window manager handles keeps Qt's order (the manager reads that state
// as it maps), and one not made yet is made and mapped by Qt the first time.
TEST(QtWindowingTest, AnUnmanagedWindowMadeAheadIsMappedByItsIdBeforeQtShowsIt)
{
    struct Case {
        const char* name;
        bool nonactivating;
        bool madeAhead;
        size_t mappedAhead; // of the two showings
    };
    const Case cases[] = {
        {"unmanaged, made ahead", true, true, 2},
        {"unmanaged, not made yet", true, false, 1},
        {"managed, made ahead", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldQtWindowing held;
        screens::QtWindowing& windowing = held.world.windowing;
        QWidget content;
        std::vector<std::pair<uint64_t, bool>> mapped; // the id, and whether Qt showed the widget already
        windowing.setUnmanagedMap([&](uint64_t id, bool raised) {
            EXPECT_TRUE(raised) << "each showing here orders the window in front";
            mapped.emplace_back(id, content.isVisible());
        });
        const screens::WindowState state = clearPanelState(c.nonactivating ? screens::kStyleNonactivatingPanel : 0);
        if (c.madeAhead) windowing.prepareContent(&content, state);
        screens::Panel panel(QStringLiteral("mappedAhead"), state);
        panel.setContentView(&content);
        panel.orderFrontRegardless();
        ASSERT_TRUE(content.isVisible());
        panel.setAlphaValue(0.5);
        panel.orderFrontRegardless();
        panel.orderOut();
        panel.orderFrontRegardless();
        const std::vector<std::pair<uint64_t, bool>> ahead(c.mappedAhead, {uint64_t(content.winId()), false});
        EXPECT_EQ(mapped, ahead);
        panel.setContentView(nullptr);
        windowing.setUnmanagedMap(nullptr);
    }
}

// A window mapped ahead of Qt's show is painted whole at once and sent after its map, so the display
// shows its pixels as it maps it; the display's expose then paints nothing again. A window the
// window manager maps waits for the expose as before, and every later showing is painted ahead again.
TEST(QtWindowingTest, AnUnmanagedWindowMappedAheadIsPaintedBeforeTheExposeAndOnlyOnce)
{
    struct Case {
        const char* name;
        bool nonactivating;
        int paintsAtShow; // before the display's expose is read
    };
    for (const Case& c : {Case{"unmanaged", true, 1}, Case{"managed", false, 0}}) {
        SCOPED_TRACE(c.name);
        HeldQtWindowing held;
        screens::QtWindowing& windowing = held.world.windowing;
        QWidget content;
        auto* view = new QWidget(&content); // a view in it: it asks for its own repaint as it is shown
        view->setGeometry(10, 10, 50, 30);
        PaintCount count;
        content.installEventFilter(&count);
        std::vector<int> flushedAfterPaints;
        windowing.setUnmanagedMap([](uint64_t, bool) {});
        windowing.setRequestFlush([&] { flushedAfterPaints.push_back(count.paints); });
        const screens::WindowState state = clearPanelState(c.nonactivating ? screens::kStyleNonactivatingPanel : 0);
        windowing.prepareContent(&content, state);
        screens::Panel panel(QStringLiteral("paintedAhead"), state);
        panel.setContentView(&content);
        for (int showing = 1; showing <= 2; ++showing) {
            SCOPED_TRACE(showing);
            count.paints = 0;
            flushedAfterPaints.clear();
            panel.orderFrontRegardless();
            EXPECT_EQ(count.paints, c.paintsAtShow);
            if (c.nonactivating) {
                ASSERT_FALSE(flushedAfterPaints.empty());
                EXPECT_EQ(flushedAfterPaints.back(), 1) << "the pixels are sent at once";
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(count.paints, 1) << "the expose paints what was not painted ahead, and nothing twice";
            panel.orderOut();
            QCoreApplication::processEvents();
        }
        panel.setContentView(nullptr);
        windowing.setUnmanagedMap(nullptr);
        windowing.setRequestFlush(nullptr);
    }
}

// A window painted ahead and taken down waits for the display's reads of its last pixels, a round
// trip that blocks main, soon after: not in the turn that took it down, while the display still
// redraws what it uncovered, and done before a user could press to show it again. Left for later,
// it landed on such a press and held its key back from the next panel's map.
TEST(QtWindowingTest, APaintedAheadWindowTakenDownWaitsForTheDisplaySoonAfterNotAtTheNextPress)
{
    HeldQtWindowing held;
    screens::QtWindowing& windowing = held.world.windowing;
    dispatch::VirtualTimeEnvironment& time = held.world.env.time;
    QWidget content;
    windowing.setUnmanagedMap([](uint64_t, bool) {});
    const screens::WindowState state = clearPanelState(screens::kStyleNonactivatingPanel);
    windowing.prepareContent(&content, state);
    screens::Panel panel(QStringLiteral("paintedAhead"), state);
    panel.setContentView(&content);
    panel.orderFrontRegardless();
    QCoreApplication::processEvents();
    time.runUntilIdle();
    ASSERT_EQ(time.pendingTaskCount(), 0u);

    panel.orderOut();
    time.runUntilIdle();
    EXPECT_EQ(time.pendingTaskCount(), 1u) << "not in the turn that took it down";
    // A release, then the chord again: no hand does that in under 50 ms.
    time.fastForwardBy(0.05);
    EXPECT_EQ(time.pendingTaskCount(), 0u) << "done before a user could press to show it again";
    panel.setContentView(nullptr);
    windowing.setUnmanagedMap(nullptr);
}

// Work asked for at the next map runs once, right after the map is sent to the display, and after
// the first paint sent with it where the window is mapped ahead of Qt's show, before the display's
// expose; the next showing runs nothing again. Work asked for before the next first paint runs once
// too, after the map is sent and before the window's first paint (the paint ahead, or the expose's),
// ahead of the work at the map: what it changes is in that first paint.
TEST(QtWindowingTest, WorkAskedForAtTheNextMapRunsOnceRightAfterTheMapAndItsPaintAheadAreSent)
{
    for (const bool nonactivating : {true, false}) {
        SCOPED_TRACE(nonactivating ? "unmanaged" : "managed");
        HeldQtWindowing held;
        screens::QtWindowing& windowing = held.world.windowing;
        QWidget content;
        PaintCount count;
        content.installEventFilter(&count);
        content.setProperty("picture", QStringLiteral("stored"));
        struct FirstPaint final : QObject {
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Paint && !seen) seen = watched->property("picture").toString();
                return false;
            }
            std::optional<QString> seen;
        } first;
        content.installEventFilter(&first);
        std::vector<QString> steps;
        windowing.setUnmanagedMap([&](uint64_t, bool) { steps.push_back(QStringLiteral("map")); });
        windowing.setRequestFlush([&] { steps.push_back(QStringLiteral("sent after %1 paints").arg(count.paints)); });
        const screens::WindowState state = clearPanelState(nonactivating ? screens::kStyleNonactivatingPanel : 0);
        windowing.prepareContent(&content, state);
        screens::Panel panel(QStringLiteral("workAtMap"), state);
        panel.setContentView(&content);
        int runs = 0;
        windowing.afterNextMap([&] {
            ++runs;
            steps.push_back(QStringLiteral("work after %1 paints").arg(count.paints));
        });
        int runsBeforePaint = 0;
        std::vector<QString> stepsBeforePaint;
        windowing.beforeNextFirstPaint([&] {
            ++runsBeforePaint;
            stepsBeforePaint = steps;
            stepsBeforePaint.push_back(QStringLiteral("%1 paints, %2 at the map").arg(count.paints).arg(runs));
            content.setProperty("picture", QStringLiteral("current"));
        });
        panel.orderFrontRegardless();
        ASSERT_EQ(runs, 1);
        ASSERT_EQ(runsBeforePaint, 1);
        if (nonactivating) {
            EXPECT_THAT(stepsBeforePaint, ElementsAre(QStringLiteral("map"), QStringLiteral("0 paints, 0 at the map")));
        } else {
            EXPECT_EQ(stepsBeforePaint.back(), QStringLiteral("0 paints, 0 at the map"));
        }
        // Unmanaged: mapped ahead, then painted and sent at once; managed: Qt maps it, the expose paints.
        const int paintsAhead = nonactivating ? 1 : 0;
        const auto work = std::find(steps.begin(), steps.end(), QStringLiteral("work after %1 paints").arg(paintsAhead));
        ASSERT_NE(work, steps.end()) << "after the paint ahead, before the expose's";
        ASSERT_NE(work, steps.begin());
        EXPECT_EQ(*(work - 1), QStringLiteral("sent after %1 paints").arg(paintsAhead)) << "right after they went out";
        if (nonactivating) {
            EXPECT_EQ(steps.front(), QStringLiteral("map"));
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(first.seen) << "painted";
        EXPECT_EQ(*first.seen, QStringLiteral("current"));
        panel.orderOut();
        QCoreApplication::processEvents();
        panel.orderFrontRegardless();
        EXPECT_EQ(runs, 1) << "once";
        EXPECT_EQ(runsBeforePaint, 1) << "once";
        panel.orderOut();
        QCoreApplication::processEvents();
        panel.setContentView(nullptr);
        windowing.setUnmanagedMap(nullptr);
        windowing.setRequestFlush(nullptr);
    }
}

// A window mapped ahead is painted as Qt shows it, before Qt asks the display to show it (which waits
// for the display to have done the map): its pixels are made while the display maps it. Qt's own mark
// of the whole window for painting, made as it shows it, paints nothing again, and what changes later
// is painted as always.
TEST(QtWindowingTest, AWindowMappedAheadIsPaintedBeforeQtAsksTheDisplayToShowItAndLaterChangesStillPaint)
{
    HeldQtWindowing held;
    screens::QtWindowing& windowing = held.world.windowing;
    QWidget content;
    auto* view = new QWidget(&content);
    view->setGeometry(10, 10, 50, 30);
    struct PaintSeen final : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::Paint) return false;
            const auto* widget = static_cast<QWidget*>(watched);
            whileNativeHidden.push_back(widget->windowHandle() && !widget->windowHandle()->isVisible());
            return false;
        }
        std::vector<bool> whileNativeHidden; // one per paint
    } seen;
    content.installEventFilter(&seen);
    windowing.setUnmanagedMap([](uint64_t, bool) {});
    const screens::WindowState state = clearPanelState(screens::kStyleNonactivatingPanel);
    windowing.prepareContent(&content, state);
    screens::Panel panel(QStringLiteral("paintedOnShow"), state);
    panel.setContentView(&content);
    // Shown again once the wait for the display's reads of its last pixels, done while it is off
    // the screen, is over: painted whole the same way.
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        seen.whileNativeHidden.clear();
        panel.orderFrontRegardless();
        ASSERT_TRUE(content.windowHandle() && content.windowHandle()->isVisible());
        EXPECT_EQ(seen.whileNativeHidden, std::vector<bool>{true});
        EXPECT_TRUE(content.updatesEnabled());
        QCoreApplication::processEvents();
        EXPECT_EQ(seen.whileNativeHidden.size(), 1u) << "Qt's mark of the whole window as it showed it paints nothing again";
        view->update();
        QCoreApplication::processEvents();
        EXPECT_EQ(seen.whileNativeHidden.size(), 2u) << "a later change is painted";
        panel.orderOut();
        held.world.env.advance(0.2);
        EXPECT_EQ(seen.whileNativeHidden.size(), 2u) << "off the screen nothing is painted";
    }
    panel.setContentView(nullptr);
    windowing.setUnmanagedMap(nullptr);
}

// The display reads a window's pixels from memory it shares with us, and the paint after one sent
// waits until it has: a window painted ahead without alpha has that wait done once the display has
// caught up with the showing, not at its next paint (a card's late picture). The wait paints
// nothing and keeps the pixels; a window with alpha (whose pixels the wait would clear) and one
// painted on the display's expose ask for nothing, and a window gone from the screen by then is
// left alone.
TEST(QtWindowingTest, AWindowWithoutAlphaPaintedAheadHasTheReadOfItsPixelsAwaitedOnceTheDisplayCaughtUp)
{
    struct Case {
        const char* name;
        bool nonactivating;
        bool opaque;
        bool asks;
    };
    for (const Case& c : {Case{"unmanaged, without alpha", true, true, true}, Case{"unmanaged, with alpha", true, false, false},
                          Case{"managed", false, true, false}}) {
        SCOPED_TRACE(c.name);
        HeldQtWindowing held;
        screens::QtWindowing& windowing = held.world.windowing;
        QWidget content;
        content.setAutoFillBackground(true);
        content.setPalette(QPalette(QColor(200, 40, 40)));
        PaintCount count;
        content.installEventFilter(&count);
        std::vector<QString> steps;
        std::vector<std::function<void()>> caughtUp;
        windowing.setUnmanagedMap([](uint64_t, bool) {});
        windowing.setRequestFlush([&] { steps.push_back(QStringLiteral("sent after %1 paints").arg(count.paints)); });
        windowing.setWhenDisplayCaughtUp([&](std::function<void()> work) {
            steps.push_back(QStringLiteral("asked after %1 paints").arg(count.paints));
            caughtUp.push_back(std::move(work));
        });
        screens::WindowState state = clearPanelState(c.nonactivating ? screens::kStyleNonactivatingPanel : 0);
        state.isOpaque = c.opaque;
        windowing.prepareContent(&content, state);
        screens::Panel panel(QStringLiteral("caughtUp"), state);
        panel.setContentView(&content);
        for (const bool leavesFirst : {false, true}) {
            SCOPED_TRACE(leavesFirst ? "gone from the screen first" : "still shown");
            steps.clear();
            caughtUp.clear();
            count.paints = 0;
            panel.orderFrontRegardless();
            QCoreApplication::processEvents();
            if (!c.asks) {
                EXPECT_TRUE(caughtUp.empty());
                panel.orderOut();
                break;
            }
            ASSERT_EQ(caughtUp.size(), 1u);
            const auto asked = std::find(steps.begin(), steps.end(), QStringLiteral("asked after 1 paints"));
            ASSERT_NE(asked, steps.begin());
            ASSERT_NE(asked, steps.end());
            EXPECT_EQ(*(asked - 1), QStringLiteral("sent after 1 paints")) << "once the paint ahead is on its way";
            const auto stored = [&] {
                QPaintDevice* device = content.backingStore()->paintDevice();
                return device->devType() == QInternal::Image ? *static_cast<QImage*>(device) : QImage();
            };
            const QImage before = stored();
            ASSERT_FALSE(before.isNull());
            if (leavesFirst) panel.orderOut();
            caughtUp.front()();
            QCoreApplication::processEvents();
            EXPECT_EQ(count.paints, 1) << "the wait paints nothing";
            EXPECT_EQ(stored(), before) << "and keeps the pixels";
            if (!leavesFirst) panel.orderOut();
            held.world.env.advance(0.2);
        }
        panel.setContentView(nullptr);
        windowing.setUnmanagedMap(nullptr);
        windowing.setRequestFlush(nullptr);
        windowing.setWhenDisplayCaughtUp(nullptr);
    }
}

// Stands in for the X11 desktop's input-only windows.
class RecordingCatcher final : public screens::ClickCatcher {
public:
    uint32_t catchClicks(const QRect& area, std::function<void(const events::AppEvent&)> sink) override
    {
        shown[next] = {area, std::move(sink)};
        return next++;
    }
    uint32_t catchClicksUnder(const QRect& area, uint64_t nativeWindow, std::function<void(const events::AppEvent&)> sink) override
    {
        under[next] = nativeWindow;
        return catchClicks(area, std::move(sink));
    }
    void stopCatching(uint32_t catcher) override
    {
        shown.erase(catcher);
        under.erase(catcher);
    }
    void keepInFront(uint64_t nativeWindow) override { keptInFront.push_back(nativeWindow); }
    std::map<uint32_t, std::pair<QRect, std::function<void(const events::AppEvent&)>>> shown;
    std::map<uint32_t, uint64_t> under; // the catchers under a window, and that window
    std::vector<uint64_t> keptInFront;
    uint32_t next = 1;
};

// A window like the switcher's overlays: it draws nothing and only takes clicks.
screens::WindowState clicksOnlyWindow()
{
    screens::WindowState s;
    s.styleMask = screens::kStyleNonactivatingPanel;
    s.isOpaque = false;
    s.drawsNothing = true;
    return s;
}

// A window that draws nothing is the catcher's input-only window on a real display, never its widget
// (a see-through widget shows black without a compositor, and clearing a screenful of it costs
// every time it opens): it follows the window's frame and visibility, and the clicks it catches pass
// our local monitors on their way to the window.
TEST(QtWindowingTest, AWindowThatDrawsNothingIsTheCatchersInputOnlyWindowAndItsClicksReachTheWindow)
{
    RecordingCatcher catcher; // outlives the windowing
    InstalledQtWindowing world;
    world.windowing.setClickCatcher(&catcher);
    {
        QWidget content;
        KeptEvents receiver;
        screens::Panel overlay(QStringLiteral("overlay"), clicksOnlyWindow());
        overlay.setContentView(&content);
        overlay.setEventReceiver(&receiver);
        overlay.setFrame({100, 100, 200, 100});
        EXPECT_TRUE(catcher.shown.empty()) << "nothing before it is ordered in";
        overlay.orderFrontRegardless();
        ASSERT_EQ(catcher.shown.size(), 1u);
        const QRect area = catcher.shown.begin()->second.first;
        EXPECT_EQ(area.size(), QSize(200, 100));
        EXPECT_FALSE(content.isVisible()) << "the widget is never shown";

        std::vector<events::EventType> monitored;
        auto monitor = events::addLocalMonitor(events::eventMask(events::kEventLeftMouseDown),
                                               [&](const events::AppEvent& e) -> std::optional<events::AppEvent> {
                                                   monitored.push_back(e.type);
                                                   return e;
                                               });
        ASSERT_TRUE(monitor);
        events::AppEvent click;
        click.type = events::kEventLeftMouseDown;
        click.locationInWindow = {20, 30};
        catcher.shown.begin()->second.second(click);
        EXPECT_EQ(monitored, std::vector<events::EventType>{events::kEventLeftMouseDown});
        ASSERT_EQ(receiver.kept.size(), 1u);
        EXPECT_EQ(receiver.kept[0].type, events::kEventLeftMouseDown);
        EXPECT_EQ(receiver.kept[0].windowNumber, overlay.windowNumber());
        EXPECT_EQ(receiver.kept[0].locationInWindow, (platform::ScreenPoint{20, 30}));

        overlay.setFrame({100, 100, 300, 150});
        ASSERT_EQ(catcher.shown.size(), 1u) << "a moved window's catcher is replaced, not added to";
        EXPECT_EQ(catcher.shown.begin()->second.first.size(), QSize(300, 150));
        overlay.orderOut();
        EXPECT_TRUE(catcher.shown.empty());
        EXPECT_FALSE(content.isVisible());
        overlay.orderFrontRegardless();
        EXPECT_EQ(catcher.shown.size(), 1u);
    }
    EXPECT_TRUE(catcher.shown.empty()) << "a removed window leaves no catcher behind";
}

// A window like the main window: clear, taking key and main status.
screens::WindowState clearKeyWindow()
{
    screens::WindowState s;
    s.isOpaque = false;
    s.canBecomeKey = true;
    s.canBecomeMain = true;
    return s;
}

// A key panel ordered in after its overlay goes out on another connection than the overlay's
// catcher, which the display may read first: the catchers are asked to keep it in front of them.
// Windows the window manager stacks (ours that activate) are left to it.
TEST(QtWindowingTest, AnUnmanagedWindowOrderedInAfterACatcherIsKeptInFrontOfIt)
{
    RecordingCatcher catcher; // outlives the windowing
    HeldQtWindowing held;
    held.world.windowing.setClickCatcher(&catcher);
    {
        QWidget overlayContent;
        screens::Panel overlay(QStringLiteral("overlay"), clicksOnlyWindow());
        overlay.setContentView(&overlayContent);
        overlay.setFrame({0, 0, 800, 600});
        overlay.orderFrontRegardless();
        ASSERT_EQ(catcher.shown.size(), 1u);
        EXPECT_TRUE(catcher.keptInFront.empty()) << "the catcher itself";

        QWidget panelContent;
        screens::Panel panel(QStringLiteral("switcher"));
        orderInKeyPanel(panel, panelContent);
        EXPECT_EQ(catcher.keptInFront, std::vector<uint64_t>{uint64_t(panelContent.winId())});

        QWidget mainContent;
        screens::Panel main(QStringLiteral("main"), clearKeyWindow());
        orderInMainWindow(main, mainContent);
        EXPECT_EQ(catcher.keptInFront.size(), 1u) << "a managed window is not restacked behind the window manager";
    }
}

// A window that takes the focus is checked for it each time it becomes key, once: the window
// manager may refuse an application's activation. Panels shown without activating never are.
TEST(QtWindowingTest, AnActivatedWindowHasItsFocusCheckedOnceEachTimeItBecomesKey)
{
    RecordingHolder holder; // outlives the windowing
    InstalledQtWindowing world;
    world.windowing.setKeyboardHolder(&holder);
    {
        QWidget content;
        screens::Panel window(QStringLiteral("main"), clearKeyWindow());
        orderInMainWindow(window, content);
        ASSERT_EQ(holder.focusChecks.size(), 1u);
        EXPECT_EQ(holder.focusChecks[0], uint64_t(content.winId()));
        window.setFrame({100, 100, 300, 100});
        EXPECT_EQ(holder.focusChecks.size(), 1u) << "a key window that only moves is not asked for again";
        window.orderOut();
        window.makeKeyAndOrderFront();
        EXPECT_EQ(holder.focusChecks.size(), 2u);

        QWidget panelContent;
        screens::Panel panel(QStringLiteral("switcher"));
        orderInKeyPanel(panel, panelContent);
        EXPECT_EQ(holder.focusChecks.size(), 2u) << "a panel shown without activating us takes keys through the holder";
    }
}

// Stands in for the X11 screen: whether a compositor runs.
class FakeBackdrop final : public screens::DesktopBackdrop {
public:
    bool compositing() const override { return runs; }
    void setCompositingChanged(std::function<void()> changed) override { notify = std::move(changed); }
    void set(bool running)
    {
        runs = running;
        if (notify) notify();
    }

    bool runs = false;
    std::function<void()> notify;
};

// The Qt windowing over the fake X11 screen.
struct QtWindowingOverABackdrop {
    explicit QtWindowingOverABackdrop(bool compositing = false)
    {
        backdrop.runs = compositing;
        world.windowing.setBackdrop(&backdrop);
    }
    ~QtWindowingOverABackdrop() { world.windowing.setBackdrop(nullptr); }

    FakeBackdrop backdrop; // outlives the windowing
    InstalledQtWindowing world;
};

// A clear window's content that draws a red square at `square` and nothing else.
class SquareContent final : public QWidget {
public:
    static constexpr QRgb kSquare = 0xFFFF0000;
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(square, colour); }
    QRect square{10, 10, 20, 20};
    QColor colour = QColor::fromRgb(kSquare);
};

TEST(QtWindowingTest, WhichWindowsShowTheDesktopBehindThem)
{
    struct Case {
        const char* what;
        bool isOpaque, drawsNothing, nonactivating;
        bool shows;
    };
    const Case cases[] = {
        {"the main window: clear, beyond its content", false, false, false, true},
        {"an opaque window", true, false, false, false},
        {"a clear panel (only around what it draws is clear)", false, false, true, false},
        {"a window that draws nothing (the click catchers')", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screens::WindowState state;
        state.isOpaque = c.isOpaque;
        state.drawsNothing = c.drawsNothing;
        if (c.nonactivating) state.styleMask = screens::kStyleNonactivatingPanel;
        EXPECT_EQ(screens::QtWindowing::showsDesktopBehind(state), c.shows);
    }
}

// What shows around a window's content: none where a widget of that state paints nothing there.
QRgb aroundTheContent(QWidget& content)
{
    return content.grab().toImage().convertToFormat(QImage::Format_ARGB32).pixel(100, 50);
}

// Shows the content `make` makes in a window of `state` on a desktop where a compositor runs or not,
// and hands it to `check` while it is shown.
void checkShownOnADesktop(const screens::WindowState& state, bool compositing,
                          const std::function<std::unique_ptr<QWidget>()>& make, const std::function<void(QWidget&)>& check)
{
    QtWindowingOverABackdrop desktop(compositing);
    const std::unique_ptr<QWidget> content = make();
    screens::Panel window(QStringLiteral("window"), state);
    window.setContentView(content.get());
    window.setFrame({100, 100, 200, 100});
    window.orderFrontRegardless();
    check(*content);
}

// A display shows a window's opacity only through a compositor. Where none runs, a fade sends its
// window no frame nobody would see: the window takes the fade's end as it begins, a window at alpha 0
// stays off the screen (a fade-out takes it down as it begins), no display link ticks for it, and the
// model still answers each moment's value; a frame animation still goes frame by frame. Under a
// compositor the fade goes frame by frame.
TEST(QtWindowingTest, WithoutACompositorAFadeShowsItsEndAsItBeginsAndAFadeOutTakesTheWindowDown)
{
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "a compositor runs" : "nothing composites");
        FakeBackdrop backdrop; // outlives the windowing
        backdrop.runs = compositing;
        InstalledQtWindowing world;
        world.windowing.setBackdrop(&backdrop);
        {
            QWidget content;
            screens::WindowState clearPanel;
            clearPanel.styleMask = screens::kStyleNonactivatingPanel;
            clearPanel.isOpaque = false;
            screens::Panel panel(QStringLiteral("fade"), clearPanel);
            panel.setContentView(&content);
            panel.setFrame({100, 100, 200, 100});
            panel.setAlphaValue(0.02);
            panel.orderFrontRegardless();
            QWindow* native = content.windowHandle();
            ASSERT_NE(native, nullptr);
            std::vector<double> sent;
            QObject::connect(native, &QWindow::opacityChanged, [&](qreal opacity) { sent.push_back(opacity); });
            const int links = dispatch::liveCounts().displayLinks;
            const auto fadeTo = [&](double alpha) {
                screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& group) {
                    group.duration = 0.4;
                    panel.animator().setAlphaValue(alpha);
                });
            };

            fadeTo(1);
            EXPECT_EQ(dispatch::liveCounts().displayLinks, links + (compositing ? 1 : 0));
            world.env.advance(0.2);
            EXPECT_NEAR(panel.alphaValue(), 0.51, 1e-9) << "the model answers the moment";
            if (compositing) {
                EXPECT_NEAR(native->opacity(), 0.51, 0.05);
                EXPECT_GT(sent.size(), 5u);
            } else {
                EXPECT_EQ(sent, std::vector<double>{1}) << "the end, once, as the fade begins";
            }
            world.env.advance(0.25);
            EXPECT_DOUBLE_EQ(native->opacity(), 1);
            EXPECT_EQ(dispatch::liveCounts().displayLinks, links);

            fadeTo(0);
            EXPECT_EQ(content.isVisible(), compositing) << "a fade-out nobody would see takes the window down";
            EXPECT_TRUE(panel.isVisible()) << "the model's window stays ordered in until the fade's end";
            world.env.advance(0.45);
            EXPECT_EQ(content.isVisible(), compositing);
            panel.setAlphaValue(0); // as a fade-out's end is made sure of, before the window goes
            EXPECT_EQ(content.isVisible(), compositing) << "a window at alpha 0 stays off the screen";
            panel.orderOut();
            EXPECT_FALSE(content.isVisible());

            screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& group) {
                group.duration = 0.4;
                panel.animator().setFrame({100, 100, 300, 100}, true);
            });
            EXPECT_EQ(dispatch::liveCounts().displayLinks, links + 1) << "a frame animation still steps";
            world.env.advance(0.45);
            EXPECT_EQ(dispatch::liveCounts().displayLinks, links);
        }
        world.windowing.setBackdrop(nullptr);
    }
}

// Where nothing composites the display shows a window with alpha as its colours over black: a clear
// window then has a native window without alpha, painted over black, which looks the same, and is
// cut to what it draws so that the desktop shows around it; under a compositor it keeps alpha and is
// shown whole.
TEST(QtWindowingTest, WhichClearWindowsHaveANativeWindowWithoutAlpha)
{
    screens::WindowState opaque;
    opaque.frame = {100, 100, 200, 100};
    struct Case {
        const char* what;
        screens::WindowState state;
        bool compositing;
        bool alpha;
        std::optional<QRgb> around;
    };
    const Case cases[] = {
        {"a clear panel where nothing composites", clearPanelState(screens::kStyleNonactivatingPanel), false, false, 0xFF000000},
        {"a clear panel under a compositor", clearPanelState(screens::kStyleNonactivatingPanel), true, true, 0x00000000},
        {"an opaque window", opaque, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        checkShownOnADesktop(c.state, c.compositing, [] { return std::make_unique<SquareContent>(); }, [&](QWidget& content) {
            ASSERT_TRUE(content.windowHandle());
            EXPECT_EQ(content.windowHandle()->requestedFormat().hasAlpha(), c.alpha);
            if (c.around) {
                EXPECT_EQ(aroundTheContent(content), *c.around);
            }
        });
    }
}

// A material view over the whole of a clear window without alpha paints black and its fill in one,
// opaque: it must show what its fill over the black base shows, and only where black is the base
// and the view covers the window (not beside a part of the window it leaves, not under a
// compositor).
TEST(QtWindowingTest, AMaterialOverAWholeClearWindowShowsAsItsFillOverBlack)
{
    screens::WindowState panelState = clearPanelState(screens::kStyleNonactivatingPanel);
    struct Case {
        const char* what;
        screens::WindowState state;
        bool compositing;
        QRect material;               // in the window
        std::optional<QRgb> beneath;  // what the material is blended over; none: nothing (alpha)
        std::optional<QRgb> beside;   // at (2, 50), left of a material that leaves it
    };
    const Case cases[] = {
        {"over the whole panel", panelState, false, {0, 0, 200, 100}, 0xFF000000, std::nullopt},
        {"beside part of the panel", panelState, false, {20, 0, 180, 100}, 0xFF000000, 0xFF000000},
        {"under a compositor", panelState, true, {0, 0, 200, 100}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screens::VisualEffectView* material = nullptr;
        const auto make = [&] {
            auto content = std::make_unique<QWidget>();
            material = new screens::VisualEffectView(content.get());
            material->setGeometry(c.material);
            auto* square = new SquareContent;
            square->setParent(content.get());
            square->setGeometry(0, 0, 200, 100);
            return content;
        };
        checkShownOnADesktop(c.state, c.compositing, make, [&](QWidget& content) {
            const QImage shown = content.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QColor fill = screens::VisualEffectView::fillColor(material->material, material->drawingAppearance());
            if (c.beneath) {
                QImage expected(1, 1, QImage::Format_RGB32);
                expected.fill(QColor::fromRgb(*c.beneath));
                QPainter(&expected).fillRect(expected.rect(), fill);
                EXPECT_EQ(shown.pixel(100, 50), expected.pixel(0, 0));
            } else {
                EXPECT_EQ(qAlpha(shown.pixel(100, 50)), fill.alpha());
            }
            EXPECT_EQ(shown.pixel(15, 15), SquareContent::kSquare) << "the content over the material";
            if (c.beside) {
                EXPECT_EQ(shown.pixel(2, 50), *c.beside);
            }
        });
    }
}

// A content that answers its outline: a 50 × 40 rectangle at its corner.
std::unique_ptr<QWidget> outlinedContent()
{
    auto content = std::make_unique<SquareContent>();
    screens::setDrawnOutline(*content, [] { return QRegion(0, 0, 50, 40); });
    return content;
}

// Where nothing composites, each clear window of ours is cut to what its content draws (the outline
// it answers, else the pixels it paints off the screen), and so is a window drawing rounded corners
// of its own, which answers its outline; a window that draws nothing is cut away whole. Under a
// compositor nothing is cut.
TEST(QtWindowingTest, WhereNothingCompositesAWindowIsCutToWhatItDraws)
{
    screens::WindowState opaque;
    opaque.styleMask = screens::kStyleNonactivatingPanel;
    struct Case {
        const char* what;
        screens::WindowState state;
        bool compositing;
        std::function<std::unique_ptr<QWidget>()> make;
        QRegion cut; // empty: none
    };
    const Case cases[] = {
        {"a clear panel, painted off the screen", clearPanelState(screens::kStyleNonactivatingPanel), false,
         [] { return std::make_unique<SquareContent>(); }, QRegion(10, 10, 20, 20)},
        {"a clear panel that answers its outline", clearPanelState(screens::kStyleNonactivatingPanel), false, outlinedContent,
         QRegion(0, 0, 50, 40)},
        {"an opaque panel that answers its outline", opaque, false, outlinedContent, QRegion(0, 0, 50, 40)},
        {"an opaque panel", opaque, false, [] { return std::make_unique<SquareContent>(); }, QRegion()},
        {"a clear panel under a compositor", clearPanelState(screens::kStyleNonactivatingPanel), true, outlinedContent, QRegion()},
        {"a clear panel drawing nothing", clearPanelState(screens::kStyleNonactivatingPanel), false,
         [] { return std::make_unique<QWidget>(); }, QRegion(-1, -1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        checkShownOnADesktop(c.state, c.compositing, c.make, [&](QWidget& content) {
            ASSERT_TRUE(content.windowHandle());
            EXPECT_EQ(content.windowHandle()->mask(), c.cut);
        });
    }
}

// The cut follows what the window draws: taken again before each of its paints, so a change of the
// content's outline reaches the display before the pixels that show it; once a compositor runs, the
// window's next showing is whole.
TEST(QtWindowingTest, TheCutFollowsWhatTheWindowDrawsUntilACompositorRuns)
{
    QtWindowingOverABackdrop desktop;
    SquareContent content;
    screens::Panel window(QStringLiteral("window"), clearPanelState(screens::kStyleNonactivatingPanel));
    window.setContentView(&content);
    window.orderFrontRegardless();
    ASSERT_TRUE(content.windowHandle());
    EXPECT_EQ(content.windowHandle()->mask(), QRegion(10, 10, 20, 20));
    content.square = QRect(40, 30, 10, 10);
    content.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(content.windowHandle()->mask(), QRegion(40, 30, 10, 10));

    desktop.backdrop.set(true);
    EXPECT_EQ(content.windowHandle()->mask(), QRegion(40, 30, 10, 10)) << "kept as it was shown while it stays shown";
    window.orderOut();
    window.orderFrontRegardless();
    EXPECT_EQ(content.windowHandle()->mask(), QRegion());
    window.orderOut();
}

// Where nothing composites a window's opacity shows as none at all: a window at no opacity would show
// whole. It is not shown until its opacity rises (a fade's first frame above nothing shows it), and
// taken down as it falls to none; under a compositor it is shown, clear.
TEST(QtWindowingTest, AWindowOfNoOpacityIsNotShownWhereNothingComposites)
{
    QtWindowingOverABackdrop desktop;
    {
        SquareContent content;
        screens::Panel window(QStringLiteral("placeholder"), clearPanelState(screens::kStyleNonactivatingPanel));
        window.setContentView(&content);
        window.setAlphaValue(0);
        window.orderFrontRegardless();
        EXPECT_FALSE(content.isVisible());
        EXPECT_TRUE(window.isVisible()) << "ordered in all the same";
        window.setAlphaValue(0.5);
        EXPECT_TRUE(content.isVisible());
        window.setAlphaValue(0);
        EXPECT_FALSE(content.isVisible());

        screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& group) {
            group.duration = 0.2;
            window.animator().setAlphaValue(1);
        });
        desktop.world.env.advance(0.05);
        EXPECT_TRUE(content.isVisible()) << "the fade's frames above no opacity show it";
        desktop.world.env.advance(0.2);
        screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& group) {
            group.duration = 0.2;
            window.animator().setAlphaValue(0);
        });
        EXPECT_FALSE(content.isVisible()) << "a fade out shows its end as it begins: no opacity takes it down";
        desktop.world.env.advance(0.25);
        EXPECT_FALSE(content.isVisible());

        desktop.backdrop.set(true);
        window.orderFrontRegardless();
        EXPECT_TRUE(content.isVisible());
    }
}

// Without a compositor the main window, a clear window over the whole visible frame, is shown in a
// window of what its content draws, the content inside it where its frame puts it, cut to that
// outline: the desktop around it stays live. A catcher over the rest of the frame, under the window,
// takes the clicks that would land on the window's clear parts to its receiver; its keys reach the
// receiver as the window's. A compositor that starts or stops while it is shown is followed at once.
TEST(QtWindowingTest, WithoutACompositorTheMainWindowIsShownAsLargeAsWhatItDrawsWithACatcherBesideIt)
{
    RecordingCatcher catcher; // outlives the windowing
    QtWindowingOverABackdrop desktop;
    desktop.world.windowing.setClickCatcher(&catcher);
    {
        SquareContent content;
        KeptEvents receiver(true);
        screens::Panel window(QStringLiteral("main"), clearKeyWindow());
        window.setContentView(&content);
        window.setEventReceiver(&receiver);
        window.setFrame({100, 100, 200, 100});
        window.makeKeyAndOrderFront();
        QWidget* fitted = content.window();
        ASSERT_NE(fitted, &content);
        EXPECT_TRUE(fitted->isVisible());
        EXPECT_TRUE(content.isVisible());
        EXPECT_EQ(fitted->size(), QSize(20, 20)) << "as large as the square";
        EXPECT_EQ(content.pos(), QPoint(-10, -10)) << "the square where the frame puts it";
        EXPECT_EQ(content.size(), QSize(200, 100));
        ASSERT_TRUE(fitted->windowHandle());
        EXPECT_FALSE(fitted->windowHandle()->requestedFormat().hasAlpha());
        EXPECT_EQ(fitted->windowHandle()->mask(), QRegion(0, 0, 20, 20));
        EXPECT_EQ(desktop.world.windowing.nativeWindowOf(window.windowNumber()), uint64_t(fitted->winId()));
        const QPoint squareOnScreen = fitted->geometry().topLeft();

        ASSERT_EQ(catcher.under.size(), 1u);
        EXPECT_EQ(catcher.under.begin()->second, uint64_t(fitted->winId())) << "right under the window";
        EXPECT_EQ(catcher.shown.begin()->second.first.size(), QSize(200, 100)) << "over the whole frame";
        events::AppEvent click;
        click.type = events::kEventLeftMouseUp;
        click.locationInWindow = {150, 20};
        catcher.shown.begin()->second.second(click);
        ASSERT_EQ(receiver.kept.size(), 1u);
        EXPECT_EQ(receiver.kept[0].type, events::kEventLeftMouseUp);
        EXPECT_EQ(receiver.kept[0].windowNumber, window.windowNumber());
        EXPECT_EQ(receiver.kept[0].locationInWindow, (platform::ScreenPoint{150, 20}));
        // What the display hands the window's native window: a key, and a press read where it lies
        // in the content, y up from the frame's lower edge.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(fitted->windowHandle(), &escape);
        ASSERT_EQ(receiver.kept.size(), 2u);
        EXPECT_EQ(receiver.kept[1].keyCode, events::key::kEscape);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(fitted->mapToGlobal(QPoint(5, 5))), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(fitted->windowHandle(), &press);
        ASSERT_EQ(receiver.kept.size(), 3u);
        EXPECT_EQ(receiver.kept[2].type, events::kEventLeftMouseDown);
        EXPECT_EQ(receiver.kept[2].locationInWindow, (platform::ScreenPoint{15, 85})) << "the square's point in the frame";

        content.square = QRect(0, 0, 50, 20);
        content.update();
        QCoreApplication::processEvents();
        EXPECT_EQ(fitted->geometry(), QRect(squareOnScreen - QPoint(10, 10), QSize(50, 20))) << "follows what it draws";
        EXPECT_EQ(content.pos(), QPoint(0, 0));
        // A translucent fill (a sheet's material) shows over black: nothing of what lies behind.
        content.colour = QColor(40, 40, 200, 160);
        QImage overBlack(1, 1, QImage::Format_RGB32);
        overBlack.fill(Qt::black);
        QPainter(&overBlack).fillRect(overBlack.rect(), content.colour);
        EXPECT_EQ(fitted->grab().toImage().pixel(25, 10), overBlack.pixel(0, 0));

        desktop.backdrop.set(true);
        EXPECT_TRUE(content.isWindow()) << "shown whole under the compositor";
        EXPECT_TRUE(content.isVisible());
        EXPECT_EQ(content.geometry().topLeft(), squareOnScreen - QPoint(10, 10));
        EXPECT_TRUE(content.windowHandle()->requestedFormat().hasAlpha());
        EXPECT_EQ(content.windowHandle()->mask(), QRegion());
        EXPECT_TRUE(catcher.shown.empty());

        desktop.backdrop.set(false);
        EXPECT_NE(content.window(), &content);
        EXPECT_TRUE(content.window()->isVisible());
        EXPECT_EQ(catcher.under.size(), 1u);
        window.orderOut();
        EXPECT_FALSE(content.isVisible());
        EXPECT_TRUE(catcher.shown.empty());
    }
    EXPECT_TRUE(catcher.shown.empty());
    desktop.world.windowing.setClickCatcher(nullptr);
}

// Our unmanaged windows stack by level whatever order they are shown in: one shown while one of a
// higher level is up goes right under the lowest of those (the split preview under the switcher
// panel and its popup), one of the highest level on top.
TEST(QtWindowingTest, AnUnmanagedWindowShownWhileOneOfAHigherLevelIsUpGoesUnderIt)
{
    HeldQtWindowing held;
    std::vector<std::pair<uint64_t, uint64_t>> stacked;
    held.world.windowing.setStackUnder([&](uint64_t window, uint64_t sibling) { stacked.emplace_back(window, sibling); });
    const auto show = [](screens::Panel& panel, QWidget& content, int level) {
        panel.setStyleMask(screens::kStyleNonactivatingPanel);
        panel.setLevel(level);
        panel.setContentView(&content);
        panel.setFrame({100, 100, 200, 100});
        panel.orderFrontRegardless();
    };
    {
        QWidget panelContent, popupContent, previewContent;
        screens::Panel panel(QStringLiteral("switcherPanel")), popup(QStringLiteral("popup")), preview(QStringLiteral("preview"));
        show(panel, panelContent, 101);
        show(popup, popupContent, 103);
        EXPECT_TRUE(stacked.empty()) << "each on top of the lower ones";
        show(preview, previewContent, 100);
        const std::pair<uint64_t, uint64_t> underThePanel{uint64_t(previewContent.winId()), uint64_t(panelContent.winId())};
        EXPECT_EQ(stacked, (std::vector<std::pair<uint64_t, uint64_t>>{underThePanel}));
        preview.orderFrontRegardless();
        EXPECT_EQ(stacked.back(), underThePanel) << "ordered front again, it stays under them";
        stacked.clear();
        panel.orderOut();
        preview.orderFrontRegardless();
        EXPECT_EQ(stacked, (std::vector<std::pair<uint64_t, uint64_t>>{{uint64_t(previewContent.winId()), uint64_t(popupContent.winId())}}));
    }
    held.world.windowing.setStackUnder(nullptr);
}

// A compositor that starts or stops is followed by a clear panel's native window once it is off the
// screen, never while it is shown (that would take it down mid-session); a hidden one, and content
// made ahead for a panel, are made anew at once, so that the next showing finds them ready.
TEST(QtWindowingTest, AClearPanelTakesTheVisualOfACompositorThatStartsOrStopsOnceOffTheScreen)
{
    for (const bool takenAway : {false, true}) {
        SCOPED_TRACE(takenAway ? "its panel taken away" : "ordered out");
        FakeBackdrop backdrop; // outlives the windowing
        InstalledQtWindowing world;
        world.windowing.setBackdrop(&backdrop);
        SquareContent content;
        const auto alpha = [&] { return content.windowHandle()->requestedFormat().hasAlpha(); };
        std::unique_ptr<screens::Panel> window;
        const auto show = [&] {
            if (!window) {
                window = std::make_unique<screens::Panel>(QStringLiteral("switcherPanel"),
                                                          clearPanelState(screens::kStyleNonactivatingPanel));
                window->setContentView(&content);
            }
            window->orderFrontRegardless();
        };
        const auto hide = [&] {
            if (takenAway) window.reset();
            else window->orderOut();
        };
        show();
        ASSERT_TRUE(content.windowHandle());
        EXPECT_FALSE(alpha());
        WId id = content.winId();

        backdrop.set(true);
        EXPECT_TRUE(content.isVisible()) << "never taken down while shown";
        EXPECT_EQ(content.winId(), id);
        EXPECT_FALSE(alpha());
        EXPECT_EQ(aroundTheContent(content), 0xFF000000u) << "still painted as it was shown";
        hide();
        EXPECT_NE(content.winId(), id) << "made anew once off the screen";
        EXPECT_TRUE(alpha());
        id = content.winId();
        show();
        EXPECT_EQ(content.winId(), id);
        EXPECT_TRUE(alpha());
        EXPECT_EQ(qAlpha(aroundTheContent(content)), 0);

        id = content.winId();
        hide();
        EXPECT_EQ(content.winId(), id);
        backdrop.set(false);
        if (!takenAway) {
            EXPECT_NE(content.winId(), id) << "a hidden window of the model is made anew at once";
        }
        show();
        EXPECT_FALSE(alpha());
        EXPECT_EQ(aroundTheContent(content), 0xFF000000u);
        EXPECT_EQ(content.grab().toImage().pixel(15, 15), SquareContent::kSquare);
        window.reset();
        world.windowing.setBackdrop(nullptr);
    }
    {
        SCOPED_TRACE("made ahead");
        FakeBackdrop backdrop; // outlives the windowing
        InstalledQtWindowing world;
        world.windowing.setBackdrop(&backdrop);
        QWidget content;
        world.windowing.prepareContent(&content, clearPanelState(screens::kStyleNonactivatingPanel));
        ASSERT_TRUE(content.windowHandle());
        for (const bool runs : {true, false}) {
            const WId id = content.winId();
            backdrop.set(runs);
            EXPECT_NE(content.winId(), id);
            EXPECT_EQ(content.windowHandle()->requestedFormat().hasAlpha(), runs);
        }
        world.windowing.setBackdrop(nullptr);
    }
}

} // namespace
} // namespace velmor::test
