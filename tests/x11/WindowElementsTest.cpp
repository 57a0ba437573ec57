// Window elements over openbox: each row reads or writes an element and compares with what the
// window manager reports.

#include "X11Session.h"

#include "platform/ax/Accessibility.h"

#include <QCoreApplication>
#include <QThread>

#include <set>

namespace velmor::x11::testing {

namespace {

using ax::Element;
using platform::Value;

// Asks the application element anew on each call, so the result reflects the windows at that
// moment. A failed read or a value that is not a list gives an empty vector, and entries that are
// not elements are skipped; callers that take at(0) therefore check the window count with
// windowsOf first.
std::vector<Element> axWindows(int64_t pid)
{
    std::vector<Element> out;
    auto r = ax::copyAttribute(ax::createApplication(int32_t(pid)), ax::kAXWindowsAttribute);
    if (const auto* list = r.value.asArray())
        for (const Value& v : *list)
            if (auto e = v.asElement()) out.push_back(*e);
    return out;
}

// The number is what ties an element to a ClientWindow, whose number field holds the same value.
// The status is dropped here, so a test of a stale element has to call ax::getWindow itself.
uint32_t numberOf(const Element& e) { return ax::getWindow(e).wid; }

// Used for the text of a failed wait, where the window may have vanished: an empty optional reads
// as "gone". The right half of a 1920 by 1080 screen reads as "960,0 960x1080".
QString frameText(const std::optional<ClientWindow>& w)
{
    if (!w) return QStringLiteral("gone");
    return QStringLiteral("%1,%2 %3x%4%5")
        .arg(w->frame.x)
        .arg(w->frame.y)
        .arg(w->frame.width)
        .arg(w->frame.height)
        .arg(w->fullScreen ? QStringLiteral(" full screen") : QString());
}

} // namespace

using WindowElementsOverEwmh = X11Session;

// Three windows cover three states: the first minimized, the second on another desktop, the third
// left as it was.
TEST_F(WindowElementsOverEwmh, AXWindowsListsEveryWindowOfTheAppOnAnyDesktop)
{
    const int64_t pid = startFixture(3, QStringLiteral("Elements"));
    const auto w = windowsOf(pid, 3);
    ASSERT_EQ(w.size(), 3u);
    minimize(w[0]);
    moveToDesktop(w[1], 2);
    // The window manager carries out both requests in its own time. Without this wait the elements
    // could be read while the windows are still in their old states.
    ASSERT_TRUE(waitUntil(QStringLiteral("one minimized, one elsewhere"),
                          [&] {
                              auto a = current(w[0].number), b = current(w[1].number);
                              return a && a->hidden && b && b->desktop == 2u;
                          },
                          [&] { return describe(currentWindowsOf(pid)); }));
    std::set<uint32_t> listed;
    for (const Element& e : axWindows(pid)) listed.insert(numberOf(e));
    // Compared as sets, so the order in which the windows are listed does not matter.
    EXPECT_EQ(listed, (std::set<uint32_t>{w[0].number, w[1].number, w[2].number}));
    for (const Element& e : axWindows(pid)) {
        EXPECT_EQ(ax::copyAttribute(e, ax::kAXSubroleAttribute).value.asString(), ax::kAXStandardWindowSubrole);
        // The attribute must be true for the first window and false for the other two. An
        // attribute with no value fails for every window, since an empty optional equals neither
        // true nor false.
        EXPECT_EQ(ax::copyAttribute(e, ax::kAXMinimizedAttribute).value.asBool(), numberOf(e) == w[0].number);
    }
    // A sweep's remote token finds a window of that pid by its number, and nothing for another pid.
    const auto found = ax::createWithRemoteToken(ax::remoteToken(int32_t(pid), w[1].number));
    ASSERT_TRUE(found);
    EXPECT_EQ(numberOf(*found), w[1].number);
    EXPECT_FALSE(ax::createWithRemoteToken(ax::remoteToken(int32_t(pid) + 1, w[1].number)));
}

TEST_F(WindowElementsOverEwmh, AXMinimizedWritesMinimizeAndRestore)
{
    const int64_t pid = startFixture(1, QStringLiteral("Minimizing"));
    ASSERT_EQ(windowsOf(pid, 1).size(), 1u);
    const Element window = axWindows(pid).at(0);
    // The window starts out shown, so minimizing comes first and each write has something to
    // change. The same element serves both writes, which shows that it outlasts being minimized.
    for (bool minimized : {true, false}) {
        // A status of 0 says that the request was taken, not that the window manager has acted on
        // it; the wait below looks for the effect.
        EXPECT_EQ(ax::setAttribute(window, ax::kAXMinimizedAttribute, Value(minimized)), 0);
        // Minimized is the state the window manager reports; off screen follows it.
        EXPECT_TRUE(waitUntil(QStringLiteral("minimized %1").arg(minimized),
                              [&] {
                                  const auto now = current(numberOf(window));
                                  return ax::copyAttribute(window, ax::kAXMinimizedAttribute).value.asBool() == minimized &&
                                         now && now->viewable == !minimized;
                              },
                              [&] { return describe(currentWindowsOf(pid)); }));
    }
}

// The app's window lists are kept between reads while nothing changes: a window minimized or
// restored after a read must still show in the next one.
TEST_F(WindowElementsOverEwmh, AnAppHiddenReadsHiddenWhileEveryWindowIsMinimizedAndNotOnceOneIsRestored)
{
    const int64_t pid = startFixture(2, QStringLiteral("Hiding"));
    ASSERT_EQ(windowsOf(pid, 2).size(), 2u);
    const Element app = ax::createApplication(int32_t(pid));
    auto hidden = [&] { return ax::copyAttribute(app, ax::kAXHiddenAttribute).value.asBool(); };
    // Besides fixing the starting point, this read gives the app's window lists a chance to be
    // kept, so the later reads show whether a change gets past them.
    ASSERT_EQ(hidden(), false);
    const std::vector<Element> windows = axWindows(pid);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(ax::setAttribute(app, ax::kAXHiddenAttribute, Value(true)), 0);
    EXPECT_TRUE(waitUntil(QStringLiteral("the app reads hidden"), [&] { return hidden() == true; },
                          [&] { return describe(currentWindowsOf(pid)); }));
    // One window of the two is enough: the other stays minimized, and the app must still stop
    // reading as hidden.
    EXPECT_EQ(ax::setAttribute(windows[1], ax::kAXMinimizedAttribute, Value(false)), 0);
    EXPECT_TRUE(waitUntil(QStringLiteral("the app reads shown again"), [&] { return hidden() == false; },
                          [&] { return describe(currentWindowsOf(pid)); }));
}

TEST_F(WindowElementsOverEwmh, PressingTheCloseButtonClosesTheWindowWhoseElementThenGoesStale)
{
    const int64_t pid = startFixture(2, QStringLiteral("Close button"));
    ASSERT_EQ(windowsOf(pid, 2).size(), 2u);
    const Element window = axWindows(pid).at(0);
    const auto button = ax::copyAttribute(window, ax::kAXCloseButtonAttribute).value.asElement();
    ASSERT_TRUE(button);
    EXPECT_EQ(ax::performAction(*button, ax::kAXPressAction), 0);
    // Any attribute would do for this probe; what counts is the error, which tells a destroyed
    // window apart from one that merely lacks a value.
    EXPECT_TRUE(waitUntil(QStringLiteral("the window closed"),
                          [&] { return ax::copyAttribute(window, ax::kAXSizeAttribute).status == ax::kAXErrorInvalidUIElement; },
                          [&] { return describe(currentWindowsOf(pid)); }));
    // The second window must survive: the press closes one window and does not end the
    // application.
    EXPECT_EQ(axWindows(pid).size(), 1u);
    // The button was fetched while its window lived. Pressing it now must report the stale element
    // and leave the remaining window alone.
    EXPECT_EQ(ax::performAction(*button, ax::kAXPressAction), ax::kAXErrorInvalidUIElement);
}

TEST_F(WindowElementsOverEwmh, AXFullScreenFillsTheScreenAndLeavingItRestoresTheFrame)
{
    const int64_t pid = startFixture(1, QStringLiteral("Full screen"));
    const auto w = windowsOf(pid, 1);
    ASSERT_EQ(w.size(), 1u);
    const Element window = axWindows(pid).at(0);
    // Kept from before the first write, because leaving full screen has to bring back exactly this
    // frame.
    const auto before = w[0].frame;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(user->raw())).data;
    const platform::ServerRect whole{0, 0, double(screen->width_in_pixels), double(screen->height_in_pixels)};
    EXPECT_EQ(ax::setAttribute(window, ax::kAXFullScreenAttribute, Value(true)), 0);
    EXPECT_TRUE(waitUntil(QStringLiteral("the window fills the screen"),
                          [&] {
                              // The state and the frame reach us as separate X11 changes, so one
                              // may show before the other. All the conditions sit in a single wait
                              // instead of being asserted once the first holds.
                              auto now = current(w[0].number);
                              return now && now->fullScreen && now->frame == whole &&
                                     ax::copyAttribute(window, ax::kAXFullScreenAttribute).value.asBool() == true;
                          },
                          [&] { return frameText(current(w[0].number)); }));
    EXPECT_EQ(ax::setAttribute(window, ax::kAXFullScreenAttribute, Value(false)), 0);
    EXPECT_TRUE(waitUntil(QStringLiteral("the old frame is back"),
                          [&] {
                              auto now = current(w[0].number);
                              return now && !now->fullScreen && now->frame == before;
                          },
                          [&] { return frameText(current(w[0].number)); }));
}

