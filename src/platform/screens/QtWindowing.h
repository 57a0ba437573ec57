#pragma once
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/ClickCatcher.h"
#include "platform/screens/DesktopBackdrop.h"
#include "platform/screens/KeyboardHolder.h"
#include "platform/screens/WindowingService.h"

#include <QPointer>
#include <QRegion>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QEvent;
class QMenu;
class QObject;
class QSystemTrayIcon;
class QWidget;
class QWindow;

namespace velmor::screens {

// The window model of an interactive run: our windows are real top-level Qt widgets placed from
// their screen frames (through server coordinates onto Qt's virtual desktop), the status item is a
// QSystemTrayIcon with its menu, alerts are message boxes and menus are Qt menus. Without a system
// tray (as under the offscreen platform) a status item lives only in the model, without a button
// frame, and that is reported once.
//
// Key events Qt delivers to our windows go through our local monitors (events::passLocalMonitors),
// then to the window's event receiver, and reach no widget through Qt; so do the pointer's events on
// a window whose receiver takes the pointer (QtWindowing.cpp's input feed tells the whole road). With
// a keyboard holder
// (the X11 desktop) a key non-activating panel is shown unmanaged (override-redirect: never in the
// window manager's lists, never activating us) and the holder takes the keyboard while it is key.
// With a click catcher, a window that draws nothing is the catcher's input-only window instead of
// its widget, and the clicks it catches go to the window's event receiver. With a desktop backdrop
// and no compositing manager, nothing shows through a window: there a clear window has a native
// window without alpha, cut to the outline of what its content draws (screens::drawnOutline), and
// one at no opacity is not shown; a clear window that covers more than its content (the main
// window) is shown in a window of the outline's size instead, over the part of the content it
// draws, with the click catcher's input-only window under it over the rest of its frame, whose
// clicks reach the window's event receiver as clicks beside its content. A compositor that starts
// or stops is followed by such a window at once, by the others once they are off the screen. Where
// nothing composites, a fade of a window's opacity shows its end as it begins (a fade-out takes the
// window down then). Our unmanaged windows stack by level whatever order they are shown in (with the
// display's restack).
// Main thread.
class QtWindowing final : public WindowingService {
public:
    QtWindowing();
    ~QtWindowing() override;

    uint32_t addWindow(const WindowState& state) override;
    void setWindowContent(uint32_t windowNumber, QWidget* content) override;
    void setEventReceiver(uint32_t windowNumber, EventReceiver* receiver) override;
    void updateWindow(const WindowState& state) override;
    void removeWindow(uint32_t windowNumber) override;
    std::vector<WindowState> windows() override;
    uint64_t nextOrderStamp() override { return ++orderCounter; }
    bool showsContent() const override { return true; }
    void prepareContent(QWidget* content, const WindowState& state) override;

    int addStatusItem(std::function<void(int index)> onChoose) override;
    void updateStatusItem(int id, const StatusItemState& state) override;
    void removeStatusItem(int id) override;
    std::optional<platform::ScreenRect> statusItemButtonFrame(int id) override;

    int runModalAlert(const AlertSpec& alert) override;
    std::optional<int> popUpMenu(const std::vector<MenuItem>& items, platform::ScreenPoint location,
                                 Qt::LayoutDirection direction) override;
    bool isTracking() override { return tracking > 0; }

    void setReopenHandler(std::function<void(bool hasVisibleWindows)> handler) override { reopenHandler = std::move(handler); }

