/*
 * Sets up an app and its windows in the simulated system, then calls the accessibility functions
 * and checks the status codes, values and handles they answer with. Most tests take a handle
 * first, change the system through sim, and use the old handle again, since what a handle answers
 * after a change is the point. Time is simulated as well: calls that cost time move
 * dispatch::uptime, and observer callbacks need env.settle before they arrive. The helpers at the
 * top ask anew on each call, so they show what the app publishes at that moment.
 */
#include "platform/ax/Accessibility.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sim/AxBackend.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using platform::Value;
using platform::ValueArray;

// A failed call gives an empty list, the same as an app without windows, so tests of failures look
// at the status themselves.
std::vector<ax::Element> publishedWindows(int32_t pid)
{
    auto r = ax::copyAttribute(ax::createApplication(pid), ax::kAXWindowsAttribute);
    std::vector<ax::Element> out;
    if (r.ok())
        for (const Value& v : *r.value.asArray()) out.push_back(*v.asElement());
    return out;
}

// Keeps the order in which the app publishes its windows; tests rely on it to see which one is in
// front.
std::vector<uint32_t> publishedWids(int32_t pid)
{
    std::vector<uint32_t> out;
    for (const ax::Element& e : publishedWindows(pid)) out.push_back(ax::getWindow(e).wid);
    return out;
}

// Empty if the window is not published now, for instance because it is on another Space. The tests
// dereference the result directly, so they must ask for a published window.
std::optional<ax::Element> elementOf(int32_t pid, uint32_t wid)
{
    for (const ax::Element& e : publishedWindows(pid))
        if (ax::getWindow(e).wid == wid) return e;
    return std::nullopt;
}

ax::Status titleStatus(const ax::Element& e) { return ax::copyAttribute(e, ax::kAXTitleAttribute).status; }

// Spaces 11 (current) and 12; Mail (501) with windows 101, 102 on 11 and 103 on 12.
class SimAccessibilityTest : public test::SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay({.id = 1}).addSpace({.id = 11}).addSpace({.id = 12});
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                       .frontmost = true});
        // The order of opening matters: a later window goes in front, so the app lists 102 before
        // 101, and 102 has the focus.
        sim.openWindow({.wid = 101, .pid = 501, .title = QStringLiteral("Inbox"), .spaces = {11}})
            .openWindow({.wid = 102, .pid = 501, .title = QStringLiteral("Draft"), .spaces = {11}})
            .openWindow({.wid = 103, .pid = 501, .title = QStringLiteral("Archive"), .spaces = {12}});
        env.settle();
    }
};

TEST_F(SimAccessibilityTest, AppPublishesOnlyCurrentSpaceWindowsByDefault)
{
    // 103 is left out because its Space is not the current one; switching to Space 12 turns the
    // list around.
    EXPECT_THAT(publishedWids(501), ::testing::ElementsAre(102, 101));
    sim.switchSpace(12);
    EXPECT_THAT(publishedWids(501), ::testing::ElementsAre(103));

    // An app can be set to list its windows from all Spaces, which brings the count to 3.
    sim::AppBehaviour listsAll;
    listsAll.listsAllSpaces = true;
    sim.setBehaviour(501, listsAll);
    EXPECT_EQ(publishedWids(501).size(), 3u);
}

TEST_F(SimAccessibilityTest, ClosedWindowsElementGoesStaleWhileOthersKeepWorking)
{
    // Both handles are taken before the close, as a closed window can no longer be looked up.
    const ax::Element inbox = *elementOf(501, 101);
    const ax::Element draft = *elementOf(501, 102);
    sim.close(101);
    EXPECT_EQ(titleStatus(inbox), ax::kAXErrorInvalidUIElement);
    EXPECT_EQ(ax::getWindow(inbox).status, ax::kAXErrorInvalidUIElement);
    EXPECT_EQ(ax::copyAttribute(draft, ax::kAXTitleAttribute).value, Value(QStringLiteral("Draft")));
    EXPECT_THAT(publishedWids(501), ::testing::ElementsAre(102));
}

TEST_F(SimAccessibilityTest, ReplacedElementIsStaleWhileAFreshHandleWorks)
{
    const ax::Element old = *elementOf(501, 101);
    // The window keeps its id but gets a new element. Code that holds on to a handle therefore has
    // to look the window up again, although the window never closed.
    sim.replaceElement(101);
    EXPECT_EQ(titleStatus(old), ax::kAXErrorInvalidUIElement);
    const ax::Element fresh = *elementOf(501, 101);
    EXPECT_EQ(titleStatus(fresh), ax::kAXErrorSuccess);
    EXPECT_FALSE(fresh == old);
}

