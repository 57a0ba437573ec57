/*
 * Opens, drives and ends whole switcher sessions on a simulated platform with its own windows,
 * events, displays and clock. openSession sets the held modifiers and calls openSwitcherSession; a
 * test then sends keys, changes session state directly, or lets time pass with advance and settle.
 * Results are read from the switcher's own state, the log, the fixture's entries and sessionLines.
 * Both lists grow through a test, so a test that checks one step clears them just before it.
 * Opening over a session that is still open closes that one first, and several tests rely on this
 * to overlap two sessions.
 */
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveRefresh.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/SessionLifeCycle.h"
#include "switcher/ThumbnailCapture.h"
#include "support/KeyNames.h"
#include "support/TestPictures.h"
#include "switcher/PanelWindows.h"

#include "inventory/AppWindowMonitor.h"
#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/events/KeyCodes.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Panel.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowingBackend.h"
#include "platform/workspace/RunningApplication.h"
#include "platform/workspace/Workspace.h"
#include "split/RadialSplitSelection.h"
#include "split/RadialSplitSize.h"
#include "split/SplitLayoutKind.h"
#include "split/SplitLayoutSelection.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/SplitController.h"
#include "switcher/SwitcherActionKey.h"
#include "switcher/SwitcherTitleSize.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include "SwitcherPanelFixture.h"
#include "switcher/CloseBatch.h"
#include "switcher/TriggerKeys.h"
#include "switcher/WindowCloser.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;


// A switcher with Mail's windows 101… on screen, opened the way the hot key opens it: ⌘Tab held.
class SwitcherSessionTest : public SwitcherPanelFixture {
protected:
    // Opens windows 101 to 140 for pid 501, enough for the largest session here (40 cards), and
    // settles so that the work they cause is done before a test begins. The trace is hooked up
    // after that.
    SwitcherSessionTest()
    {
        for (uint32_t wid = 101; wid <= 140; ++wid)
            sim.openWindow({.wid = wid, .pid = 501, .title = QStringLiteral("Window %1").arg(wid)});
        env.settle();
        // Turns each event into one line: the event's raw name, then " key=value" for each field.
        // A string is printed as it is, an integer as a number, a bool as 1 or 0, and a value of
        // another kind as 0. A step from card 3 to card 0 reads "moved direction=1 from=3 page=0
        // to=0".
        s.setSessionTrace([this](SwitcherSessionEvent event, const platform::ValueDict& fields) {
            QString line = rawValue(event);
            for (const auto& [k, v] : fields)
                line += QLatin1Char(' ') + k + QLatin1Char('=') +
                        (v.asString() ? *v.asString() : QString::number(v.asInt64().value_or(v.asBool().value_or(false))));
            sessionLines.push_back(line);
        });
    }

    // The modifiers go down before the session opens, because the switcher looks at whether the
    // trigger is still held. With keyHeld the trigger key is also marked down beforehand, which is
    // what lets the hold repeat start. A trigger of 0 stands for a hot key without modifiers.
    void openSession(int count, events::ModifierFlags trigger = events::kCommandFlag, bool keyHeld = false)
    {
        sim.events().setModifiers(trigger);
        if (keyHeld) s.triggerKeys().markKeyDown(kTab);
        s.openSwitcherSession(mail(), cards(count), kTab, trigger);
    }

    // Looked up anew at each call, so the result reflects whether the app is running at that
    // moment.
    static std::optional<workspace::RunningApplication> mail() { return workspace::runningApplication(501); }

    // Counts global and local monitors together, so one kind of event watched both ways adds two.
    int monitorCount() const { return int(sim.events().monitors().size()); }
    // Counts lines equal to the whole text; an entry with one more field does not match.
    int count(const QString& entry) const { return int(std::count(entries.begin(), entries.end(), entry)); }

    // The first Esc key-down on record decides, and no Esc at all gives false. Fates pile up
    // through a test, so they have to be cleared before the press that is being judged.
    bool escTakenByTap() const
    {
        for (const auto& fate : sim.events().fates())
            if (fate.event.type == events::kEventKeyDown && fate.event.keyCode == kEsc)
                return fate.to == sim::EventsBackend::Fate::To::tap;
        return false;
    }

    // Opens a session, holds `held` and presses Esc: whether the tap took the key and whether the
    // session ended. Any session left is closed after.
    std::pair<bool, bool> pressEscInSession(events::ModifierFlags held)
    {
        openSession(3);
        // Half a second gets past the entry fade: releases after this wait are traced with
        // isPresentAnimating=0.
        env.advance(0.5);
        // Without this an Esc from an earlier call would be found first and answer for this one.
        sim.events().clearFates();
        // This may let go of the trigger. Callers turn autoConfirmOnRelease off, or the release
        // itself could end the session and be mistaken for the work of Esc.
        sim.events().setModifiers(held);
        sim.events().pressKey({kEsc, held});
        env.settle();
        // Both answers are taken before the close below, which would make the second one true in
        // every case.
        const std::pair<bool, bool> result{escTakenByTap(), !s.switcherWindow()};
        s.closeSwitcher();
        return result;
    }

    // The session trace as text, oldest line first, filled by the hook set in the constructor.
    std::vector<QString> sessionLines;
};

TEST_F(SwitcherSessionTest, OpeningInstallsOneSetOfListenersAndClosingRemovesThem)
{
    openSession(3);
    // Run after the first opening and again after a second one over it. The exact counts show both
    // that the new session has its listeners and that the old session's are gone.
    const auto expectOneSet = [&] {
        EXPECT_EQ(monitorCount(), 6); // flags, key up, key down: a global and a local each
        ASSERT_EQ(sim.events().taps().size(), 1u);
        // The mask has one bit for each event type: 0x4400 is bit 10, key down, and bit 14, system
        // defined, the type under which media keys arrive.
        EXPECT_EQ(sim.events().taps()[0].mask, 0x4400u);
        EXPECT_TRUE(sim.events().taps()[0].enabled);
        EXPECT_TRUE(sim.events().taps()[0].inRunLoop);
        ASSERT_TRUE(s.triggerKeys().releaseWatchdog());
        EXPECT_TRUE(s.triggerKeys().releaseWatchdog()->isValid());
        ASSERT_TRUE(s.liveRefresh().stuckWindowRecheckTimerForTesting());
        EXPECT_TRUE(AppWindowMonitor::shared().suppressReconcileRemoval);
        EXPECT_TRUE(AppWindowMonitor::shared().onChange);
        EXPECT_TRUE(AppWindowMonitor::shared().onApplicationHiddenStateChange);
    };
    expectOneSet();
    const int first = s.session().generation();
    openSession(4);
    expectOneSet();
    EXPECT_EQ(s.session().generation(), first + 2); // the close in between counts one
    EXPECT_EQ(s.session().cards().size(), 4u);
    EXPECT_EQ(s.panelWindows().fadingOutPanels().size(), 1u); // the old panel fades while the new one opens

    s.closeSwitcher();
    EXPECT_EQ(monitorCount(), 0);
    EXPECT_TRUE(sim.events().taps().empty());
    EXPECT_FALSE(s.triggerKeys().releaseWatchdog());
    EXPECT_FALSE(s.liveRefresh().stuckWindowRecheckTimerForTesting());
    // The monitor is shared and outlives the session. A hook left on it would go on calling into a
    // closed session, and a suppression left on would keep holding back its removals.
    EXPECT_FALSE(AppWindowMonitor::shared().suppressReconcileRemoval);
    EXPECT_FALSE(AppWindowMonitor::shared().onChange);
    EXPECT_FALSE(AppWindowMonitor::shared().onApplicationHiddenStateChange);
    EXPECT_THAT(s.session().cards(), IsEmpty());
    EXPECT_EQ(s.triggerKeys().triggerKeyCode(), 0);
}

