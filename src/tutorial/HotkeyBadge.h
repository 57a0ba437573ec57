#pragma once
// The hot key of an app on a small capsule pinned to its card: the modifier symbols in the order
// control, option, shift, command, then the key's name ("⌘Tab"); not the stored display text. Grey
// on a faint capsule, or white on the accent colour with an accent shadow when its card is selected.
// Drawn by AppHintCard inside the card's own spring, so it is a painter, not a view. Main thread.

#include "launcher/DockApp.h"
#include "platform/screens/Appearance.h"

#include <QFont>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace velmor {

class HotkeyBadge {
public:
    explicit HotkeyBadge(DockApp app) : app(std::move(app)) {}

    static QString hotkeyText(const DockApp& app);
    static QFont font();

    QSizeF size() const;
    // Draws the badge with its top-right corner at `topRight`; `selection` 0 plain, 1 selected.
    void paint(QPainter& painter, QPointF topRight, double selection, screens::Appearance appearance) const;

private:
    DockApp app;
};

} // namespace velmor