TEST_F(SimAccessibilityTest, EveryCallHandsOutEqualButNeverIdenticalHandles)
{
    const ax::Element first = *elementOf(501, 101);
    const ax::Element second = *elementOf(501, 101);
    // Equality says that two handles mean the same element, same() that they are one handle. Equal
    // handles must also hash alike, or a hashed container would hold one element twice.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(std::hash<ax::Element>()(first), std::hash<ax::Element>()(second));
    EXPECT_FALSE(first.same(second));
    // Copying keeps the handle's identity; asking the app again does not.
    const ax::Element copy = first;
    EXPECT_TRUE(copy.same(first));

    const auto focused = ax::copyAttribute(ax::createApplication(501), ax::kAXFocusedWindowAttribute);
    ASSERT_TRUE(focused.ok());
    EXPECT_TRUE(*focused.value.asElement() == *elementOf(501, 102));
    EXPECT_FALSE(focused.value.asElement()->same(*elementOf(501, 102)));
}

TEST_F(SimAccessibilityTest, ElementKindsAnswerAsTheirWindowsDo)
{
    sim.openWindow({.wid = 201, .pid = 501, .spaces = {11}, .element = sim::ElementKind::none})
        .openWindow({.wid = 202, .pid = 501, .spaces = {11}, .element = sim::ElementKind::stale})
        .openWindow({.wid = 203, .pid = 501, .spaces = {11}, .element = sim::ElementKind::husk});
    // The four are 101, 102, 202 and 203. The stale element is still listed, although calls on it
    // fail.
    const auto wids = publishedWindows(501);
    EXPECT_EQ(wids.size(), 4u) << "a surface without element is not published";

    const sim::Window stale = *sim.window(202);
    // Built from the element id instead of searching the published list by window id, as a stale
    // element need not answer with one.
    const ax::Element staleElement = ax::createWithRemoteToken(ax::remoteToken(501, stale.elementId)).value();
    EXPECT_EQ(titleStatus(staleElement), ax::kAXErrorInvalidUIElement);

    const ax::Element husk = *elementOf(501, 203);
    // A husk still answers but reports a size of 0 by 0, while an ordinary window opened without a
    // size has 800 by 600.
    EXPECT_EQ(ax::copyAttribute(husk, ax::kAXSizeAttribute).value, Value(platform::Size{0, 0}));
    EXPECT_EQ(ax::copyAttribute(*elementOf(501, 101), ax::kAXSizeAttribute).value, Value(platform::Size{800, 600}));
}

TEST_F(SimAccessibilityTest, RemoteTokenFindsWindowElementsAndEachTryCostsTime)
{
    // 103 is on the Space that is not current, so the published list would not contain it.
    const uint64_t id = sim.window(103)->elementId;
    const double before = dispatch::uptime();
    const auto found = ax::createWithRemoteToken(ax::remoteToken(501, id));
    // One try costs 20 microseconds of simulated time, so a search through many ids has a cost
    // that tests can measure.
    EXPECT_NEAR(dispatch::uptime() - before, 20e-6, 1e-9);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(ax::getWindow(*found).wid, 103u) << "other-Space windows are reachable by token";

    EXPECT_FALSE(ax::createWithRemoteToken(ax::remoteToken(501, 99999)).has_value());
    EXPECT_FALSE(ax::createWithRemoteToken(QByteArray(20, '\0')).has_value());
    // The negative pid and the id made of eight different bytes would show a lost sign, swapped
    // bytes or a cut-off half after the round trip.
    const auto parts = ax::parseRemoteToken(ax::remoteToken(-3, 0x1122334455667788ull));
    EXPECT_EQ(parts, (ax::RemoteTokenParts{-3, 0x1122334455667788ull}));

    // The base applies to windows opened from now on, and the first of them gets the base itself.
    sim.setElementIdBase(501, 200000);
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {11}});
    EXPECT_EQ(sim.window(104)->elementId, 200000u);
}

