/*
 * Checks how a fresh switcher root starts out, how close work is reported, and how hotkey entry
 * points record keys. The fixture registers a trace sink, so entry points called by a test show up
 * as records with their name, arguments and thread. AppWindowSwitcher::shared() answers for the
 * current services root, which is why a test can build a nested AppServices to get an untouched
 * switcher. The close tests write straight into the state of the window closer and the close batch
 * and then ask the switcher for its combined answer, so no window is really closed here.
 */
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveThumbnails.h"

#include "actions/HideConfirmationTokens.h"
#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowingBackend.h"
#include "services/EntryTrace.h"
#include "support/SimEnvironment.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "switcher/SplitController.h"
#include "switcher/SwitcherTitleSize.h"
#include "switcher/WindowActions.h"
#include "thumbnails/ImageConversionContext.h"
#include "thumbnails/SelectedWindowVideoStreamer.h"
#include "switcher/CloseBatch.h"
#include "switcher/TriggerKeys.h"
#include "switcher/WindowCloser.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

// One traced call. The name and arguments are copies, so a test can read them after the call has
// returned.
struct Entry {
    QString name;
    platform::ValueDict args;
    bool onMain = false;
};

// Collects traces for the lifetime of one test. The sink holds a plain pointer to the fixture, so
// registration and removal have to stay paired.
class AppWindowSwitcherTest : public SimTest {
protected:
    AppWindowSwitcherTest()
    {
        // The thread is asked for while the sink runs, so onMain describes where the trace was
        // delivered and not where the test later reads it.
        token = addEntryTraceSink([this](const QString& name, const platform::ValueDict& args) {
            entries.push_back({name, args, dispatch::isMainThread()});
        });
    }
    // The body runs before the members are destroyed, so the sink is gone before the vector it
    // appends to.
    ~AppWindowSwitcherTest() override { removeEntryTraceSink(token); }
    int token = 0;
    // Kept in order of arrival; the hotkey test relies on this when it reads positions 0 and 1.
    std::vector<Entry> entries;
};

TEST_F(AppWindowSwitcherTest, FreshSwitcherHoldsItsInitialStateAndOwnedObjects)
{
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    EXPECT_EQ(&AppWindowSwitcher::shared(), &s);

    EXPECT_EQ(s.switcherWindow(), nullptr);
    EXPECT_FALSE(s.isCloseWorkInFlight());
    EXPECT_EQ(s.panelWindows().titleSize(), SwitcherTitleSize::medium);
    EXPECT_EQ(s.session().selectedIndex(), 0);
    EXPECT_TRUE(s.session().navigatesForward());
    EXPECT_EQ(s.panelWindows().pageDotsCount(), 1);
    EXPECT_EQ(s.session().thumbHeight(), 165.0);
    EXPECT_EQ(s.session().generation(), 0);
    // The ownership token exists from the start, before a session has opened, and the streamer's
    // request token below must be a different one.
    EXPECT_FALSE(s.session().ownershipToken().isNull());
    EXPECT_EQ(s.session().selectedCardRect(), platform::ServerRect{});
    EXPECT_EQ(s.split().ringScaleWidth(), 1.0);
    EXPECT_EQ(s.split().ringScaleHeight(), 1.0);
    // Empty means no key has been seen yet. A key that was pressed and released stays in this map
    // with the value false, as the hotkey test shows.
    EXPECT_TRUE(s.triggerKeys().triggerKeyPhysicalDown().empty());
    EXPECT_EQ(s.triggerKeys().triggerKeyCode(), 0);
    EXPECT_EQ(s.triggerKeys().triggerModifiers(), 0u);
    EXPECT_TRUE(s.session().cards().empty());
    EXPECT_FALSE(s.session().app().has_value());
    EXPECT_TRUE(s.windowCloser().state().closeConfirmationInfos.empty());
    EXPECT_FALSE(s.closeBatch().stateForTesting().cachedLiveWindows.has_value());

    EXPECT_EQ(s.windowActions().focusModeToken()->generation(), 0);
    EXPECT_EQ(s.liveThumbnails().pacer()->interval, 60);
    EXPECT_EQ(s.liveThumbnails().pacer()->frameCount(), 0);
    EXPECT_EQ(s.liveThumbnails().pacer()->link, nullptr);
    EXPECT_EQ(s.liveThumbnails().frames()->boxCount(), 0u);
    // The request and token fields belong to the concrete streamer, hence the cast. A failed cast
    // gives null, and the assertion stops the test before the pointer is used.
    auto* streamer = dynamic_cast<SelectedWindowVideoStreamer*>(s.liveThumbnails().videoStreamer().get());
    ASSERT_NE(streamer, nullptr);
    EXPECT_FALSE(streamer->request.has_value());
    EXPECT_FALSE(streamer->requestToken.isNull());
    EXPECT_NE(streamer->requestToken, s.session().ownershipToken());
    EXPECT_FALSE(streamer->startTask);
    EXPECT_FALSE(streamer->streamingWindowID.has_value());
}

