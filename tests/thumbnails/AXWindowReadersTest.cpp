// The window attribute readers: each value as the element reports it, and the fixed default for a
// missing, mistyped or dead one.

#include "thumbnails/AXWindowReaders.h"

#include "platform/ax/Accessibility.h"

#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

// Runs the readers against a simulated application that has an ordinary window, a dialog and a
// minimized window with an empty title. The fixture opens them and settles the environment;
// elementOf then finds a window's element through the application's window list, and answer plants
// a wrong value for one attribute of one window. Tests fetch their elements first, so that a
// planted fault or a closed window meets a reader that already holds its element. The last test
// counts attribute reads as well as checking a result.
constexpr int32_t kMailPid = 501;

class AXWindowReadersTest : public SimTest {
protected:
    AXWindowReadersTest()
    {
        sim.addDisplay({.id = 1}).addSpace({.id = 11, .display = 1});
        sim.launchApp({.pid = kMailPid, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        sim.openWindow({.wid = 101, .pid = kMailPid, .title = QStringLiteral("Inbox – 收件箱"), .spaces = {11}});
        sim.openWindow({.wid = 102, .pid = kMailPid, .title = QStringLiteral("Find"), .spaces = {11},
                        .subrole = ax::kAXDialogSubrole});
        sim.openWindow({.wid = 103, .pid = kMailPid, .title = QString(), .spaces = {11}, .minimized = true});
        env.settle();
    }

    ax::Element elementOf(uint32_t wid)
    {
        const auto r = ax::copyAttribute(ax::createApplication(kMailPid), ax::kAXWindowsAttribute);
        if (r.ok())
            for (const platform::Value& v : *r.value.asArray())
                if (ax::getWindow(*v.asElement()).wid == wid) return *v.asElement();
        // An unknown window records a failure but does not stop the test, which goes on with an
        // empty element.
        ADD_FAILURE() << "no element of window " << wid;
        return {};
    }
    void answer(uint32_t wid, const QString& attribute, const platform::Value& value)
    {
        // The fault is tied to one attribute and one window, so other reads still reach the
        // simulated element.
        sim.faults().add({.service = "ax", .call = "copyAttribute", .detail = attribute, .wid = wid,
                          .answer = sim::FaultAnswer::of(value)});
    }
};

TEST_F(AXWindowReadersTest, ReadersGiveTheElementsValues)
{
    const ax::Element inbox = elementOf(101);
    const ax::Element dialog = elementOf(102);
    const ax::Element minimized = elementOf(103);
    EXPECT_EQ(axWindowTitle(inbox), QStringLiteral("Inbox – 收件箱"));
    EXPECT_EQ(axWindowTitle(minimized), QString());
    EXPECT_FALSE(axWindowIsMinimized(inbox));
    EXPECT_TRUE(axWindowIsMinimized(minimized));
    EXPECT_TRUE(axIsWindowRole(dialog));
    EXPECT_FALSE(axIsStandardWindow(dialog));
    EXPECT_TRUE(axIsStandardWindow(inbox));
}

TEST_F(AXWindowReadersTest, MissingMistypedOrDeadValuesGiveTheDefaults)
{
    const ax::Element inbox = elementOf(101);
    const ax::Element minimized = elementOf(103);
    answer(101, ax::kAXTitleAttribute, platform::Value(5));
    // Window 103 really is minimized, so a false result can come only from the default for a
    // mistyped value.
    answer(103, ax::kAXMinimizedAttribute, platform::Value("yes"));
    EXPECT_EQ(axWindowTitle(inbox), QString());
    EXPECT_FALSE(axWindowIsMinimized(minimized));
    // The next fault concerns the same title attribute, so the mistyped answer has to go first.
    sim.faults().clear();

    sim.faults().add({.service = "ax", .call = "copyAttribute", .detail = ax::kAXTitleAttribute, .wid = 101,
                      .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorNoValue)});
    EXPECT_EQ(axWindowTitle(inbox), QString());
    sim.faults().clear();

    // The element fetched above outlives its window, and the readers below are given that stale
    // element.
    sim.close(101);
    env.settle();
    EXPECT_EQ(axWindowTitle(inbox), QString());
    EXPECT_FALSE(axWindowIsMinimized(inbox));
    EXPECT_FALSE(axIsWindowRole(inbox));
    EXPECT_FALSE(axIsStandardWindow(inbox));
}

TEST_F(AXWindowReadersTest, TheSubroleIsReadOnlyAfterTheRolePassed)
{
    const ax::Element inbox = elementOf(101);
    answer(101, ax::kAXRoleAttribute, platform::Value("AXSheet"));
    // Tracing starts after elementOf, which itself calls copyAttribute and would otherwise upset
    // the count below.
    sim.recorder().setTraceReads(true);
    EXPECT_FALSE(axIsStandardWindow(inbox));
    int subroleReads = 0;
    for (const sim::CallRecord& c : sim.recorder().calls("ax", "copyAttribute"))
        if (c.arg("attribute") == platform::Value(ax::kAXSubroleAttribute)) ++subroleReads;
    EXPECT_EQ(subroleReads, 0);
    // The single read is that of the role: AXSheet already rules the window out.
    EXPECT_EQ(sim.recorder().count("ax", "copyAttribute"), 1);
}

} // namespace
} // namespace velmor::test