TEST_F(WindowElementsOverEwmh, AXPositionAndAXSizePutTheFrameOnTheAskedRectangle)
{
    const int64_t pid = startFixture(1, QStringLiteral("Tiles"));
    const auto w = windowsOf(pid, 1);
    ASSERT_EQ(w.size(), 1u);
    const Element window = axWindows(pid).at(0);
    // The halves of the screen, as a tiling action asks for them.
    for (const platform::ServerRect& target : {platform::ServerRect{0, 0, 960, 1080}, platform::ServerRect{960, 0, 960, 1080},
                                               platform::ServerRect{480, 270, 960, 540}}) {
        // Position and size are separate writes, so for a moment the window can stand at the new
        // place with its old size. Only the end result is compared, and the position is read again
        // there to show that the resize did not shift it.
        EXPECT_EQ(ax::setAttribute(window, ax::kAXPositionAttribute, Value(platform::ServerPoint{target.x, target.y})), 0);
        EXPECT_EQ(ax::setAttribute(window, ax::kAXSizeAttribute, Value(platform::Size{target.width, target.height})), 0);
        EXPECT_TRUE(waitUntil(QStringLiteral("the frame at %1,%2 %3x%4").arg(target.x).arg(target.y).arg(target.width).arg(target.height),
                              [&] {
                                  auto now = current(w[0].number);
                                  return now && now->frame == target &&
                                         ax::copyAttribute(window, ax::kAXPositionAttribute).value.asPoint() ==
                                             platform::ServerPoint{target.x, target.y};
                              },
                              [&] { return frameText(current(w[0].number)); }));
    }
}