TEST_F(SimAccessibilityTest, HungAppFailsAfterTheMessagingTimeout)
{
    sim::AppBehaviour hung;
    hung.hung = true;
    sim.setBehaviour(501, hung);
    const ax::Element app = ax::createApplication(501);

    double before = dispatch::uptime();
    EXPECT_EQ(ax::copyAttribute(app, ax::kAXWindowsAttribute).status, ax::kAXErrorCannotComplete);
    // Waiting moves the simulated clock, so the time-out can be compared exactly and the test does
    // not really wait.
    EXPECT_DOUBLE_EQ(dispatch::uptime() - before, 6.0) << "before a time-out is set";

    // Set on the system-wide element, the time-out also holds for the app handle created before
    // it.
    ASSERT_EQ(ax::setMessagingTimeout(ax::systemWide(), 1.0f), ax::kAXErrorSuccess);
    before = dispatch::uptime();
    EXPECT_EQ(ax::copyAttribute(app, ax::kAXWindowsAttribute).status, ax::kAXErrorCannotComplete);
    EXPECT_DOUBLE_EQ(dispatch::uptime() - before, 1.0);
}

TEST_F(SimAccessibilityTest, UntrustedCallsFailAndThePromptIsCounted)
{
    sim.setTrusted(false);
    EXPECT_FALSE(ax::isProcessTrusted());
    EXPECT_EQ(ax::copyAttribute(ax::createApplication(501), ax::kAXWindowsAttribute).status, ax::kAXErrorAPIDisabled);
    EXPECT_EQ(ax::createObserver(501, [](auto&&...) {}).status, ax::kAXErrorAPIDisabled);

    // Of these two calls, the one with the prompt option counts as a prompt. Once the app is
    // trusted, the same option no longer adds to the count.
    EXPECT_FALSE(ax::isProcessTrustedWithOptions({{ax::kAXTrustedCheckOptionPrompt, Value(true)}}));
    EXPECT_FALSE(ax::isProcessTrustedWithOptions({}));
    EXPECT_EQ(sim.trustPromptCount(), 1);

    sim.setTrusted(true);
    EXPECT_TRUE(ax::isProcessTrustedWithOptions({{ax::kAXTrustedCheckOptionPrompt, Value(true)}}));
    EXPECT_EQ(sim.trustPromptCount(), 1);
}

TEST_F(SimAccessibilityTest, MinimizeWritesFollowTheAppsKnob)
{
    struct Case {
        sim::Honour honour;
        bool minimizedAtOnce;
        bool minimizedLater;
    };
    // The three cases are a write that works at once, one that never takes effect, and one that
    // takes effect after lateDelay.
    for (const Case c : {Case{sim::Honour::yes, true, true}, Case{sim::Honour::ignored, false, false},
                         Case{sim::Honour::late, false, true}}) {
        SCOPED_TRACE(int(c.honour));
        // Undoes what the case before left behind, so each case starts with a window that is not
        // minimized.
        sim.restore(101);
        sim::AppBehaviour behaviour;
        behaviour.minimize = c.honour;
        sim.setBehaviour(501, behaviour);
        const ax::Element inbox = *elementOf(501, 101);
        EXPECT_EQ(ax::setAttribute(inbox, ax::kAXMinimizedAttribute, Value(true)), ax::kAXErrorSuccess)
            << "an accepted write answers 0 whether or not it takes effect";
        // Looked at before any time passes and again after the delay; the first look alone could
        // not tell a late write from an ignored one.
        EXPECT_EQ(sim.window(101)->minimized, c.minimizedAtOnce);
        env.advance(behaviour.lateDelay);
        EXPECT_EQ(sim.window(101)->minimized, c.minimizedLater);
    }
    // One write per case is recorded, the ignored one included: the record shows what was asked,
    // not what took effect.
    EXPECT_EQ(sim.recorder().axWrites(101).size(), 3u);
    // The attribute takes a boolean, and the number 1 is not accepted in its place.
    EXPECT_EQ(ax::setAttribute(*elementOf(501, 102), ax::kAXMinimizedAttribute, Value(1)), ax::kAXErrorIllegalArgument);
}

TEST_F(SimAccessibilityTest, CloseButtonPressClosesAndRaiseReordersWithinTheApp)
{
    const ax::Element inbox = *elementOf(501, 101);
    // Raising puts 101 ahead of 102 in the app's own list, the reverse of the order they were
    // opened in.
    EXPECT_EQ(ax::performAction(inbox, ax::kAXRaiseAction), ax::kAXErrorSuccess);
    EXPECT_THAT(publishedWids(501), ::testing::ElementsAre(101, 102));
    // A window has no close action of its own. Closing goes through its close button, an element
    // fetched as an attribute and then pressed.
    EXPECT_EQ(ax::performAction(inbox, ax::kAXCloseAction), ax::kAXErrorActionUnsupported);

    const auto button = ax::copyAttribute(inbox, ax::kAXCloseButtonAttribute);
    ASSERT_TRUE(button.ok());
    EXPECT_EQ(ax::copyAttribute(*button.value.asElement(), ax::kAXSubroleAttribute).value,
              Value(ax::kAXCloseButtonSubrole));
    EXPECT_EQ(ax::performAction(*button.value.asElement(), ax::kAXPressAction), ax::kAXErrorSuccess);
    EXPECT_FALSE(sim.window(101).has_value());
}

