/*
 * Exercises posting and observing by writing each handler call into one list and comparing its
 * order. Observers without a queue run inside post(), those with a queue on a later turn that
 * runUntilIdle() provides, and taps run ahead of both. Removing an observer or destroying the
 * centre must also stop deliveries already under way. The last test covers the installed shared
 * centres.
 */
#include "platform/notifications/NotificationCenter.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor::notifications {
namespace {

using platform::Value;

const QString kShowDockChanged = QStringLiteral("app.showDockChanged");
const QString kDidShow = QStringLiteral("velmor.mainWindowDidShow");

class NotificationCenterTest : public ::testing::Test {
protected:
    // Declared first, so it is in place before the centre is made and goes away after it.
    dispatch::VirtualTimeEnvironment env;
    Center center;
    std::vector<QString> calls;

    // Writes who was called and for which name, such as "a:app.showDockChanged", so one comparison
    // of the list checks both the receivers and their order. The handler points to the fixture and
    // must not run after it.
    Handler record(const QString& who)
    {
        return [this, who](const Notification& n) { calls.push_back(who + QLatin1Char(':') + n.name); };
    }
};

TEST_F(NotificationCenterTest, ObserversWithoutQueueRunAtOnceInRegistrationOrder)
{
    // Only the addresses of these two matter; they stand for two different senders.
    int sender = 0, otherSender = 0;
    Observation a(center, center.addObserver(kShowDockChanged, record(QStringLiteral("a"))));
    // Registered without a name, so it hears the other notification as well.
    Observation any(center, center.addObserver(QString(), record(QStringLiteral("any"))));
    Observation fromSender(center, center.addObserver(kShowDockChanged, record(QStringLiteral("sender")), std::nullopt, &sender));
    Observation b(center, center.addObserver(kShowDockChanged, record(QStringLiteral("b"))));

    // Sent by the other sender, so the observer bound to the first one stays silent while the rest
    // keep their order.
    center.post(kShowDockChanged, Value(true), {}, &otherSender);
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("a:app.showDockChanged"), QStringLiteral("any:app.showDockChanged"),
                                           QStringLiteral("b:app.showDockChanged")}));

    calls.clear();
    center.post(kShowDockChanged, Value(false), {}, &sender);
    center.post(kDidShow);
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("a:app.showDockChanged"), QStringLiteral("any:app.showDockChanged"),
                                           QStringLiteral("sender:app.showDockChanged"),
                                           QStringLiteral("b:app.showDockChanged"), QStringLiteral("any:velmor.mainWindowDidShow")}));
}

TEST_F(NotificationCenterTest, PayloadArrivesAsPosted)
{
    std::optional<Notification> seen;
    Observation o(center, center.addObserver(QStringLiteral("AllAppsCommandTabIntercepted"),
                                             [&](const Notification& n) { seen = n; }));
    center.post(QStringLiteral("AllAppsCommandTabIntercepted"), Value(),
                platform::ValueDict{{QStringLiteral("isPressed"), Value(false)}});
    // Stops here if nothing arrived, since the lines below read the optional.
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->object.isNone());
    EXPECT_EQ(seen->userInfo.at(QStringLiteral("isPressed")), Value(false));
}

TEST_F(NotificationCenterTest, ObserverRemovedInsideAHandlerIsNeverCalledAgain)
{
    // Both ids are captured by reference because they are known only after addObserver returns;
    // the handler reads them when the post happens.
    int later = 0;
    int self = 0;
    self = center.addObserver(kDidShow, [&](const Notification& n) {
        calls.push_back(QStringLiteral("self:") + n.name);
        center.removeObserver(later); // one registered after this one, due in this very post
        center.removeObserver(self);
    });
    later = center.addObserver(kDidShow, record(QStringLiteral("later")));
    Observation last(center, center.addObserver(kDidShow, record(QStringLiteral("last"))));

    center.post(kDidShow);
    // Only the last observer is left by now: the first post removed the other two, one of them
    // before its turn came.
    center.post(kDidShow);
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("self:velmor.mainWindowDidShow"),
                                           QStringLiteral("last:velmor.mainWindowDidShow"),
                                           QStringLiteral("last:velmor.mainWindowDidShow")}));
}

TEST_F(NotificationCenterTest, QueuedObserversRunOnALaterTurn)
{
    // Registered first but called second, because its queue gets a turn only after post() has
    // returned.
    Observation queued(center, center.addObserver(kDidShow, record(QStringLiteral("main")), dispatch::main()));
    Observation direct(center, center.addObserver(kDidShow, record(QStringLiteral("direct"))));

    center.post(kDidShow);
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("direct:velmor.mainWindowDidShow")});

    env.runUntilIdle();
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("direct:velmor.mainWindowDidShow"),
                                           QStringLiteral("main:velmor.mainWindowDidShow")}));

    // Removed after the post but before its turn: the delivery is dropped.
    calls.clear();
    center.post(kDidShow);
    queued.reset();
    env.runUntilIdle();
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("direct:velmor.mainWindowDidShow")});
}

TEST_F(NotificationCenterTest, NoDeliveryOutlivesItsCentre)
{
    {
        Center shortLived;
        // The id is not kept and nothing removes the observer, so the end of the centre alone has
        // to cancel the waiting delivery.
        shortLived.addObserver(kDidShow, record(QStringLiteral("main")), dispatch::main());
        shortLived.post(kDidShow);
    }
    env.runUntilIdle();
    EXPECT_TRUE(calls.empty());
}

TEST_F(NotificationCenterTest, TapsSeeEveryPostBeforeDelivery)
{
    Observation o(center, center.addObserver(kDidShow, record(QStringLiteral("observer"))));
    // Added after the observer yet called before it. It also hears a name that nobody observes,
    // and nothing once it is removed.
    const int tap = center.addTap(record(QStringLiteral("tap")));

    center.post(kDidShow);
    center.post(kShowDockChanged, Value(true));
    center.removeTap(tap);
    center.post(kShowDockChanged);

    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("tap:velmor.mainWindowDidShow"),
                                           QStringLiteral("observer:velmor.mainWindowDidShow"),
                                           QStringLiteral("tap:app.showDockChanged")}));
}

TEST(NotificationCentresTest, InstalledCentresAnswerUntilDestroyed)
{
    // A default centre answers even with none installed; its address is kept to check that it is
    // back after the scope ends.
    Center* fallbackDefault = &defaultCenter();
    {
        InstalledCenters centres;
        EXPECT_EQ(&defaultCenter(), &centres.defaultCentre);
        EXPECT_EQ(&workspaceCenter(), &centres.workspaceCentre);
        EXPECT_NE(&defaultCenter(), &workspaceCenter());
    }
    EXPECT_EQ(&defaultCenter(), fallbackDefault);
}

} // namespace
} // namespace velmor::notifications