TEST_F(AppWindowSwitcherTest, CreatingTheSwitcherOpensNoWindowMonitorTapOrTimer)
{
    // Timers and display links are compared with a reading taken just before, so ones that already
    // ran do not count. Windows, taps, monitors and pending tasks are expected to be absent
    // outright.
    const dispatch::LiveCounts before = dispatch::liveCounts();
    AppWindowSwitcher::shared();
    EXPECT_EQ(dispatch::liveCounts().timers, before.timers);
    EXPECT_EQ(dispatch::liveCounts().displayLinks, before.displayLinks);
    EXPECT_TRUE(sim.windowing().windows().empty());
    EXPECT_TRUE(sim.events().taps().empty());
    EXPECT_TRUE(sim.events().monitors().empty());
    EXPECT_EQ(env.time.pendingTaskCount(), 0u);
}

TEST_F(AppWindowSwitcherTest, EachRootHasItsOwnSwitcherAndTablesButOneImageContext)
{
    AppWindowSwitcher* first = &AppWindowSwitcher::shared();
    const ImageConversionContext* context = &ImageConversionContext::shared();
    EXPECT_EQ(&ImageConversionContext::shared(), context);
    EXPECT_FALSE(context->colorManaged);
    EXPECT_FALSE(context->cachesIntermediates);
    // Written into the outer root's table. The nested root must not see it, and it must still be
    // there once that root has gone.
    hideConfirmationTokens()[501] = QUuid::createUuid();
    {
        // While this object lives, shared() answers for it; at the end of the block the outer root
        // answers again. The image context is the exception and keeps one address across both
        // roots.
        AppServices inner;
        EXPECT_NE(&AppWindowSwitcher::shared(), first);
        EXPECT_TRUE(hideConfirmationTokens().empty());
        EXPECT_EQ(&ImageConversionContext::shared(), context);
    }
    EXPECT_EQ(hideConfirmationTokens().size(), 1u);
}

