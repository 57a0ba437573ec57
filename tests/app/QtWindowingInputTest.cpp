// The input a real display hands our windows through Qt (under the offscreen platform, the events
// are given to the native window as the display's are): each reaches the window's receiver or a
// widget, once.

#include "platform/events/Events.h"
#include "platform/screens/EventReceiver.h"
#include "platform/screens/Panel.h"
#include "platform/screens/QtKeyEvents.h"
#include "platform/screens/QtWindowing.h"
#include "platform/screens/Windowing.h"
#include "support/SimEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmor::test {
namespace {

// What one of our windows is handed after our local monitors.
class InputSink final : public screens::EventReceiver {
public:
    explicit InputSink(bool pointer = false) : pointer(pointer) {}
    void sendEvent(const events::AppEvent& event) override
    {
        kept.push_back(event);
        if (onEvent) onEvent(event);
    }
    bool takesPointer() const override { return pointer; }
    std::vector<events::AppEvent> kept;
    std::function<void(const events::AppEvent&)> onEvent;

private:
    bool pointer;
};

// Counts the input Qt hands the widget itself.
class InputCountingWidget final : public QWidget {
public:
    int keys = 0;
    int mouse = 0;
    int wheels = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++mouse; }
    void mouseReleaseEvent(QMouseEvent*) override { ++mouse; }
    void mouseMoveEvent(QMouseEvent*) override { ++mouse; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
};

// The real window model over a simulated display, with one shown window of a counting widget,
// 200 × 100.
class QtWindowingInputTest : public ::testing::Test {
protected:
    QtWindowingInputTest()
    {
        env.sim.addDisplay({});
        env.settle();
        ensureQtApplication();
        previous = screens::installWindowing(&windowing);
        panel = std::make_unique<screens::Panel>(QStringLiteral("input"));
        panel->setContentView(&content);
        panel->setFrame({100, 100, 200, 100});
        panel->orderFrontRegardless();
    }
    ~QtWindowingInputTest() override
    {
        panel.reset();
        screens::installWindowing(previous);
    }

    // As the display hands an event: to the native window.
    void fromDisplay(QEvent& event) { QCoreApplication::sendEvent(content.windowHandle(), &event); }
    void keyFromDisplay(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        fromDisplay(press);
    }
    void mouseFromDisplay(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent mouse(type, at, at, QPointF(content.mapToGlobal(at.toPoint())), button, held, {});
        fromDisplay(mouse);
    }
    void wheelFromDisplay(QPointF at, QPoint pixels, QPoint angle)
    {
        QWheelEvent wheel(at, QPointF(content.mapToGlobal(at.toPoint())), pixels, angle, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        fromDisplay(wheel);
    }

    SimEnvironment env;
    screens::QtWindowing windowing;
    screens::WindowingService* previous = nullptr;
    InputCountingWidget content;
    std::unique_ptr<screens::Panel> panel;
};

// The key recorder's monitors must see ⌘⇧1 as the codes and flags every input path speaks; what
// they let through is the receiver's alone, and a swallowed key reaches nobody.
TEST_F(QtWindowingInputTest, KeysPassOurLocalMonitorsThenReachTheReceiverAndNoWidget)
{
    InputSink receiver;
    panel->setEventReceiver(&receiver);
    bool swallow = false;
    std::vector<events::AppEvent> seen;
    auto monitor = events::addLocalMonitor(events::eventMask(events::kEventKeyDown) | events::eventMask(events::kEventFlagsChanged),
                                           [&](const events::AppEvent& e) -> std::optional<events::AppEvent> {
                                               seen.push_back(e);
                                               if (swallow) return std::nullopt;
                                               return e;
                                           });
    ASSERT_TRUE(monitor);

    keyFromDisplay(Qt::Key_Shift, {}, Qt::MetaModifier);
    keyFromDisplay(Qt::Key_1, QStringLiteral("1"), Qt::MetaModifier | Qt::ShiftModifier);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, events::kEventFlagsChanged);
    EXPECT_EQ(seen[0].keyCode, events::key::kShift);
    EXPECT_EQ(seen[0].modifierFlags, events::kCommandFlag | events::kShiftFlag);
    EXPECT_EQ(seen[1].type, events::kEventKeyDown);
    EXPECT_EQ(seen[1].keyCode, events::key::k1);
    EXPECT_EQ(seen[1].modifierFlags, events::kCommandFlag | events::kShiftFlag);
    ASSERT_EQ(receiver.kept.size(), 2u);
    EXPECT_EQ(receiver.kept[1].keyCode, events::key::k1);
    EXPECT_EQ(receiver.kept[1].windowNumber, panel->windowNumber());
    EXPECT_EQ(content.keys, 0) << "the receiver's keys reach no widget through Qt as well";

    swallow = true;
    keyFromDisplay(Qt::Key_Escape);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].keyCode, events::key::kEscape);
    EXPECT_EQ(receiver.kept.size(), 2u);
    EXPECT_EQ(content.keys, 0);
}

