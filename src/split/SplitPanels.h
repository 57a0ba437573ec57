#pragma once
// The windows of the split popups and the preview: non-activating, clear, deaf to the mouse, on
// every Space and beside full-screen windows, stacked by their level; shown and taken down with a
// fade on the split curve. Main thread.

#include "platform/screens/Panel.h"

#include <QWidget>

class QPainter;

#include <functional>

namespace velmor {

class SplitPanels {
public:
    SplitPanels() = delete;

    // The window of a split panel at the frame, transparent until it fades in.
    static screens::WindowState state(const platform::ScreenRect& frame, int level, bool shadow);
    // Animates the panel's alpha to the value over the duration.
    static void fade(screens::Panel& panel, double alpha, double duration);
    // Takes the panel down at once, or fades it out over the duration and then calls `faded`, which
    // takes it down; the caller keeps the panel and its view alive until then.
    static void close(screens::Panel& panel, bool immediately, double fadeDuration, std::function<void()> faded);
    // Draws the panel's content as the panel shows it now (its frame's size of the moment, its
    // alpha) at the painter's origin, for pictures of the screen.
    static void drawContent(QPainter& painter, const screens::Panel& panel, QWidget& content);
};

} // namespace velmor