TEST_F(SimAccessibilityTest, TerminatedAppsHandlesAllFail)
{
    const ax::Element app = ax::createApplication(501);
    const ax::Element inbox = *elementOf(501, 101);
    sim.terminateApp(501);
    // After the app has ended, its windows' handles answer cannotComplete too, not
    // invalidUIElement as after a single window closes; the status tells the two apart.
    EXPECT_EQ(ax::copyAttribute(app, ax::kAXWindowsAttribute).status, ax::kAXErrorCannotComplete);
    EXPECT_EQ(titleStatus(inbox), ax::kAXErrorCannotComplete);
    EXPECT_FALSE(ax::createApplication(501).isNull()) << "creating never fails; its calls do";
}

// Observers: callbacks on main after the change, only while in the run loop and registered.
TEST_F(SimAccessibilityTest, ObserverCallbacksArriveOnALaterMainTurn)
{
    // The callback writes here by reference, so the observer is dropped at the end of the test
    // while the list is still alive.
    std::vector<std::pair<QString, ax::Element>> seen;
    auto created = ax::createObserver(501, [&](const ax::Observer&, const ax::Element& e, const QString& name, void*) {
        seen.emplace_back(name, e);
    });
    ASSERT_EQ(created.status, ax::kAXErrorSuccess);
    const ax::Element app = ax::createApplication(501);
    const ax::Element inbox = *elementOf(501, 101);
    EXPECT_EQ(ax::addNotification(created.observer, app, ax::kAXWindowCreatedNotification), ax::kAXErrorSuccess);
    EXPECT_EQ(ax::addNotification(created.observer, inbox, ax::kAXUIElementDestroyedNotification), ax::kAXErrorSuccess);
    // The same element and notification can be registered once; a second try is refused with a
    // status of its own.
    EXPECT_EQ(ax::addNotification(created.observer, inbox, ax::kAXUIElementDestroyedNotification),
              ax::kAXErrorNotificationAlreadyRegistered);

    // 101 has a registration, but its notification is dropped, not kept for later: after the
    // observer joins the run loop, the first callback is the one for 105.
    sim.close(101);
    env.settle();
    EXPECT_TRUE(seen.empty()) << "not in the run loop yet";

    ax::addToMainRunLoop(created.observer);
    sim.openWindow({.wid = 105, .pid = 501, .spaces = {11}});
    EXPECT_TRUE(seen.empty()) << "never inside the change";
    env.settle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, ax::kAXWindowCreatedNotification);
    EXPECT_EQ(ax::getWindow(seen[0].second).wid, 105u);

    const ax::Element draft = *elementOf(501, 102);
    // A destroyed notification is registered on the window's element, a created one on the app, as
    // the new window has no element to register beforehand.
    ax::addNotification(created.observer, draft, ax::kAXUIElementDestroyedNotification);
    sim.close(102);
    env.settle();
    ASSERT_EQ(seen.size(), 2u);
    // The callback brings a new handle that equals the stored one, so it can be matched by
    // equality though not by same(). The window is gone, so asking it for its id fails.
    EXPECT_TRUE(seen[1].second == draft);
    EXPECT_FALSE(seen[1].second.same(draft));
    EXPECT_NE(ax::getWindow(seen[1].second).status, ax::kAXErrorSuccess);

    // After the removal 106 opens unnoticed, and the count stays at 2.
    EXPECT_EQ(ax::removeNotification(created.observer, app, ax::kAXWindowCreatedNotification), ax::kAXErrorSuccess);
    sim.openWindow({.wid = 106, .pid = 501, .spaces = {11}});
    env.settle();
    EXPECT_EQ(seen.size(), 2u);

    // Dropping the test's reference must end the observer, even though it was added to the run
    // loop.
    created.observer = {};
    EXPECT_EQ(sim.ax().liveObserverCount(), 0);
}

} // namespace
} // namespace velmor