// Without a receiver the window's widgets have the keys, once, after our monitors; a key no code
// of ours names (a letter only another layout has) is the focused widget's, through Qt.
TEST_F(QtWindowingInputTest, KeysTheReceiverCannotHaveReachTheWidgetOnce)
{
    int monitored = 0;
    auto monitor = events::addLocalMonitor(events::eventMask(events::kEventKeyDown), [&](const events::AppEvent& e) {
        ++monitored;
        return std::optional<events::AppEvent>(e);
    });
    keyFromDisplay(Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(monitored, 1);
    EXPECT_EQ(content.keys, 1);

    InputSink receiver;
    panel->setEventReceiver(&receiver);
    keyFromDisplay(Qt::Key_Adiaeresis, QStringLiteral("ä"));
    EXPECT_EQ(monitored, 1);
    EXPECT_TRUE(receiver.kept.empty());
    EXPECT_EQ(content.keys, 2);
}

// The receiver hands each key on to a field of its window, as the main view does with its search
// fields: the field types the key once, and the key never comes back to the receiver.
TEST_F(QtWindowingInputTest, AKeyTheReceiverHandsToAFieldOfItsWindowIsTypedOnceAndNeverComesBack)
{
    auto* field = new QLineEdit(&content);
    InputSink receiver;
    receiver.onEvent = [&](const events::AppEvent& e) {
        if (const std::unique_ptr<QKeyEvent> key = screens::qtKeyEventOf(e)) QCoreApplication::sendEvent(field, key.get());
    };
    panel->setEventReceiver(&receiver);
    keyFromDisplay(Qt::Key_G, QStringLiteral("g"));
    keyFromDisplay(Qt::Key_O, QStringLiteral("o"));
    EXPECT_EQ(field->text(), QStringLiteral("go"));
    EXPECT_EQ(receiver.kept.size(), 2u);
}

// A window whose receiver takes the pointer has every button, move and wheel event, as the
// simulated desktop hands them (y up from the window's lower-left corner), and its widgets none; a
// double click is its second press once.
TEST_F(QtWindowingInputTest, ThePointerOfAWindowWhoseReceiverTakesItReachesTheReceiverAlone)
{
    InputSink receiver(true);
    panel->setEventReceiver(&receiver);
    const QPointF at(30, 20);
    mouseFromDisplay(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    mouseFromDisplay(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouseFromDisplay(QEvent::MouseMove, at + QPointF(5, 0), Qt::NoButton, Qt::LeftButton);
    mouseFromDisplay(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    mouseFromDisplay(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouseFromDisplay(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    mouseFromDisplay(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    mouseFromDisplay(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    mouseFromDisplay(QEvent::MouseButtonRelease, at, Qt::MiddleButton, Qt::NoButton);
    wheelFromDisplay(at, {}, QPoint(0, -240));
    wheelFromDisplay(at, QPoint(-3, 14), QPoint(-5, 20));

    std::vector<events::EventType> types;
    for (const events::AppEvent& e : receiver.kept) types.push_back(e.type);
    using namespace events;
    EXPECT_EQ(types, (std::vector<EventType>{kEventMouseMoved, kEventLeftMouseDown, kEventLeftMouseDragged, kEventLeftMouseUp,
                                             kEventLeftMouseDown, kEventLeftMouseUp, kEventRightMouseDown, kEventOtherMouseUp,
                                             kEventScrollWheel, kEventScrollWheel}));
    ASSERT_EQ(receiver.kept.size(), 10u);
    EXPECT_EQ(receiver.kept[1].locationInWindow, (platform::ScreenPoint{30, 80}));
    EXPECT_EQ(receiver.kept[2].locationInWindow, (platform::ScreenPoint{35, 80}));
    EXPECT_EQ(receiver.kept[1].windowNumber, panel->windowNumber());
    // A mouse's two notches toward the end; a touchpad's points, ten to a line.
    const AppEvent& notches = receiver.kept[8];
    EXPECT_FALSE(notches.hasPreciseScrollingDeltas);
    EXPECT_EQ(notches.deltaY, -2);
    EXPECT_EQ(notches.scrollingDeltaY, -2);
    const AppEvent& points = receiver.kept[9];
    EXPECT_TRUE(points.hasPreciseScrollingDeltas);
    EXPECT_EQ(points.scrollingDeltaY, 14);
    EXPECT_EQ(points.scrollingDeltaX, -3);
    EXPECT_DOUBLE_EQ(points.deltaY, 1.4);
    EXPECT_EQ(content.mouse, 0);
    EXPECT_EQ(content.wheels, 0);
}

// A receiver that leaves the pointer to the widgets gets none of it; while a popup is open, Qt
// hands the pointer and the keys to the popup, whatever window they happen on.
TEST_F(QtWindowingInputTest, ThePointerLeftToTheWidgetsAndInputWhileAPopupIsOpenAreQtsAlone)
{
    InputSink widgetsPointer(false);
    panel->setEventReceiver(&widgetsPointer);
    mouseFromDisplay(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    wheelFromDisplay({10, 10}, {}, QPoint(0, 120));
    EXPECT_TRUE(widgetsPointer.kept.empty());
    EXPECT_EQ(content.mouse, 1);
    EXPECT_EQ(content.wheels, 1);

    InputSink receiver(true);
    panel->setEventReceiver(&receiver);
    {
        QWidget popup(nullptr, Qt::Popup);
        popup.resize(50, 50);
        popup.show();
        ASSERT_TRUE(QApplication::activePopupWidget());
        keyFromDisplay(Qt::Key_A, QStringLiteral("a"));
        mouseFromDisplay(QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
        wheelFromDisplay({10, 10}, {}, QPoint(0, 120));
        EXPECT_TRUE(receiver.kept.empty());
    }
    keyFromDisplay(Qt::Key_Escape);
    EXPECT_EQ(receiver.kept.size(), 1u);
}

} // namespace
} // namespace velmor::test
