#pragma once
// The windows of the split popups and the preview: non-activating, clear, deaf to the mouse, on
// every Space and beside full-screen windows, stacked by their level; shown and taken down with a
// fade on the split curve. Main thread.

#include "platform/screens/Panel.h"

#include <QWidget>

#include <memory>

namespace velmor {

class SplitPanels {
public:
    SplitPanels() = delete;

    // The window of a split panel at the frame, transparent until it fades in.
    static screens::WindowState state(const platform::ScreenRect& frame, int level, bool shadow);
    // Animates the panel's alpha to the value over the duration.
    static void fade(screens::Panel& panel, double alpha, double duration);
    // Takes the panel down, at once or after a fade of the duration; the fade keeps the panel and
    // its view alive until it ends.
    static void close(std::shared_ptr<screens::Panel> panel, std::shared_ptr<QWidget> view, bool immediately,
                      double fadeDuration);
};

} // namespace velmor
