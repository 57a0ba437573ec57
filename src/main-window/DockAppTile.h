#pragma once
#include "launcher/DockApp.h"
#include "main-window/LauncherTileContainer.h"
#include "ui-kit/PixelPicture.h"

#include <QImage>

#include <memory>
#include <optional>

namespace velmor {

class AppRouter;
class DockAppStore;

// A launcher app's tile: the app's icon (62 × scale) with the hot-key badge over its top-trailing
// corner. A click opens the app's menu: "修改" opens the add dialog on the app, "移除" takes it out of
// the launcher at once. Launching is the hot key's job, never the tile's. Main thread.
class DockAppTile final : public LauncherTileContainer {
public:
    static constexpr double kIconSide = 62;

    DockAppTile(DockApp app, double scale, bool showAutoBadge, AppRouter& router, DockAppStore& store);
    ~DockAppTile() override;

    Kind kind() const override { return Kind::app; }
    QString identity() const override { return dockApp.bundleID; }
    const DockApp& app() const { return dockApp; }
    void setApp(const DockApp& app);
    bool showAutoBadge() const { return autoBadge; }
    void setShowAutoBadge(bool show) { autoBadge = show; }

    // Opens the app's menu (the tile's action).
    void showMenu();

    // Loads the icon of the app's path; `loaded` runs on main when it arrives (a late answer for an
    // earlier path or a gone tile is dropped).
    void loadIcon(std::function<void()> loaded);
    const std::optional<QImage>& icon() const { return state->icon; }

    // The badge of an app (the auto-listen mark and the key display, each when given) with its
    // top-trailing corner at `corner`, then moved 2 pt outward; with neither it is an empty 8 × 2
    // capsule. Answers the badge's rectangle.
    static QRectF paintBadge(QPainter* painter, QPointF corner, bool mark, const QString& keyDisplay, bool rightToLeft);

protected:
    void paintIcon(QPainter& painter, screens::Appearance appearance, bool rightToLeft) const override;

private:
    struct IconState {
        std::optional<QImage> icon;
    };
    void paintIconAndBadge(QPainter& painter, screens::Appearance appearance, bool rightToLeft) const;
    // The app's hot key as the badge shows it; empty without one.
    QString shownKey() const;

    DockApp dockApp;
    bool autoBadge = false;
    AppRouter& router;
    DockAppStore& store;
    std::shared_ptr<IconState> state = std::make_shared<IconState>();
    mutable PixelPicture picture; // the icon and badge as last drawn
};

} // namespace velmor
