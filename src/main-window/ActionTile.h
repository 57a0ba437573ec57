#pragma once
#include "main-window/LauncherTileContainer.h"

namespace velmor {

// A plain symbol tile (the dock's settings tile): the system symbol at 26 × scale pt. Main thread.
class ActionTile final : public LauncherTileContainer {
public:
    ActionTile(QString icon, double scale, QString label, std::function<void()> action);

    Kind kind() const override { return Kind::action; }
    QString identity() const override { return QStringLiteral("action-") + symbol; }

protected:
    void paintIcon(QPainter& painter, screens::Appearance appearance, bool rightToLeft) const override;

private:
    QString symbol;
};

} // namespace velmor