    // Not owned; null: key panels are activated as windows.
    void setKeyboardHolder(KeyboardHolder* holder);
    // Not owned; null: a window that draws nothing is its widget like any other.
    void setClickCatcher(ClickCatcher* catcher);
    // Not owned; null: clear windows show whatever the display shows through them.
    void setBackdrop(DesktopBackdrop* backdrop);
    // A template glyph as the tray shows it: light with a dark edge, which reads on the dark panels
    // most desktops have and on light ones alike (a tray does not tell the colour of its panel).
    static QImage trayGlyph(const QImage& glyph);
    // A window painted ahead and taken down waits for the display's reads of its last pixels (a round
    // trip, Qt's at the window's next paint) this long after: long enough for the display to have
    // redrawn what the window uncovered, so that the round trip waits behind nothing, and shorter
    // than a user takes to press the keys that show it again, so that it never holds up that press on
    // its way to the next showing.
    static constexpr dispatch::Seconds kDisplayReadsWaitDelay = 0.03;
    // Sends what Qt asked of the display so far; run as soon as a window is shown, so that its map
    // reaches the display before the rest of the turn's work (the first paint, the keyboard's hold).
    // Null: the requests go out with Qt's next flush.
    void setRequestFlush(std::function<void()> flush) { requestFlush = std::move(flush); }
    // Maps an unmanaged window's native window (by its id), raised first where asked, on Qt's
    // connection and sends that at once; run just before Qt's own show of a window whose native
    // window exists, since Qt reads the window's state back from the display (a round trip) before
    // it sends a map of its own. The window manager never reads an unmanaged window's state, so
    // nothing depends on that order. Null: Qt maps every window itself.
    void setUnmanagedMap(std::function<void(uint64_t nativeWindow, bool raised)> map) { unmanagedMap = std::move(map); }
    // Restacks one native window of ours right under another on Qt's connection and sends that at
    // once: an unmanaged window shown under one of a higher level goes there, not on top. Null: our
    // windows stack in the order they are shown.
    void setStackUnder(std::function<void(uint64_t nativeWindow, uint64_t sibling)> restack) { stackUnder = std::move(restack); }
    // Told just before a window mapped ahead is painted whole and sent, right after its map: what the
    // display exposed of it until then is covered by that paint and needs no paint or send of its
    // own. Null: every exposure is answered with the window's pixels.
    void setPaintsWholeAfterMap(std::function<void(uint64_t nativeWindow)> told) { paintsWholeAfterMap = std::move(told); }
    // Runs work once the display has come past everything sent to it so far, as main is about to
    // wait. Null: what would wait for that is left to Qt.
    void setWhenDisplayCaughtUp(std::function<void(std::function<void()>)> run) { whenDisplayCaughtUp = std::move(run); }
    // Whether a window shows the desktop through clear parts beyond its content (the main window),
    // as opposed to panels whose only clear parts are around what they draw and windows that draw
    // nothing at all.
    static bool showsDesktopBehind(const WindowState& state);
    // The native window that shows a window of the model now (its content's, or the one it is fitted
    // into); 0 while it has none.
    uint64_t nativeWindowOf(uint32_t windowNumber) const;
    // An input event Qt delivered to a native window: true when it was ours (a monitor swallowed it
    // or the window's receiver had it), and no widget may have it.
    bool inputEventFromQt(const QWindow& window, const QEvent& event);

private:
    struct Entry {
        WindowState state;
        QPointer<QWidget> content;
        EventReceiver* receiver = nullptr;
        uint32_t catcher = 0;      // the click catcher's window while it stands in for the widget
        QRect catcherArea;         // where that window lies
        QPointer<QWidget> fitted;  // the window the content is shown in, of its outline's size
        uint32_t besideCatcher = 0; // the catcher under the fitted window, over the rest of the frame
        QRect besideArea;          // where that catcher lies
        bool cut = false;          // cut to its outline while it is shown (decided as it is shown)
        QRegion outline;           // the outline last cut, in the shown window's coordinates
        QPointer<QWindow> outlined; // the native window it was cut on
        bool focusEnsured = false; // asked of the keyboard holder since it last became key

