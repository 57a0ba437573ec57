/*
 * Panels are ordered, made key, centred and destroyed, and the simulated window model is then
 * asked what it holds. The tests go through the public Panel calls and read the result back from
 * sim.windowing(), or from the panel's own frame. Each starts from a single default display that
 * has settled.
 */
#include "platform/screens/Panel.h"
#include "platform/sim/WindowingBackend.h"
#include "support/SimEnvironment.h"

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

class PanelTest : public SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay({});
        env.settle();
    }
    // Keeps the model's own order, which the tests below read as front to back.
    std::vector<QString> onScreen()
    {
        std::vector<QString> roles;
        for (const auto& w : sim.windowing().windows())
            if (w.isVisible) roles.push_back(w.role);
        return roles;
    }
};

TEST_F(PanelTest, WindowsStackByLevelThenByOrderingAndLeaveTheModelWhenDestroyed)
{
    screens::WindowState toastState;
    toastState.level = 102;
    screens::Panel main(QStringLiteral("main"));
    auto toast = std::make_unique<screens::Panel>(QStringLiteral("toast"), toastState);
    screens::Panel other(QStringLiteral("other"));
    toast->orderFrontRegardless();
    main.orderFrontRegardless();
    other.orderFrontRegardless();
    // The toast was ordered in first, yet its level 102 keeps it ahead of the two windows at the
    // default level.
    EXPECT_EQ(onScreen(), (std::vector<QString>{"toast", "other", "main"}));
    main.orderFrontRegardless();
    EXPECT_EQ(onScreen(), (std::vector<QString>{"toast", "main", "other"}));
    toast.reset();
    other.orderOut();
    EXPECT_EQ(onScreen(), (std::vector<QString>{"main"}));
    // An ordered-out window stays in the model, unlike a destroyed one: main and other remain.
    EXPECT_EQ(sim.windowing().windows().size(), 2u);
}

TEST_F(PanelTest, OnlyOneWindowIsKeyAndOnlyWindowsThatMayBecomeKeyAre)
{
    screens::WindowState keyable;
    keyable.canBecomeKey = true;
    screens::Panel a(QStringLiteral("a"), keyable), b(QStringLiteral("b"), keyable), c(QStringLiteral("c"));
    a.makeKeyAndOrderFront();
    b.makeKeyAndOrderFront();
    // With the default state c may not become key, so this call must leave b key.
    c.makeKeyAndOrderFront();
    const auto windows = sim.windowing().windows();
    for (const auto& w : windows) EXPECT_EQ(w.isKey, w.role == QStringLiteral("b")) << w.role.toStdString();
}

TEST_F(PanelTest, CenterUsesTheVisibleFrameOfItsScreen)
{
    screens::Panel p(QStringLiteral("p"));
    p.setFrame({0, 0, 400, 200});
    // Across, (1440 − 400) / 2 = 520; up, (875 − 200) / 2 = 337.5, so halves are not rounded.
    p.center();
    // 1440 × 900 with a 25-point menu bar: the visible frame is (0, 0, 1440, 875) in screen coordinates.
    EXPECT_EQ(p.frame(), (platform::ScreenRect{520, 337.5, 400, 200}));
}

} // namespace
} // namespace velmor::test
