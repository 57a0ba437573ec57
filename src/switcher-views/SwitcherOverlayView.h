#pragma once
// The content of a click-catching overlay panel: a clear view over one whole screen, under and
// around the switcher panel, whose clicks dismiss the session. It passes the click on through the
// handler its switcher installs, which holds the switcher weakly. Main thread.

#include "platform/screens/EventReceiver.h"

#include <QWidget>

#include <functional>

namespace velmor {

class SwitcherOverlayView final : public QWidget, public screens::EventReceiver {
public:
    explicit SwitcherOverlayView(const QRect& frame, QWidget* parent = nullptr);

    // A click on the overlay: the switcher dismisses the session.
    std::function<void()> switcherDismiss;

    void mouseDown(const events::AppEvent&) override { dismiss(); }
    void rightMouseDown(const events::AppEvent&) override { dismiss(); }
    void otherMouseDown(const events::AppEvent&) override { dismiss(); }

private:
    void dismiss()
    {
        if (switcherDismiss) switcherDismiss();
    }
};

} // namespace velmor