TEST_F(WindowElementsOverEwmh, ObserversHearOfWindowsCreatedDestroyedAndMiniaturizedOnMainAfterTheChange)
{
    const int64_t pid = startFixture(1, QStringLiteral("Observed"));
    ASSERT_EQ(windowsOf(pid, 1).size(), 1u);
    const Element first = axWindows(pid).at(0);
    const uint32_t firstNumber = numberOf(first);
    // One callback as it was heard. minimizedThen is read inside the callback, so it tells whether
    // the change was already visible when the notice came, and not what became of the window
    // later.
    struct Heard {
        QString name;
        uint32_t number;
        bool minimizedThen;
        bool onMain;
    };
    // The callback appends here by reference, so this is declared before the observer and
    // destroyed after it.
    std::vector<Heard> heard;
    auto observer = ax::createObserver(int32_t(pid), [&](const ax::Observer&, const Element& e, const QString& name, void*) {
        // The number comes from elementId() and not from numberOf, because ax::getWindow reports
        // an error for a destroyed window, and the last notice is about one. For a read without a
        // value, minimizedThen falls back to false.
        heard.push_back({name, uint32_t(e.elementId()),
                         ax::copyAttribute(e, ax::kAXMinimizedAttribute).value.asBool().value_or(false),
                         QThread::currentThread() == QCoreApplication::instance()->thread()});
    });
    ASSERT_EQ(observer.status, 0);
    // Creation is watched on the application, as the new window has no element to register on yet.
    // The other three notices are watched on the first window alone.
    ASSERT_EQ(ax::addNotification(observer.observer, ax::createApplication(int32_t(pid)), ax::kAXWindowCreatedNotification, nullptr), 0);
    for (const QString& name : {ax::kAXUIElementDestroyedNotification, ax::kAXWindowMiniaturizedNotification,
                                ax::kAXWindowDeminiaturizedNotification})
        ASSERT_EQ(ax::addNotification(observer.observer, first, name, nullptr), 0);
    // A second registration is refused, and the count of 1 after minimizing shows that it did not
    // double the notices either.
    EXPECT_EQ(ax::addNotification(observer.observer, first, ax::kAXWindowMiniaturizedNotification, nullptr),
              ax::kAXErrorNotificationAlreadyRegistered);
    ax::addToMainRunLoop(observer.observer);
    auto heardText = [&] {
        QStringList parts;
        for (const Heard& h : heard) parts << QStringLiteral("%1 #%2").arg(h.name).arg(h.number);
        return parts.join(QStringLiteral(", "));
    };

    ASSERT_EQ(ax::setAttribute(first, ax::kAXMinimizedAttribute, Value(true)), 0);
    // The list only grows, and each step looks at its own entry: 1 after minimizing, 2 after
    // restoring, 3 after opening a window, 4 after closing the first. The exact counts also catch
    // a stray notice, which would push the later entries out of place.
    ASSERT_TRUE(waitUntil(QStringLiteral("miniaturized heard"), [&] { return heard.size() == 1; }, heardText));
    EXPECT_EQ(heard[0].name, ax::kAXWindowMiniaturizedNotification);
    EXPECT_TRUE(heard[0].minimizedThen) << "the callback comes after the change";
    ASSERT_EQ(ax::setAttribute(first, ax::kAXMinimizedAttribute, Value(false)), 0);
    ASSERT_TRUE(waitUntil(QStringLiteral("deminiaturized heard"), [&] { return heard.size() == 2; }, heardText));
    EXPECT_EQ(heard[1].name, ax::kAXWindowDeminiaturizedNotification);
    EXPECT_FALSE(heard[1].minimizedThen);

    openAnotherWindow(pid);
    ASSERT_TRUE(waitUntil(QStringLiteral("created heard"), [&] { return heard.size() == 3; }, heardText));
    EXPECT_EQ(heard[2].name, ax::kAXWindowCreatedNotification);
    // The notice must carry the new window's number, although it was registered on the
    // application.
    EXPECT_NE(heard[2].number, firstNumber);
    EXPECT_EQ(currentWindowsOf(pid).size(), 2u);

    // Looked up afresh by number, since two windows are open now and the destroyed notice is
    // registered on this one only.
    close(current(firstNumber).value());
    ASSERT_TRUE(waitUntil(QStringLiteral("destroyed heard"), [&] { return heard.size() == 4; }, heardText));
    EXPECT_EQ(heard[3].name, ax::kAXUIElementDestroyedNotification);
    EXPECT_EQ(heard[3].number, firstNumber);
    EXPECT_EQ(ax::getWindow(first).status, ax::kAXErrorInvalidUIElement) << "a destroyed window's element";
    // Left to the end so that it covers all four kinds of notice.
    for (const Heard& h : heard) EXPECT_TRUE(h.onMain) << h.name.toStdString();
}

} // namespace velmor::x11::testing