TEST_F(SwitcherSessionTest, WithoutAccessibilityTheSessionRunsWithoutTheCancelTap)
{
    // The tap needs the accessibility permission. The session has to open all the same, only
    // without the tap, and leave the log line below, which says that the cancel key's HID tap
    // could not be created and that Esc will not close the panel.
    sim.setTrusted(false);
    openSession(2);
    EXPECT_TRUE(sim.events().taps().empty());
    EXPECT_FALSE(s.triggerKeys().cancelEventTap());
    EXPECT_TRUE(env.hasLog(
        QStringLiteral("[WindowSwitcher] 取消键 HID tap 创建失败（可能无辅助功能权限），Esc 将无法关闭面板")));
    EXPECT_TRUE(s.switcherWindow());
}

TEST_F(SwitcherSessionTest, ThumbnailHeightFollowsTheMainScreenAndTitleSizeTheStoredText)
{
    // 165 is reached at 1080 points and a screen of 2000 points gets no more, while 720 points
    // bring it down to 132.
    const struct {
        double height;
        double thumb;
    } heights[] = {{1080, 165}, {720, 132}, {2000, 165}};
    for (const auto& c : heights) {
        // The display is replaced under the same id, so there is one screen in each case and it is
        // the main one.
        sim.removeDisplay(1);
        sim.addDisplay({.id = 1, .frame = {0, 0, 1920, c.height}});
        EXPECT_EQ(SessionLifeCycle::thumbHeightForMainScreen(), c.thumb) << c.height;
    }
    // With no display left there is no height to go by, and the result is 165 again.
    sim.removeDisplay(1);
    EXPECT_EQ(SessionLifeCycle::thumbHeightForMainScreen(), 165);

    // The stored text has to match exactly, case included: "Large" falls back to medium just as an
    // empty text does.
    const struct {
        const char* text;
        SwitcherTitleSize size;
    } sizes[] = {{"small", SwitcherTitleSize::small}, {"large", SwitcherTitleSize::large},
                 {"medium", SwitcherTitleSize::medium}, {"Large", SwitcherTitleSize::medium},
                 {"", SwitcherTitleSize::medium}};
    for (const auto& c : sizes) {
        set("switcher.titleSize", platform::Value(QString::fromLatin1(c.text)));
        EXPECT_EQ(SessionLifeCycle::storedTitleSize(), c.size) << c.text;
    }
}

