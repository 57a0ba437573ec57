#pragma once
#include "main-window/LauncherTileContainer.h"

namespace velmor {

class AppRouter;
class DockAppStore;

// The dock's add tile: a plus sign, with the auto-listen mark while auto-listen is on. A click opens
// the add menu (auto-listen, batch add, manual add, clear all). Main thread.
class AddAppTile final : public LauncherTileContainer {
public:
    AddAppTile(double scale, std::function<void()> batchAdd, AppRouter& router, DockAppStore& store);

    Kind kind() const override { return Kind::add; }
    QString identity() const override { return QStringLiteral("add"); }

    // Opens the add menu (the tile's action).
    void showMenu();
    // Asks whether to clear the launcher (Return cancels) and clears it only on "全部清除".
    static void confirmClearAll(DockAppStore& store);

protected:
    void paintIcon(QPainter& painter, screens::Appearance appearance, bool rightToLeft) const override;

private:
    std::function<void()> onBatchAdd;
    AppRouter& router;
    DockAppStore& store;
};

} // namespace velmor
