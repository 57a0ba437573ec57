#pragma once
// The tutorial bubble's window: a panel that can be key but never main, and that takes the first
// click even while another application is active: a left or right mouse-down activates us first and
// then acts at once. Clicks reach the content's buttons (a press and a release on the same button
// click it). Main thread.

#include "platform/screens/EventReceiver.h"
#include "platform/screens/Panel.h"

#include <QPointer>

class QAbstractButton;

namespace velmor {

class KeyablePanel : public screens::EventReceiver {
public:
    explicit KeyablePanel(const platform::ScreenRect& contentRect);
    ~KeyablePanel() override;

    screens::Panel& panel() { return window; }
    const screens::Panel& panel() const { return window; }

    // Lays the content out at its size now, nested layouts included, also while no window shows it
    // (the content's geometry is what clicks hit).
    void layOutContent();

    void sendEvent(const events::AppEvent& event) override;
    void mouseDown(const events::AppEvent& event) override;
    void mouseUp(const events::AppEvent& event) override;

private:
    QAbstractButton* buttonAt(const events::AppEvent& event) const;

    screens::Panel window;
    QPointer<QAbstractButton> pressed;
};

} // namespace velmor