TEST_F(SwitcherSessionTest, CachedThumbnailsFillOnlyTheInitialPageWhileTheDiskCacheIsOn)
{
    QImage picture(64, 25, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    // All 25 cards get a stored picture, so a card that opens without one was left out because of
    // its page and not for want of a picture.
    for (const AXWindowInfo& card : cards(25)) SwitcherThumbnailCache::store(picture, card);

    openSession(25);
    const int perPage = s.panelWindows().pageLayout().cardsPerPage;
    // The page size comes from the layout. Both bounds are needed, or one side of the comparison
    // below would have no cards to check.
    ASSERT_GT(perPage, 0);
    ASSERT_LT(perPage, 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(s.session().thumbnails()[size_t(i)].has_value(), i < perPage) << i;
    EXPECT_TRUE(s.liveThumbnails().frames()->box(101)->sourceFadeClaimed);
    // The opening page shows windows 101 to 100 + perPage. A box with a higher number would mean
    // that work was done for a page not on screen.
    for (const auto& [wid, box] : s.liveThumbnails().frames()->allBoxes()) EXPECT_LT(wid, uint32_t(101 + perPage));
}

TEST_F(SwitcherSessionTest, WithTheDiskCacheOffEveryCardStartsWithItsCachedThumbnail)
{
    set("switcher.thumbnailCacheToDisk", platform::Value(false));
    QImage picture(64, 25, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    std::vector<AXWindowInfo> all = cards(25);
    // Window 120, at index 120 - 101 = 19, is the one card without a cached picture. It shows that
    // a card can miss while its neighbours on the same page are filled.
    for (const AXWindowInfo& card : all)
        if (card.windowID != 120) SwitcherThumbnailCache::store(picture, card);

    openSession(25);
    const int perPage = s.panelWindows().pageLayout().cardsPerPage;
    ASSERT_LT(perPage, 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(s.session().thumbnails()[size_t(i)].has_value(), i != 19) << i;
    // 125 is the last card, so boxes are filled beyond the opening page here. 120 has a box too,
    // but with no picture to show it has not claimed the fade.
    EXPECT_TRUE(s.liveThumbnails().frames()->box(125)->sourceFadeClaimed);
    EXPECT_FALSE(s.liveThumbnails().frames()->box(120)->sourceFadeClaimed);
    // The opening page's pictures are fitted to their cards at once, the other pages' by worker
    // queues once the panel is up.
    const QSize fitted = s.session().thumbnails()[0]->size();
    // The fit has to change the size of the 64 by 25 source. Were the sizes equal, the loop below
    // could not tell a fitted card from an unfitted one.
    EXPECT_NE(fitted, picture.size());
    env.settle();
    for (int i = 0; i < 25; ++i) {
        if (i != 19) {
            EXPECT_EQ(s.session().thumbnails()[size_t(i)]->size(), fitted) << i;
        }
    }
}

// Over 25 cards with the memory cache, each window's own cached picture: the first page's cards
// are fitted when the session opens, the others when the workers' fits come back.
class SwitcherSessionFitTest : public SwitcherSessionTest {
protected:
    // The pictures are stored after the disk cache is switched off, so they sit in the memory
    // cache when a test opens its first session.
    SwitcherSessionFitTest()
    {
        set("switcher.thumbnailCacheToDisk", platform::Value(false));
        for (const AXWindowInfo& card : cards(25)) SwitcherThumbnailCache::store(cachedPicture(card.windowID), card);
    }

    // Builds the same pixels for the same arguments, so a test can make the expected picture again
    // instead of keeping it. The marked row is wid % 40: 101 to 119 use rows 21 to 39 and 120 to
    // 125 use rows 0 to 5, so no two of the 25 cards share one.
    static QImage cachedPicture(uint32_t wid, QColor colour = QColor(40, 90, 160))
    {
        QImage picture(96, 40, QImage::Format_ARGB32_Premultiplied);
        picture.fill(colour);
        // Every window's picture differs, so a fit given to the wrong card shows.
        for (int x = 0; x < 96; ++x) picture.setPixel(x, int(wid % 40), qRgb(255, x * 2, 0));
        return picture;
    }

    // The picture the main thread fits now from the cached picture of the card at `index`, for the
    // thumbnail height the session opened with.
    QImage fittedNow(size_t index, const QImage& cached, double thumbHeight = 165) const
    {
        // Uses the card now at the index, so after cards have moved the caller has to pass the
        // cached picture of the window that sits there now.
        return fitThumbnail(cached, s.session().cards()[index], thumbHeight, s.thumbnailCapture().thumbnailScale());
    }

    // Cached pictures are fitted for the thumbnail height the switcher has when a session opens.
    void openFitted(double thumbHeight = 165)
    {
        // The height has to be set before the session opens, since the opening page is fitted
        // during the opening and the worker fits are started for the same canvas.
        s.session().setThumbHeight(thumbHeight);
        openSession(25);
        perPage = size_t(s.panelWindows().pageLayout().cardsPerPage);
        // Some cards must lie beyond the opening page, or no worker fit would be under test.
        ASSERT_LT(perPage, 25u);
    }

    // True while the card still shows the unfitted cached picture, compared pixel by pixel. The
    // expected picture follows the window number of the card now at the index, so the answer stays
    // right after cards have moved.
    bool showsCached(size_t index) const
    {
        return s.session().thumbnails()[index] && *s.session().thumbnails()[index] == cachedPicture(s.session().cards()[index].windowID);
    }

    // The number of cards on the opening page, set by openFitted. It is also the index of the
    // first card that waits for a worker's fit.
    size_t perPage = 0;
};

TEST_F(SwitcherSessionFitTest, EveryCardEndsFittedTheWorkersFitsEqualTheMainThreads)
{
    openFitted();
    // Nothing has run since the opening, so the cards from perPage on still show their cached
    // pictures. This is what proves that their fits come later, from the workers.
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(showsCached(i), i >= perPage) << i;
    env.settle();
    for (size_t i = 0; i < 25; ++i)
        EXPECT_EQ(*s.session().thumbnails()[i], fittedNow(i, cachedPicture(s.session().cards()[i].windowID))) << i;
}

TEST_F(SwitcherSessionFitTest, AWorkersFitArrivingAfterItsCardChangedIsDropped)
{
    // A card before the off-page ones goes: every later card moves one place up.
    openFitted();
    // The card and its thumbnail are removed together because the two lists are matched by index.
    // The worker fits were started for the old places, and each of those places now holds the next
    // window.
    s.session().cardsForTesting().erase(s.session().cardsForTesting().begin());
    s.session().thumbnailsForTesting().erase(s.session().thumbnailsForTesting().begin());
    env.settle();
    // A fit that landed by index alone would put one window's picture on its neighbour. The cards
    // keep their own unfitted pictures instead; 24 are left, hence the bound.
    for (size_t i = perPage; i < 24; ++i) EXPECT_TRUE(showsCached(i)) << i;

    // A picture captured meanwhile stays; the cards around it are fitted. (Another canvas, so the
    // first session's fits are not taken again.)
    openFitted(150);
    // Green, and with the mark of a number no card has, so it cannot be mistaken for a cached
    // picture or for a fit of one.
    const QImage captured = cachedPicture(999, Qt::green);
    s.session().thumbnailsForTesting()[22] = captured;
    env.settle();
    EXPECT_EQ(*s.session().thumbnails()[22], captured);
    // The neighbours on both sides are checked to show that the one changed card was skipped and
    // not the whole batch.
    for (size_t i : {size_t(21), size_t(23)})
        EXPECT_EQ(*s.session().thumbnails()[i], fittedNow(i, cachedPicture(s.session().cards()[i].windowID), 150)) << i;
}

TEST_F(SwitcherSessionFitTest, AFitOfAnEarlierSessionIsDropped)
{
    // No settle follows, so the worker fits of this session are still outstanding when the next
    // one opens over it. The cards and their order are the same in both; the canvas, 165 against
    // 140, is what gives a late fit away.
    openFitted();
    // The next session fits for another canvas: the first one's late fits must not land on it.
    openFitted(140);
    env.settle();
    for (size_t i = 0; i < 25; ++i)
        EXPECT_EQ(*s.session().thumbnails()[i], fittedNow(i, cachedPicture(s.session().cards()[i].windowID), 140)) << i;
}

TEST_F(SwitcherSessionFitTest, ASessionTakesTheFitsOfTheLastOneWhileTheirPictureAndCanvasStay)
{
    openFitted();
    env.settle();
    // Equal cache keys mean that two QImages share the same data. A picture fitted again would
    // have equal pixels but another key, so the keys tell reuse from repeated work.
    std::vector<qint64> first;
    for (const auto& picture : s.session().thumbnails()) first.push_back(picture->cacheKey());
    s.closeSwitcher();
    env.settle();

    // Every card, on every page, shows its fit at once.
    openFitted();
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(s.session().thumbnails()[i]->cacheKey(), first[i]) << i;
    env.settle();

    // A window captured again and one on another page get new fits of their new pictures.
    const std::vector<AXWindowInfo> all = cards(25);
    // Index 2 is window 103 and index 20 is window 121. Magenta replaces the blue, so a fit of the
    // old picture would show in the pixels as well as in the key.
    for (size_t i : {size_t(2), size_t(20)})
        SwitcherThumbnailCache::store(cachedPicture(all[i].windowID, Qt::magenta), all[i]);
    openFitted();
    env.settle();
    auto cached = [&](size_t i) {
        return cachedPicture(all[i].windowID, i == 2 || i == 20 ? QColor(Qt::magenta) : QColor(40, 90, 160));
    };
    for (size_t i = 0; i < 25; ++i) {
        // The key changes for exactly the two windows stored again. The pixel check after it shows
        // that the kept fits are still the right ones and that the new ones come from the new
        // pictures.
        EXPECT_EQ(s.session().thumbnails()[i]->cacheKey() == first[i], i != 2 && i != 20) << i;
        EXPECT_EQ(*s.session().thumbnails()[i], fittedNow(i, cached(i))) << i;
    }

    // Another canvas fits every card anew.
    openFitted(140);
    env.settle();
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(*s.session().thumbnails()[i], fittedNow(i, cached(i), 140)) << i;
}

// With the pictures on disk, an opening over the pictures stored since the last one takes that
// opening's fits without reading any file again; a window stored anew since is read and fitted anew.
TEST_F(SwitcherSessionTest, AnOpeningOverTheSameStoredPicturesReadsNoneOfThemAgain)
{
    QImage picture(64, 25, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    const std::vector<AXWindowInfo> all = cards(25);
    for (const AXWindowInfo& card : all) SwitcherThumbnailCache::store(picture, card);
    // The completion does nothing; settle is what waits. The files have to be complete before the
    // opening whose reads are counted.
    SwitcherThumbnailCache::waitForDiskWritesAsync([] {});
    env.settle();
    sim.recorder().setTraceReads(true);
    // The count runs over the whole recording, so each check compares it with a number taken
    // earlier.
    const auto reads = [&] { return sim.recorder().count(QStringLiteral("graphics"), QStringLiteral("readPNG")); };

    openSession(25);
    const size_t perPage = size_t(s.panelWindows().pageLayout().cardsPerPage);
    ASSERT_LT(perPage, 25u);
    std::vector<qint64> first;
    for (size_t i = 0; i < perPage; ++i) {
        ASSERT_TRUE(s.session().thumbnails()[i]) << i;
        first.push_back(s.session().thumbnails()[i]->cacheKey());
    }
    s.closeSwitcher();
    const int readBefore = reads();
    // Shows that the first opening did read files and that the recorder sees it. With a count
    // stuck at zero, the equality after the second opening would prove nothing.
    ASSERT_GT(readBefore, 0);

    openSession(25);
    EXPECT_EQ(reads(), readBefore);
    for (size_t i = 0; i < perPage; ++i) EXPECT_EQ(s.session().thumbnails()[i]->cacheKey(), first[i]) << i;
    s.closeSwitcher();

    QImage recaptured(64, 25, QImage::Format_ARGB32_Premultiplied);
    recaptured.fill(Qt::blue);
    // Window 103 gets a new picture, which makes the fit kept from the last opening stale for this
    // one card.
    SwitcherThumbnailCache::store(recaptured, all[2]);
    SwitcherThumbnailCache::waitForDiskWritesAsync([] {});
    env.settle();
    openSession(25);
    // One more read in all: the stale card's file. The other cards on the page keep their keys and
    // cause no read.
    EXPECT_EQ(reads(), readBefore + 1);
    for (size_t i = 0; i < perPage; ++i) EXPECT_EQ(s.session().thumbnails()[i]->cacheKey() == first[i], i != 2) << i;
    EXPECT_EQ(*s.session().thumbnails()[2], fitThumbnail(recaptured, s.session().cards()[2], 165, s.thumbnailCapture().thumbnailScale()));
}

// A stored picture serves the next sessions while its window shows what it showed. One whose window
// was drawn on since is shown at the opening, then captured again at once (the live refresh is off
// here: nothing else would replace it), and the new picture serves the session after.
TEST_F(SwitcherSessionTest, AStoredPictureOfAWindowDrawnOnSinceIsCapturedAgainAtTheOpening)
{
    set("switcher.thumbnailRefresh", platform::Value(QStringLiteral("none")));
    constexpr uint32_t kDrawn = 102;
    // A capture can go by either of two calls, so both are added up. The second takes a list of
    // windows and counts only when the list holds this window alone.
    const auto capturesOf = [&](uint32_t wid) {
        int n = 0;
        for (const auto& call : sim.recorder().calls(QStringLiteral("capture"), QStringLiteral("captureImage")))
            n += call.arg(QStringLiteral("wid")) == platform::Value(wid);
        for (const auto& call : sim.recorder().calls(QStringLiteral("windowserver"), QStringLiteral("hwCaptureWindowList")))
            n += call.arg(QStringLiteral("wids")) == platform::Value(platform::ValueArray{platform::Value(wid)});
        return n;
    };
    // Gives no picture when the window has no card, and also when the thumbnail list is shorter
    // than the card list.
    const auto pictureOf = [&](uint32_t wid) -> std::optional<QImage> {
        const auto index = s.session().cardIndex(wid);
        return index && *index < s.session().thumbnails().size() ? s.session().thumbnails()[*index] : std::nullopt;
    };
    // A session over the first three windows; each card's picture at the opening and at the end.
    struct Session {
        std::map<uint32_t, std::optional<QImage>> opened, settled;
        std::map<uint32_t, int> captures;
    };
    // Captures are counted as a difference across the session, since the recorder keeps those of
    // earlier sessions. The opened pictures are read before any time passes, the settled ones
    // after half a second, and the close is settled so that the next session finds everything
    // stored.
    const auto session = [&] {
        Session out;
        std::map<uint32_t, int> before;
        for (uint32_t wid = 101; wid <= 103; ++wid) before[wid] = capturesOf(wid);
        openSession(3);
        for (uint32_t wid = 101; wid <= 103; ++wid) out.opened[wid] = pictureOf(wid);
        env.advance(0.5);
        for (uint32_t wid = 101; wid <= 103; ++wid) {
            out.settled[wid] = pictureOf(wid);
            out.captures[wid] = capturesOf(wid) - before[wid];
        }
        s.closeSwitcher();
        env.settle();
        return out;
    };
    sim.recorder().setTraceReads(true);
    session(); // stores every picture
    // The cases need a valid stored picture to start from. Without one, a capture could simply be
    // the first capture of a window that has no picture yet.
    ASSERT_TRUE(SwitcherThumbnailCache::hasValidThumbnail(cards(3)[1]));

    struct Case {
        const char* what;
        std::function<void()> change;
        bool recaptured;
    };
    // The order matters, as each case goes on from the pictures the one before it left. The third
    // shows that the picture taken in the second is good for later sessions, and the fourth that
    // drawing twice still costs one capture.
    const Case cases[] = {
        {"left alone", [] {}, false},
        {"drawn on", [&] { sim.drawOn(kDrawn); }, true},
        {"left alone after its new picture", [] {}, false},
        {"drawn on twice", [&] { sim.drawOn(kDrawn).drawOn(kDrawn); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A session before the change gives the pictures to compare with, so each case is measured
        // against its own starting point.
        const Session last = session();
        c.change();
        env.settle();
        // Drawing makes the stored picture invalid before any session opens. That is what the next
        // opening acts on.
        EXPECT_EQ(SwitcherThumbnailCache::hasValidThumbnail(cards(3)[1]), !c.recaptured);
        const Session next = session();
        for (uint32_t wid = 101; wid <= 103; ++wid) {
            SCOPED_TRACE(wid);
            const bool drawn = wid == kDrawn && c.recaptured;
            // Every card opens with the picture the last session ended with, but the one drawn on
            // since: the only such card, it is read again before the panel's first paint and opens on
            // the picture it keeps.
            ASSERT_TRUE(next.opened.at(wid) && last.settled.at(wid));
            ASSERT_TRUE(next.settled.at(wid));
            EXPECT_EQ(*next.opened.at(wid), drawn ? *next.settled.at(wid) : *last.settled.at(wid));
            EXPECT_EQ(next.captures.at(wid), drawn ? 1 : 0);
            // Drawing has to change the picture, or a card that was wrongly left alone would look
            // the same as one that was captured again.
            EXPECT_EQ(*next.settled.at(wid) == *last.settled.at(wid), !drawn);
        }
    }
}

// A picture a session captured again and stored is fitted for the next opening as that opening would
// fit it from the stored file: the next opening shows exactly that fit and reads no file for it.
TEST_F(SwitcherSessionTest, APictureASessionStoredIsNotReadAgainAtTheNextOpening)
{
    set("switcher.thumbnailRefresh", platform::Value(QStringLiteral("none")));
    constexpr uint32_t kDrawn = 102;
    sim.recorder().setTraceReads(true);
    const auto reads = [&] { return sim.recorder().count(QStringLiteral("graphics"), QStringLiteral("readPNG")); };
    const auto session = [&] {
        openSession(3);
        env.advance(0.5);
        s.closeSwitcher();
        env.settle();
    };
    session(); // stores every picture
    session(); // fits the stored pictures at its opening
    sim.drawOn(kDrawn);
    env.settle();
    session(); // captures the window drawn on again
    SwitcherThumbnailCache::waitForDiskWritesAsync([] {});
    env.settle();
    const AXWindowInfo drawn = cards(3)[1];
    ASSERT_EQ(drawn.windowID, kDrawn);
    // The expected fit is made from the stored file and not from the captured picture, because the
    // fit kept for the next opening has to equal what that opening would have made from the file.
    const std::optional<QImage> stored = SwitcherThumbnailCache::loadDiskThumbnails(drawn);
    ASSERT_TRUE(stored);

    // Taken after the load above, so that a read made by the test itself is not counted against
    // the opening.
    const int before = reads();
    openSession(3);
    EXPECT_EQ(reads(), before);
    const auto index = s.session().cardIndex(kDrawn);
    ASSERT_TRUE(index && s.session().thumbnails()[*index]);
    EXPECT_EQ(*s.session().thumbnails()[*index], fitThumbnail(*stored, s.session().cards()[*index], 165,
                                                               s.thumbnailCapture().thumbnailScale()));
}

TEST_F(SwitcherSessionTest, SelectionWrapsSkipsClosingCardsAndClosesTheSplitPopup)
{
    openSession(4);
    // Of four cards the last is index 3, so one step forward goes to 0 and one step back returns
    // to 3.
    s.session().select(3);
    s.moveSelection(1);
    EXPECT_EQ(s.session().selectedIndex(), 0);
    s.moveSelection(-1);
    EXPECT_EQ(s.session().selectedIndex(), 3);

    s.session().select(0);
    // A card counts as closing whether it waits in the batch queue or in the closer's pending set,
    // so one of each is used. From 0 the step passes 102 and 103 and lands on 104, index 3.
    s.closeBatch().stateForTesting().closeQueue = {102};
    s.windowCloser().stateForTesting().pendingCloseWindowIDs = {103};
    s.moveSelection(1);
    EXPECT_EQ(s.session().selectedIndex(), 3);

    sessionLines.clear();
    // With every card closing there is nowhere to land. The highlight stays, no move is traced,
    // and the split popup is kept, because it closes on a change of highlight and not on the key
    // press.
    s.closeBatch().stateForTesting().closeQueue = {101, 102, 103, 104};
    s.split().setLayoutPopupForTesting(std::make_unique<screens::Panel>(QStringLiteral("split")), nullptr);
    s.moveSelection(1);
    EXPECT_EQ(s.session().selectedIndex(), 3);
    EXPECT_TRUE(s.split().layoutPopupPanel()); // nothing moved, nothing closed
    EXPECT_THAT(sessionLines, IsEmpty());

    s.closeBatch().stateForTesting().closeQueue.clear();
    s.windowCloser().stateForTesting().pendingCloseWindowIDs.clear();
    // With the closing marks gone the same step wraps from 3 to 0. This real change closes the
    // popup and writes the log line below, which says so.
    s.moveSelection(1);
    EXPECT_FALSE(s.split().layoutPopupPanel());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 高亮切换关闭分屏弹窗 index=0")));
    EXPECT_THAT(sessionLines, ElementsAre(QStringLiteral("moved direction=1 from=3 page=0 to=0")));
}

TEST_F(SwitcherSessionTest, APageWithoutEveryThumbnailStartsTheTargetQualityPreload)
{
    openSession(40);
    const int perPage = s.panelWindows().pageLayout().cardsPerPage;
    // The first page has its pictures, the second one lacks one.
    s.session().thumbnailsForTesting().assign(40, filledPicture(8, 8));
    // The missing picture belongs to the second card of the page and not to the card stepped onto.
    // The preload therefore depends on the whole page and not just on the highlighted card.
    s.session().thumbnailsForTesting()[size_t(perPage + 1)].reset();
    entries.clear();
    s.moveSelection(1); // same page, no pending card
    // Puts the highlight on the last card of the first page, so that the next step crosses the
    // page edge.
    s.session().select(perPage - 1);
    s.moveSelection(1); // onto the second page
    s.moveSelection(-1); // back to a complete page
    EXPECT_THAT(entries, Not(Contains(QStringLiteral("startTargetQualityPreload index=1"))));
    EXPECT_EQ(count(QStringLiteral("startTargetQualityPreload index=%1").arg(perPage)), 1);
    EXPECT_EQ(count(QStringLiteral("startTargetQualityPreload index=%1").arg(perPage - 1)), 0);

    // A pending navigation card is where the step starts, and asks for the preload on its page.
    s.session().setPendingNavigation(103);
    // 103 is index 2, so the step goes to 3. Counted from the highlight, which is at perPage - 1,
    // it would have gone to the second page. The preload is asked for although every card of the
    // first page has its picture, and the pending card is used up.
    s.moveSelection(1);
    EXPECT_EQ(s.session().selectedIndex(), 3);
    EXPECT_EQ(count(QStringLiteral("startTargetQualityPreload index=3")), 1);
    EXPECT_FALSE(s.session().pendingNavigationWindowID());
}

TEST_F(SwitcherSessionTest, InitialKeyRepeatIsReadInSixtiethsWithTheFallbackForAnythingElse)
{
    // Used when the setting is absent or unusable: 25 sixtieths, about 0.417 s. A usable value is
    // divided by 60, so 15 gives 0.25 s and 30 gives 0.5 s, whether stored as text or as a number.
    const double fallback = 25.0 / 60.0;
    const struct {
        std::optional<platform::Value> stored;
        double delay;
    } cases[] = {
        {std::nullopt, fallback},           {platform::Value("abc"), fallback}, {platform::Value("15"), 0.25},
        {platform::Value(int64_t(30)), 0.5}, {platform::Value("0"), fallback},   {platform::Value("-4"), fallback},
        {platform::Value(" 15"), fallback},  {platform::Value("15x"), fallback},
        // Not finite, or a first repeat later than 5 s.
        {platform::Value("inf"), fallback},  {platform::Value("nan"), fallback}, {platform::Value("1e309"), fallback},
        {platform::Value("300"), 5.0},       {platform::Value("301"), fallback}, {platform::Value(int64_t(1) << 62), fallback},
    };
    for (const auto& c : cases) {
        // The absent case has to remove the key, or the value stored by a case before it would
        // still be read.
        if (c.stored) defaults::globalDomain().set(QStringLiteral("InitialKeyRepeat"), *c.stored);
        else defaults::globalDomain().remove(QStringLiteral("InitialKeyRepeat"));
        EXPECT_DOUBLE_EQ(TriggerKeys::initialKeyRepeatDelay(), c.delay)
            << (c.stored ? c.stored->asString().value_or(QStringLiteral("number")).toStdString() : "absent");
    }
}

TEST_F(SwitcherSessionTest, AHeldTriggerRepeatsAfterTheInitialDelayThenEveryIntervalBackwardsWithShift)
{
    set("switcher.autoConfirmOnRelease", platform::Value(false));
    // 15 / 60 makes the first repeat due 0.25 s after the opening; later ones follow every 0.28 s.
    defaults::globalDomain().set(QStringLiteral("InitialKeyRepeat"), platform::Value("15"));
    openSession(6, events::kCommandFlag, true);
    EXPECT_TRUE(s.triggerKeys().triggerKeyIsDown());
    ASSERT_TRUE(s.triggerKeys().triggerInitialRepeatTimer());
    env.advance(0.24);
    EXPECT_EQ(s.session().selectedIndex(), 0);
    env.advance(0.02);
    EXPECT_EQ(s.session().selectedIndex(), 1);
    // The clock stands at 0.26 s and goes to 0.821 s, past the ticks due at 0.53 and 0.81, so two
    // steps lead from 1 to 3.
    env.advance(0.28 * 2 + 0.001);
    EXPECT_EQ(s.session().selectedIndex(), 3);
    sim.events().setModifiers(events::kCommandFlag | events::kShiftFlag);
    // The tick due at 1.09 s finds Shift held and steps back to 2. The direction is read at each
    // tick and is not fixed when the repeat starts.
    env.advance(0.28);
    EXPECT_EQ(s.session().selectedIndex(), 2);

    // The modifiers go up: the next tick stops the repeat.
    sim.events().setModifiers(0);
    // Auto-confirm is off here, so the release does not end the session. What stops the repeat is
    // its own tick, due at 1.37 s, which finds the modifiers up and moves nothing.
    env.advance(0.28);
    EXPECT_EQ(s.session().selectedIndex(), 2);
    EXPECT_FALSE(s.triggerKeys().triggerRepeatTimer());
    EXPECT_TRUE(s.switcherWindow());
}

TEST_F(SwitcherSessionTest, TheTriggerKeyUpStopsTheRepeatAtOnceAndAPlainKeyRepeatsWhileHeld)
{
    // The key is really down in the simulated event system, so that the key-up later is the end of
    // an actual press.
    sim.events().keyDown(kTab);
    openSession(6, 0, true);
    // One step after the initial 25/60 s and three more at 0.28 s each make four. The extra 0.01 s
    // keeps the last tick from falling on the edge.
    env.advance(25.0 / 60.0 + 0.28 * 3 + 0.01);
    EXPECT_EQ(s.session().selectedIndex(), 4); // a trigger without modifiers goes on while its key is held
    // The watchdog looks for released modifiers, and this trigger has none.
    EXPECT_FALSE(s.triggerKeys().releaseWatchdog());

    sim.events().keyUp(kTab);
    env.settle();
    EXPECT_FALSE(s.triggerKeys().triggerKeyIsDown());
    EXPECT_FALSE(s.triggerKeys().triggerRepeatTimer());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 触发主键已抬起，停止按住自动重复")));
    // Long enough for three more repeats, none of which may come after the key-up.
    env.advance(1);
    EXPECT_EQ(s.session().selectedIndex(), 4);
    EXPECT_TRUE(s.switcherWindow()); // no modifiers: releasing confirms nothing
}

TEST_F(SwitcherSessionTest, EveryReleaseSourceConfirmsTheSameReleaseOnce)
{
    openSession(3);
    env.advance(0.5);
    s.session().select(1);
    sim.events().releaseModifiers(events::kCommandFlag); // flags monitors and the panel see it
    env.advance(0.5); // and the watchdog ticks
    // Several sources report the one release, and the session takes the first. A second
    // confirmation would show here as a second entry, and a second report as another "released"
    // line in the trace below.
    EXPECT_EQ(count(QStringLiteral("confirmSelection index=1")), 1);
    // A card without an element is focused again once its element is resolved.
    EXPECT_GE(count(QStringLiteral("focusWindow pid=501 wid=102")), 1);
    EXPECT_FALSE(s.switcherWindow());
    EXPECT_THAT(sessionLines, Contains(QStringLiteral("released autoConfirm=1 isPresentAnimating=0 source=flagsChanged")));
    EXPECT_EQ(std::count_if(sessionLines.begin(), sessionLines.end(),
                            [](const QString& l) { return l.startsWith(QStringLiteral("released")); }),
              1);
}

TEST_F(SwitcherSessionTest, TheWatchdogAloneConfirmsAReleaseNoEventReported)
{
    openSession(3);
    env.advance(0.5);
    s.session().select(2);
    // The release's flags-changed event reaches neither the monitors nor the panel.
    s.triggerKeys().removeFlagsMonitorsForTesting();
    // The panel forwards events through this pointer. With it cleared and the flags monitors
    // removed, just the watchdog's polling is left to notice the release.
    s.switcherWindow()->switcher = nullptr;
    sim.events().setModifiers(0);
    // Delivers the events that are due and shows that none of them ends the session. The next
    // watchdog tick falls within the 0.12 s that follow.
    env.settle();
    EXPECT_TRUE(s.switcherWindow());
    env.advance(0.12);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 看门狗检测到触发键已释放")));
    EXPECT_THAT(sessionLines, Contains(QStringLiteral("released autoConfirm=1 isPresentAnimating=0 source=watchdog")));
    // A card without an element is focused again once its element is resolved.
    EXPECT_GE(count(QStringLiteral("focusWindow pid=501 wid=103")), 1);
    EXPECT_FALSE(s.switcherWindow());
}

TEST_F(SwitcherSessionTest, AReleaseDuringTheEntryFadeConfirmsAtOnce)
{
    openSession(3);
    // The release comes straight after the opening, with the panel still fading in. The log line
    // below ends in "动画期=true", which records that state, and the confirmation does not wait for
    // the fade.
    sim.events().setModifiers(0);
    env.advance(0.13);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 触发键已释放，自动确认当前选中 idx=0 动画期=true")));
    EXPECT_EQ(count(QStringLiteral("confirmSelection index=0")), 1);
    EXPECT_FALSE(s.switcherWindow());
}

TEST_F(SwitcherSessionTest, WithoutAutoConfirmReleasingKeepsThePanel)
{
    set("switcher.autoConfirmOnRelease", platform::Value(false));
    openSession(3);
    // With nothing to confirm on release there is nothing to watch for, so the watchdog is not
    // started.
    EXPECT_FALSE(s.triggerKeys().releaseWatchdog());
    env.advance(0.5);
    sim.events().releaseModifiers(events::kCommandFlag);
    env.advance(1);
    EXPECT_TRUE(s.switcherWindow());
    EXPECT_EQ(count(QStringLiteral("confirmSelection index=0")), 0);
    // The report still counts once.
    EXPECT_THAT(sessionLines, Contains(QStringLiteral("released autoConfirm=0 isPresentAnimating=0 source=flagsChanged")));
}

TEST_F(SwitcherSessionTest, ReleasingDuringACloseBatchClosesWithoutFocusOrWaitsForTheLastEffect)
{
    // Three outcomes of a release during a batch. With a live card left, here 103, the panel
    // closes though 102 is still queued. With only ghosts it waits while an effect is queued and
    // closes once none is. In no case is a window focused.
    const struct {
        const char* what;
        std::vector<uint32_t> ghosts;
        std::vector<uint32_t> queue;
        bool panelStays;
    } cases[] = {
        {"a live card left", {101}, {102}, false},
        {"only ghosts, an effect still queued", {101, 102, 103}, {103}, true},
        {"only ghosts, nothing queued", {101, 102, 103}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openSession(3);
        env.advance(0.5);
        // Cards are numbered from 101 in order, so wid - 101 is the card's index.
        for (uint32_t wid : c.ghosts) s.closeBatch().stateForTesting().closeGhostInfo[wid] = s.session().cards()[wid - 101];
        s.closeBatch().stateForTesting().closeQueue = c.queue;
        entries.clear();
        // Called directly, so the outcome depends on the batch state alone and not on which source
        // reported the release.
        s.sessionLifeCycle().confirmOnTriggerRelease();
        env.settle();
        EXPECT_EQ(bool(s.switcherWindow()), c.panelStays);
        EXPECT_THAT(entries, Not(Contains(QStringLiteral("confirmSelection index=0"))));
        // The state was set by hand, so it is cleared by hand. Otherwise the next case would open
        // with this one's ghosts and queue.
        s.closeBatch().stateForTesting().closeGhostInfo.clear();
        s.closeBatch().stateForTesting().closeQueue.clear();
    }
}

TEST_F(SwitcherSessionTest, ConfirmingClosesThePanelBeforeTheWindowIsTouched)
{
    openSession(3);
    env.advance(0.5);
    // Kept now, because the panel can no longer be asked for its number once the confirmation has
    // closed it.
    const uint32_t panelNumber = s.switcherWindow()->window().windowNumber();
    s.session().setManuallyMinimizedForTesting({102});
    // Starts as true, so the check also fails if no focus happens and the sink never writes to it.
    bool panelVisibleAtFocus = true;
    // The sink runs as focusWindow is entered, which makes this the panel's state at that moment
    // and not the state after everything has settled.
    const int sink = addEntryTraceSink([&](const QString& name, const platform::ValueDict&) {
        if (name == QStringLiteral("focusWindow")) {
            const auto state = sim.windowing().window(panelNumber);
            panelVisibleAtFocus = state && state->isVisible;
        }
    });
    s.confirmSelection(1);
    env.settle();
    // The sink refers to local variables and must not outlive them.
    removeEntryTraceSink(sink);
    EXPECT_FALSE(panelVisibleAtFocus);
    EXPECT_THAT(entries, Contains(QStringLiteral("focusWindow pid=501 wid=102")));
    // Minimized in this session: focused as minimized though the card does not show it.
    EXPECT_TRUE(env.hasLog(QStringLiteral("minimized=true")));
    EXPECT_THAT(entries, Contains(QStringLiteral("runFocusMode onOtherSpace=0 wid=102")));
    EXPECT_THAT(sessionLines, Contains(QStringLiteral("focused dead=0 pid=501 wid=102")));
}

TEST_F(SwitcherSessionTest, AConfirmedPanelIsGoneFromTheScreenAtOnceAndPassesNothingToTheNextSession)
{
    openSession(30); // two pages: the dots show too
    env.advance(0.5);
    const uint32_t panelNumber = s.switcherWindow()->window().windowNumber();
    ASSERT_TRUE(s.panelWindows().pageDotsWindow());
    const uint32_t dotsNumber = s.panelWindows().pageDotsWindow()->windowNumber();
    s.confirmSelection(1);
    // Checked with no time passed since the confirmation. The windows may still exist at this
    // point; what counts is that neither is visible.
    for (uint32_t number : {panelNumber, dotsNumber}) {
        const std::optional<screens::WindowState> state = sim.windowing().window(number);
        EXPECT_FALSE(state && state->isVisible) << number;
    }

    // A session opened before the old panel's views went: what still reaches that panel is dropped.
    openSession(3);
    const int index = s.session().selectedIndex();
    sessionLines.clear();
    // Two events that would matter to an open session: modifiers all up would confirm, and ⌘Tab
    // would step. Both go to the old panel's number, and the new session must neither trace them
    // nor move.
    events::AppEvent released;
    released.type = events::kEventFlagsChanged;
    released.windowNumber = panelNumber;
    sim.windowing().sendEvent(panelNumber, released);
    events::AppEvent tab;
    tab.type = events::kEventKeyDown;
    tab.keyCode = kTab;
    tab.modifierFlags = events::kCommandFlag;
    tab.windowNumber = panelNumber;
    sim.windowing().sendEvent(panelNumber, tab);
    EXPECT_THAT(sessionLines, IsEmpty());
    EXPECT_EQ(s.session().selectedIndex(), index);

    // The postponed work runs now: the confirmed window of the old session still gets its focus,
    // both old windows are destroyed, and the new session's panel stays open.
    env.settle();
    EXPECT_THAT(entries, Contains(QStringLiteral("focusWindow pid=501 wid=102")));
    EXPECT_FALSE(sim.windowing().window(panelNumber).has_value());
    EXPECT_FALSE(sim.windowing().window(dotsNumber).has_value());
    EXPECT_THAT(s.panelWindows().retiredViews(), IsEmpty());
    EXPECT_TRUE(s.switcherWindow());
}

TEST_F(SwitcherSessionTest, ABadIndexOrAVanishedAppClosesWithoutFocus)
{
    openSession(3);
    // Three cards have the indexes 0 to 2, so 7 names no card. The session closes all the same, so
    // a bad index cannot leave the panel on screen.
    s.confirmSelection(7);
    EXPECT_FALSE(s.switcherWindow());
    openSession(3);
    sim.terminateApp(501);
    // Lets the end of the app be noticed before the confirmation looks for it.
    env.settle();
    s.confirmSelection(0);
    env.settle();
    EXPECT_FALSE(s.switcherWindow());
    EXPECT_EQ(count(QStringLiteral("focusWindow pid=501 wid=101")), 0);
}

TEST_F(SwitcherSessionTest, ADeadResidueReopensItsAppAndRunsFocusModeAsOnThisSpace)
{
    openSession(3);
    env.advance(0.5);
    AXWindowInfo card = s.session().cards()[1];
    // Desktop 2 would make this a card on another Space. The dead window is passed with true as
    // the last argument, and the focus mode must still run with onOtherSpace=0, because reopening
    // replaces going to the old window.
    card.desktopIndex = 2;
    // A confirmation closes the panel before it focuses, so the direct call below is made from
    // that same state.
    s.closeSwitcher();
    entries.clear();
    sessionLines.clear();
    // The death check found the confirmed window to be an ordered-out residue.
    s.sessionLifeCycle().focusConfirmedWindow({102}, card, *mail(), true);
    env.settle();
    // The log says that the confirmed window is an ordered-out dead one and that its app is
    // reopened instead. The reopening takes the place of focusWindow, whose count has to stay 0.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 确认选中 ordered-out 死窗 wid=102，改走重开 bundleID=%1")
                               .arg(mail()->bundleIdentifier().value_or(QStringLiteral("nil")))));
    EXPECT_EQ(count(QStringLiteral("focusWindow pid=501 wid=102")), 0);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const QString& e) { return e.startsWith(QStringLiteral("reopenApplication")); }));
    EXPECT_THAT(entries, Contains(QStringLiteral("runFocusMode onOtherSpace=0 wid=102")));
    EXPECT_THAT(sessionLines, ElementsAre(QStringLiteral("focused dead=1 pid=501 wid=102")));
}

TEST_F(SwitcherSessionTest, AGlobalFullScreenCardStampsItsTransition)
{
    std::vector<AXWindowInfo> global = cards(2);
    global[1].isFullscreen = true;
    global[1].desktopIndex = 2;
    sim.events().setModifiers(events::kCommandFlag);
    // Passing no app is what makes the session global.
    s.openSwitcherSession(std::nullopt, global, kTab, events::kCommandFlag);
    ASSERT_TRUE(s.session().isGlobal());
    env.advance(1);
    s.confirmSelection(1);
    // Checked without settling: the transition is recorded as part of the confirmation itself,
    // under the window's number.
    EXPECT_TRUE(s.session().fullscreenTransitions().contains(102));
}

TEST_F(SwitcherSessionTest, EscClosesTheSessionAndNeverReachesTheFrontApp)
{
    int posted = 0;
    notifications::defaultCenter().addObserver(QStringLiteral("AppWindowSwitcherDidCancelByEscape"),
                                               [&](const notifications::Notification&) { ++posted; });
    const struct {
        const char* what;
        events::ModifierFlags held;
        bool cancels;
    } cases[] = {
        {"plain Esc with the trigger held", events::kCommandFlag, true},
        {"Esc with the trigger released", 0, true},
        {"Shift-Esc: a plain binding matches whatever is held", events::kShiftFlag, true},
    };
    // Releasing the trigger here is about the key, not a confirmation.
    set("switcher.autoConfirmOnRelease", platform::Value(false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        posted = 0;
        // The two halves have to agree: the tap takes Esc from the front app exactly when the
        // session ends by it.
        EXPECT_EQ(pressEscInSession(c.held), std::pair(c.cancels, c.cancels));
        // One notification for each cancel. A second way of seeing the same key press would make
        // this 2.
        EXPECT_EQ(posted, c.cancels ? 1 : 0);
    }
    // A letter passes untouched.
    openSession(3);
    sim.events().clearFates();
    sim.events().pressKey({events::key::kA, events::kCommandFlag});
    env.settle();
    // The tap sees every key-down, so keys that mean nothing to the session have to be let through
    // to where they were going.
    for (const auto& fate : sim.events().fates()) EXPECT_NE(fate.to, sim::EventsBackend::Fate::To::tap);
    EXPECT_TRUE(s.switcherWindow());
}

TEST_F(SwitcherSessionTest, PlainEscCancelsWhileAnEarlierActionIsBoundToOptionEsc)
{
    // The close action comes before cancel in the action order and now owns ⌥Esc.
    save(kEsc, events::kOptionFlag, SwitcherActionKey::close);
    // The premise of the test: looked up by key code alone, Esc now gives the close action. A
    // cancel decided by that lookup would fail for plain Esc, so the modifiers have to be compared
    // as well.
    ASSERT_EQ(matchingActionIgnoringModifiers(kEsc), SwitcherActionKey::close);
    int posted = 0;
    notifications::defaultCenter().addObserver(QStringLiteral("AppWindowSwitcherDidCancelByEscape"),
                                               [&](const notifications::Notification&) { ++posted; });
    set("switcher.autoConfirmOnRelease", platform::Value(false));
    const struct {
        const char* what;
        events::ModifierFlags held;
        bool cancels;
    } cases[] = {
        {"plain Esc with the trigger held", events::kCommandFlag, true},
        {"plain Esc with the trigger released", 0, true},
        {"Option-Esc with the trigger held: the close action's key", events::kCommandFlag | events::kOptionFlag, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        posted = 0;
        // Only the tap's half of the answer is checked, since this test is about which action owns
        // the key.
        EXPECT_EQ(pressEscInSession(c.held).first, c.cancels);
        EXPECT_EQ(posted, c.cancels ? 1 : 0);
    }
}

TEST_F(SwitcherSessionTest, EscWithASplitPopupClosesOnlyThePopupAndADisabledTapIsEnabledAgain)
{
    openSession(3);
    env.advance(0.5);
    // The system can switch a slow tap off and tells the tap about it. The same tap has to be
    // enabled again, so the count stays at one and no second tap is added.
    sim.events().disableTaps(events::kEventTapDisabledByTimeout);
    env.settle();
    ASSERT_EQ(sim.events().taps().size(), 1u);
    EXPECT_TRUE(sim.events().taps()[0].enabled);

    s.split().setRadialPopupForTesting(std::make_unique<screens::Panel>(QStringLiteral("radial")), std::nullopt, nullptr);
    sim.events().pressKey({kEsc, events::kCommandFlag});
    env.settle();
    // With a popup open, Esc belongs to the popup: the ring closes without a split and the session
    // goes on. The log names the key as code 53, which is Esc.
    EXPECT_FALSE(s.split().ringPanel());
    EXPECT_TRUE(s.switcherWindow());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[WindowSwitcher] HID 层拦截到取消键 keyCode=53，关闭分屏弹窗（不分屏）")));
}

TEST_F(SwitcherSessionTest, TheSplitKeyOpensAndStepsThePopupsAndRefusesAnOtherSpaceCard)
{
    openSession(3);
    // A window the window server lists on no Space counts as elsewhere by its desktop index.
    s.session().cardsForTesting()[0].windowID = 999;
    s.session().cardsForTesting()[0].desktopIndex = 2;
    // The argument is the direction: false opens the popup or steps forward, true steps backward.
    s.split().handleSplitKey(false);
    EXPECT_FALSE(s.split().layoutPopupPanel());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 其他空间卡片禁止分屏，拦截 wid=999 desktopIndex=Optional(2)")));

    s.session().select(1);
    s.split().handleSplitKey(false);
    ASSERT_TRUE(s.split().layoutPopupPanel() && s.split().layoutSelection());
    EXPECT_EQ(s.split().layoutSelection()->kind(), SplitLayoutKind::left);
    s.split().handleSplitKey(true);
    EXPECT_EQ(s.split().layoutSelection()->kind(), SplitLayoutKind::maximize); // wraps backwards
    // From maximize, the last layout, two steps forward wrap to left and go on to right.
    s.split().handleSplitKey(false);
    s.split().handleSplitKey(false);
    EXPECT_EQ(s.split().layoutSelection()->kind(), SplitLayoutKind::right);

    s.split().closeSplitLayoutPopup(true);
    set("switcher.splitLayoutStyle", platform::Value("radial"));
    s.split().handleSplitKey(false);
    ASSERT_TRUE(s.split().ringPanel() && s.split().ringSelection());
    // Unlike the layout popup, which opens on left, the ring opens with nothing chosen.
    EXPECT_FALSE(s.split().ringSelection()->size());
    s.split().handleSplitKey(true); // from no size, back from the last: quarter
    EXPECT_EQ(s.split().ringSelection()->size(), RadialSplitSize::quarter);
}

TEST_F(SwitcherSessionTest, QuickKeysPickALayoutThroughTheTapAndTheReleaseAppliesItOnce)
{
    set("switcherSplitQuickKey.enabled", platform::Value(true));
    set("switcher.autoConfirmOnRelease", platform::Value(true));
    openSession(3);
    env.advance(0.5);
    // No popup: F1 passes.
    sim.events().clearFates();
    sim.events().pressKey({events::KeyCode(122), events::kCommandFlag});
    env.settle();
    // The quick keys belong to the split popup. While none is open, a function key has to pass
    // through even though the setting is on.
    for (const auto& fate : sim.events().fates()) EXPECT_NE(fate.to, sim::EventsBackend::Fate::To::tap);

    s.split().handleSplitKey(false);
    ASSERT_TRUE(s.split().layoutSelection());
    sim.events().pressKey({events::KeyCode(160), events::kCommandFlag}); // Mission Control is F3: top
    env.settle();
    EXPECT_EQ(s.split().layoutSelection()->kind(), SplitLayoutKind::top);
    sim.events().mediaKey(3); // brightness down is F1: left; its key-up is swallowed as well
    env.settle();
    EXPECT_EQ(s.split().layoutSelection()->kind(), SplitLayoutKind::left);
    // Counts the media key's two events, down and up. A key-up let through alone would reach the
    // system without its key-down.
    int tapped = 0;
    for (const auto& fate : sim.events().fates())
        tapped += fate.event.type == events::kEventSystemDefined && fate.to == sim::EventsBackend::Fate::To::tap;
    EXPECT_EQ(tapped, 2);

    sim.events().releaseModifiers(events::kCommandFlag);
    env.advance(0.5);
    // Releasing with a popup open applies the split in place of the normal confirmation, so that
    // entry must be missing while the split's log line appears exactly once.
    EXPECT_EQ(count(QStringLiteral("confirmSelection index=0")), 0);
    EXPECT_EQ(env.log.matching(QStringLiteral("[AppWindowSwitcher] 松键确认分屏 kind=left")).size(), 1);
    EXPECT_FALSE(s.switcherWindow());

    // The ring: a release without a size keeps everything; a quick key's size is applied once.
    set("switcher.splitLayoutStyle", platform::Value("radial"));
    openSession(3);
    env.advance(0.5);
    s.split().handleSplitKey(false);
    sim.events().releaseModifiers(events::kCommandFlag);
    env.advance(0.5);
    EXPECT_TRUE(s.switcherWindow());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 松键确认圆环分屏：无选中尺寸，本次不分屏")));
    // The trigger goes down again so that the release below is a new one. The first release found
    // no size and left the panel and the ring open.
    sim.events().pressModifiers(events::kCommandFlag);
    sim.events().pressKey({events::KeyCode(101), events::kCommandFlag}); // F9: maximize, the full ring
    env.settle();
    ASSERT_TRUE(s.split().ringSelection());
    EXPECT_EQ(s.split().ringSelection()->size(), RadialSplitSize::full);
    sim.events().releaseModifiers(events::kCommandFlag);
    env.advance(0.5);
    EXPECT_EQ(env.log.matching(QStringLiteral("[AppWindowSwitcher] 松键确认分屏 size=full")).size(), 1);
    EXPECT_FALSE(s.switcherWindow());
}

TEST_F(SwitcherSessionTest, CloseFadesOrGoesAtOnceWithACompletionThatRunsBeforeThePanelCloses)
{
    openSession(3);
    env.advance(0.5);
    uint32_t number = s.switcherWindow()->window().windowNumber();
    bool visibleInCompletion = true;
    bool existsInCompletion = false;
    // The close with a completion skips the fade: the panel is already hidden when the completion
    // runs, and no panel is left fading afterwards. The flag starts as true, so a completion that
    // never runs fails the check.
    s.closeSwitcher([&] {
        const auto state = sim.windowing().window(number);
        existsInCompletion = state.has_value();
        visibleInCompletion = state && state->isVisible;
    });
    EXPECT_FALSE(visibleInCompletion);
    EXPECT_THAT(s.panelWindows().fadingOutPanels(), IsEmpty());

    openSession(3);
    env.advance(0.5);
    number = s.switcherWindow()->window().windowNumber();
    s.closeSwitcher();
    ASSERT_EQ(s.panelWindows().fadingOutPanels().size(), 1u);
    // The overlay windows go at once; the panel alone takes part in the fade.
    EXPECT_FALSE(s.panelWindows().overlayWindows().size());
    env.advance(0.2);
    EXPECT_THAT(s.panelWindows().fadingOutPanels(), IsEmpty());
    EXPECT_FALSE(sim.windowing().window(number).has_value() && sim.windowing().window(number)->isVisible);

    // A second close only moves the generations on.
    const int generation = s.session().generation();
    // With no session open a close has nothing to tear down, but it still moves the generation on
    // by one, so work tagged with the older number counts as stale.
    s.closeSwitcher();
    EXPECT_EQ(s.session().generation(), generation + 1);
}

TEST_F(SwitcherSessionTest, ACloseDuringAnotherFadeFinishesItAndStoresItsLiveThumbnailsOnce)
{
    QImage picture(64, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    openSession(3);
    env.advance(0.5);
    // The card and its live box get the same blue picture, which stands for a live frame newer
    // than the one the session captured.
    s.session().thumbnailsForTesting()[0] = picture;
    s.liveThumbnails().frames()->box(101)->setImage(picture);
    const uint32_t number = s.switcherWindow()->window().windowNumber();
    s.closeSwitcher();
    // The session's capture stored its own picture of 101 meanwhile; the live one replaces it.
    const auto storesLivePicture = [this] {
        const std::optional<QImage> stored = SwitcherThumbnailCache::loadDiskThumbnails(cards(1)[0]);
        return stored && stored->pixelColor(stored->width() / 2, stored->height() / 2) == QColor(Qt::blue);
    };
    // The live picture is held back while the panel fades, so the store still gives the session's
    // own capture at this point.
    ASSERT_EQ(s.liveThumbnails().heldFlushPairsForTesting().size(), 1u);
    EXPECT_FALSE(storesLivePicture());

    // The second close does not wait for the fade: it clears the old panel away, logs its number
    // and stores the held picture at once.
    s.closeSwitcher();
    EXPECT_THAT(s.panelWindows().fadingOutPanels(), IsEmpty());
    EXPECT_THAT(s.liveThumbnails().heldFlushPairsForTesting(), IsEmpty());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 清退淡出中旧面板 winNums=[%1]").arg(number)));
    EXPECT_TRUE(storesLivePicture());
    env.advance(0.5); // the first fade's end finds nothing left to do
}

TEST_F(SwitcherSessionTest, TheSwitcherGoesWithASessionOpen)
{
    // A switcher of its own, since the test has to decide when it is destroyed, and the fixture's
    // one lives until the end of the test.
    auto own = std::make_unique<AppWindowSwitcher>();
    sim.events().setModifiers(events::kCommandFlag);
    own->openSwitcherSession(mail(), cards(3), kTab, events::kCommandFlag);
    EXPECT_EQ(monitorCount(), 6);
    own.reset();
    // The monitors are counted across the simulated system and not for one switcher, so 0 means
    // that the destructor took back all of its own.
    EXPECT_EQ(monitorCount(), 0);
    EXPECT_TRUE(sim.events().taps().empty());
    // Gives timers and postponed work time to fire. One that still pointed at the destroyed
    // switcher would run here.
    env.advance(1);

    // A confirmed panel whose views wait for an idle main thread goes with its switcher.
    own = std::make_unique<AppWindowSwitcher>();
    own->openSwitcherSession(mail(), cards(3), kTab, events::kCommandFlag);
    const uint32_t number = own->switcherWindow()->window().windowNumber();
    own->confirmSelection(0);
    // Shows that the confirmed panel's window still exists, waiting to be torn down. Otherwise the
    // check after the reset would pass without the destructor doing anything.
    ASSERT_TRUE(sim.windowing().window(number).has_value());
    own.reset();
    EXPECT_FALSE(sim.windowing().window(number).has_value());
    env.advance(1);
}

} // namespace
} // namespace velmor::test