        // The widget shown as the window: the fitted window, else the content.
        QWidget* shown() const { return fitted ? fitted.data() : content.data(); }
    };
    struct TrayItem {
        std::function<void(int)> onChoose;
        StatusItemState state;
        std::unique_ptr<QSystemTrayIcon> tray; // none without a system tray
        std::unique_ptr<QMenu> menu;
    };
    void apply(Entry& entry, bool reordered);
    // The widget's window flags and attributes for a state; whether it is shown unmanaged.
    bool applyFlags(QWidget& w, const WindowState& s);
    // Where nothing composites, the server draws a window with alpha into the screen itself (an
    // extra copy at its map and at each paint) and shows its clear parts black: a clear window gets a
    // native window without alpha, painted over black, which looks the same, and is cut to what it
    // draws.
    bool opaqueWhereNothingComposites(const WindowState& s) const;
    // Whether nothing shows a window of this state on the display now: it is ordered out, or it has
    // no opacity, and no fade, where nothing composites (which would show it whole).
    bool offTheScreen(const WindowState& s) const;
    // Whether a window of this state is shown in a window of its outline's size (see the class).
    bool fitsToOutline(const WindowState& s) const;
    // Puts a hidden content into a fitted window of its own, or takes it out of one, as the state
    // asks now.
    void wrapForOutline(Entry& entry, const WindowState& s);
    void unwrap(Entry& entry);
    // Cuts the shown window to the outline of what its content draws, where it has no alpha; a
    // fitted window is first placed over the outline's bounds and the catcher beside it follows.
    // Before the window's map and before each of its paints.
    void followOutline(uint32_t windowNumber, Entry& entry, const WindowState& s);
    // Restacks an unmanaged window right under our shown window of the lowest level above its own,
    // when there is one; whether it did.
    bool stackUnderHigherLevels(const Entry& entry, const WindowState& s);
    // A hidden widget's translucency for a state, and its native window made anew where that was
    // made with the other visual.
    void takeVisual(QWidget& w, const WindowState& s);
    // A window that draws nothing, through the click catcher: shown, moved or taken away.
    void applyCatcher(uint32_t windowNumber, Entry& entry, const WindowState& shown);
    void stopCatcher(Entry& entry);
    // Whether the display shows our windows' opacity: only where a compositing manager runs. Where
    // none does, a fade would only send values nobody sees (each a property write and a wake-up of
    // the main loop): the window takes its fade's end value as the fade begins, and a window at
    // alpha 0 is not on the screen.
    bool opacityShows() const;
    // Whether a state has an animation the screen shows, which the display link steps.
    bool animatesOnScreen(const WindowState& state) const;
    // The state shown at `at`: its animations' values of then, the opacity the display shows.
    WindowState shownAt(const WindowState& state, double at) const;
    // An event of one of our windows past our local monitors to its receiver; false when a monitor
    // swallowed it.
    bool toReceiver(uint32_t windowNumber, const events::AppEvent& event);
    // A click or move a catcher took for a window: only one with a receiver takes it, through our
    // local monitors.
    void fromCatcher(uint32_t windowNumber, const events::AppEvent& event);
    void stepAnimations();
    // One frame of a running animation: only the frame and the alpha of the moment change, so a
    // step of a fade is one property write and repaints nothing. False when the window is to be
    // shown or taken down instead (apply()).
    bool applyFrame(Entry& entry);
    // The moment a window's state is shown for: while it animates, the display's next refresh (the
    // display link's target), when what is set now reaches the screen.
    double presentationTime(const WindowState& state) const;
    // Holds the keyboard while a visible non-activating panel is key, and lets it go after.
    void updateKeyboardHold();
    void toKeyWindow(const events::AppEvent& event);
    // A native window made ahead that let input through while it left the screen (as a panel does
    // while it fades out) takes input again as it was made to, once it is off the screen: Qt asks
    // the display a question as it changes that, which then costs no later showing of the window a
    // round trip before its map.
    void restorePreparedInput(QWidget& w);
    // Paints a window mapped ahead of Qt's show at once, without waiting for the display's expose.
    void paintAhead(QWidget& w);
    // The dynamic property of a content widget made ahead that keeps the window flags it was made with.
    static constexpr const char* kPreparedFlags = "velmorPreparedFlags";
    // The dynamic property of a content widget painted ahead of the display's expose once.
    static constexpr const char* kPaintedAhead = "velmorPaintedAhead";
    // Hides a window; one painted ahead then waits for the display's reads of its last pixels later,
    // while nothing waits on it, instead of at its next showing's paint.
    void hidePaintedAhead(QWidget& w);
    void followCompositing();
    friend class QtBackdropPainter;
    friend class QtOutlineFollower;
    friend class QtPaintOnShow;

    struct Prepared {
        QPointer<QWidget> content;
        WindowState state; // the state it was made ahead for
    };
    std::map<uint32_t, Entry> model;
    std::vector<Prepared> prepared; // content made ahead, shown by a window of the model or not
    uint32_t nextWindowNumber = 1;
    uint64_t orderCounter = 0;
    std::map<int, TrayItem> trayItems;
    int nextItemId = 1;
    int tracking = 0;
    bool reportedNoTray = false;
    std::function<void(bool)> reopenHandler;
    std::unique_ptr<dispatch::DisplayLink> animationLink; // while a window animates
    double animationRate = 60;                            // its frames per second
    double animationStart = 0;                            // uptime as it started: its grid of refreshes
    KeyboardHolder* keyboardHolder = nullptr;
    ClickCatcher* clickCatcher = nullptr;
    DesktopBackdrop* backdrop = nullptr;
    std::function<void()> requestFlush;
    std::function<void(uint64_t, bool)> unmanagedMap;
    std::function<void(uint64_t)> paintsWholeAfterMap;
    std::function<void(uint64_t, uint64_t)> stackUnder;
    std::function<void(std::function<void()>)> whenDisplayCaughtUp;
    std::unique_ptr<QObject> backdropPainter; // the content widgets' paint filter
    std::unique_ptr<QObject> outlineFollower; // the shown windows' filter of their update requests
    bool renderingOutline = false; // a content painted off the screen for its outline
    bool holdingKeyboard = false;
    std::unique_ptr<QObject> inputFeed; // the application's event filter
};

// Drops the repaints Qt has queued for a window and each view in it (showing a window queues them
// besides the paint that shows it): for a paint of the whole window, which covers every one of them.
void dropQueuedRepaints(QWidget& window);

} // namespace velmor::screens