// The five tests are made in order; each case sets only what its test looks at.
TEST_F(AppWindowSwitcherTest, CloseWorkIsInFlightWhileAnyKindOfCloseWorkRuns)
{
    // Each case switches on a single piece of state, so a condition dropped from the combined
    // answer fails under its own name.
    struct Case {
        const char* name;
        std::function<void(AppWindowSwitcher&)> set;
    };
    const Case cases[] = {
        {"pendingCloseWindowIDs", [](AppWindowSwitcher& s) { s.windowCloser().stateForTesting().pendingCloseWindowIDs = {101}; }},
        {"closeQueue", [](AppWindowSwitcher& s) { s.closeBatch().stateForTesting().closeQueue = {102}; }},
        {"playingCloseEffectIDs", [](AppWindowSwitcher& s) { s.closeBatch().stateForTesting().playingCloseEffectIDs = {103}; }},
        {"closeGhostInfo", [](AppWindowSwitcher& s) { s.closeBatch().stateForTesting().closeGhostInfo[104] = AXWindowInfo{.windowID = 104}; }},
        {"isClosePageTurnInFlight", [](AppWindowSwitcher& s) { s.closeBatch().stateForTesting().isClosePageTurnInFlight = true; }},
        {"isCloseShrinkInFlight", [](AppWindowSwitcher& s) { s.closeBatch().stateForTesting().isCloseShrinkInFlight = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A root per case keeps the state set by one case out of the next; without it the first
        // check would fail from the second case on.
        AppServices root;
        AppWindowSwitcher& s = AppWindowSwitcher::shared();
        EXPECT_FALSE(s.isCloseWorkInFlight());
        c.set(s);
        EXPECT_TRUE(s.isCloseWorkInFlight());
    }
    // Bookkeeping sets alone are no close work.
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    // The cases' roots are gone, so this is the fixture's own switcher, which no case has touched.
    // Revealed, silent and pruned entries only describe cards and must not keep the switcher busy.
    s.closeBatch().stateForTesting().revealedCloseWindowIDs = {1};
    s.closeBatch().stateForTesting().silentCloseWindowIDs = {2};
    s.closeBatch().stateForTesting().optimisticallyPrunedCards[3] = PrunedCloseCard{.index = 0, .info = AXWindowInfo{.windowID = 3}};
    EXPECT_FALSE(s.isCloseWorkInFlight());
}

// This union differs from the in-flight check: silent windows count as closing here though they
// are no close work there, while a playing effect counts there but not here.
TEST_F(AppWindowSwitcherTest, ClosingWindowsGatherEveryCloseInProgress)
{
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    s.windowCloser().stateForTesting().pendingCloseWindowIDs = {5, 1};
    // Window 5 is also pending above; the result is a set, so it appears once.
    s.closeBatch().stateForTesting().closeQueue = {2, 5};
    s.closeBatch().stateForTesting().closeGhostInfo[3] = AXWindowInfo{.windowID = 3};
    s.closeBatch().stateForTesting().silentCloseWindowIDs = {4};
    s.windowCloser().stateForTesting().hiddenClosePreflightWindowIDs = {6};
    s.closeBatch().stateForTesting().revealedCloseWindowIDs = {7};
    s.closeBatch().stateForTesting().playingCloseEffectIDs = {8};
    // 7 and 8 are missing on purpose: being revealed or having an effect playing does not by
    // itself make a window a closing one.
    EXPECT_EQ(s.closingWindowIDs(), (std::set<uint32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(AppWindowSwitcherTest, HotKeyEntryPointsHopToMainAndTrackThePhysicalKeys)
{
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    // The lambda borrows the local reference, so the settle below has to run it before the test
    // ends. Starting on another queue is what makes the main-thread check meaningful.
    dispatch::queue(QStringLiteral("test.hotkeys")).async([&] {
        switcher.handleAppHotkeyPressed(QStringLiteral("com.apple.mail"), QStringLiteral("/Applications/Mail.app"), 18,
                                        0x100000);
    });
    env.settle();
    // Mail does not run: the press goes on to its launch.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, QStringLiteral("launchApplication"));
    // The press was made on the test queue, yet its trace arrives on main, which shows the hop
    // comes before the handler's work.
    EXPECT_TRUE(entries[0].onMain);
    EXPECT_EQ(entries[0].name, QStringLiteral("handleAppHotkeyPressed"));
    EXPECT_EQ(entries[0].args.at(QStringLiteral("bundleID")).asString(), QStringLiteral("com.apple.mail"));
    EXPECT_EQ(entries[0].args.at(QStringLiteral("keyCode")).asInt64(), 18);
    EXPECT_EQ(entries[0].args.at(QStringLiteral("modifiers")).asInt64(), 0x100000);
    EXPECT_TRUE(switcher.triggerKeys().isKeyPhysicallyDown(18));

    // The second press adds key 48 without releasing 18, so both are down until the key-up that
    // follows.
    switcher.handleAllAppsHotkeyPressed(48, 0x100000);
    EXPECT_TRUE(switcher.triggerKeys().isKeyPhysicallyDown(48));
    switcher.handleTriggerKeyUp(18);
    EXPECT_FALSE(switcher.triggerKeys().isKeyPhysicallyDown(18));
    EXPECT_TRUE(switcher.triggerKeys().isKeyPhysicallyDown(48));
    // A release marks the key false and keeps its entry; 18 stays in the map beside 48, which is
    // still held.
    EXPECT_EQ(switcher.triggerKeys().triggerKeyPhysicalDown(), (std::map<events::KeyCode, bool>{{18, false}, {48, true}}));
    EXPECT_EQ(entries.back().name, QStringLiteral("handleTriggerKeyUp"));
}

} // namespace
} // namespace velmor::test
