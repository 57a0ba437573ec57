#pragma once
#include "platform/screens/EventReceiver.h"
#include "platform/screens/Screen.h"
#include "platform/screens/WindowState.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace velmor::screens {

// One window of our own (the main window, a panel, a toast): its properties live in the window
// model of the installed windowing backend, so headless tests assert intent (level, frame, alpha,
// ordering, key status) instead of pixels; in interactive runs the Qt adapter places and shows the
// content widget from the same state. Owned by the feature that shows it; destroying it removes
// the window. Main thread.
class Panel {
public:
    // role names the window in dumps; the initial state's number and ordering are assigned here.
    explicit Panel(const QString& role, WindowState initial = {});
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // The widget the window shows (not owned; the owner keeps it alive while it is set).
    void setContentView(QWidget* content);
    QWidget* contentView() const { return content.data(); }
    // The window that shows a view (the panel whose content view holds it) and that content view;
    // none for a view no panel shows.
    static std::optional<uint32_t> windowNumberOf(const QWidget& view);
    static QWidget* contentViewOf(QWidget& view);
    // Who takes the keys and clicks the platform delivers to this window (not owned; null: nobody).
    void setEventReceiver(EventReceiver* receiver);

    // The window as shown now: while an animation runs, its alpha and frame of the moment.
    WindowState state() const;
    uint32_t windowNumber() const { return current.windowNumber; }
    platform::ScreenRect frame() const { return state().frame; }
    double alphaValue() const { return state().alphaValue; }
    bool isVisible() const { return current.isVisible; }
    bool isKeyWindow() const { return current.isKey; }
    // The screen that holds most of the window, else the main screen.
    std::optional<Screen> screen() const;

    // Properties
    void setStyleMask(uint64_t mask);
    void setLevel(int level);
    void setCollectionBehavior(uint64_t behavior);
    void setAlphaValue(double alpha);
    void setOpaque(bool opaque);
    void setHasShadow(bool shadow);
    void setIgnoresMouseEvents(bool ignores);
    void setMovable(bool movable);
    void setHidesOnDeactivate(bool hides);
    void setCanBecomeKey(bool can);
    void setCanBecomeMain(bool can);
    // display and animate are accepted for the callers' intent; the model takes the end frame.
    void setFrame(const platform::ScreenRect& frame, bool display = true, bool animate = false);
    // Centres the window on its screen's visible frame.
    void center();

    // Changes through the animator animate inside an animation group with a duration above 0
    // (AnimationContext), from the value shown now; elsewhere they are set at once. A direct set
    // ends a running animation of the same property.
    class Animator {
    public:
        explicit Animator(Panel& panel) : panel(panel) {}
        void setAlphaValue(double alpha);
        void setFrame(const platform::ScreenRect& frame, bool display = true);

    private:
        Panel& panel;
    };
    Animator animator() { return Animator(*this); }

    // Ordering and key status
    void orderFrontRegardless();
    void makeKeyAndOrderFront();
    void makeKey();
    void resignKey();
    void orderOut();
    void close() { orderOut(); }
    void miniaturize();
    void deminiaturize();
    bool isMiniaturized() const { return current.isMiniaturized; }

private:
    void push();

    WindowState current;
    QPointer<QWidget> content;
};

} // namespace velmor::screens
