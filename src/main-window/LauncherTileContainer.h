#pragma once
#include "platform/screens/Appearance.h"

#include <QPainter>
#include <QRectF>
#include <QString>

#include <functional>

namespace velmor {

// What every tile of the launcher dock shares: a 90 × scale by 76 × scale frame that reacts to the
// pointer as a whole, a rounded highlight of 68 × scale while hovered, the icon enlarged by 10 %
// while hovered (both eased out over 0.16 s), and the action a click runs. The dock lays the tiles
// out, tells them about the pointer and paints them; each kind of tile draws its own icon. Main
// thread; animation progress comes from the dispatch clock's times handed in.
class LauncherTileContainer {
public:
    enum class Kind { app, add, action };

    static constexpr double kWidth = 90;
    static constexpr double kHeight = 76;
    static constexpr double kHighlightSide = 68;
    static constexpr double kHighlightRadius = 15;
    static constexpr double kHoveredIconScale = 1.1;
    static constexpr double kHoverDuration = 0.16;

    LauncherTileContainer(QString title, double scale, std::function<void()> action);
    virtual ~LauncherTileContainer();
    LauncherTileContainer(const LauncherTileContainer&) = delete;
    LauncherTileContainer& operator=(const LauncherTileContainer&) = delete;

    virtual Kind kind() const = 0;
    // The identity that survives a rebuild of the row (the app's bundle identifier for app tiles).
    virtual QString identity() const = 0;

    const QString& title() const { return tileTitle; }
    void setTitle(const QString& title) { tileTitle = title; }
    double scale() const { return tileScale; }
    void setScale(double scale) { tileScale = scale; }
    void setAction(std::function<void()> action) { run = std::move(action); }
    void activate() const;

    bool hovered() const { return isHovered; }
    // Starts the hover animation at `now` from wherever it stands.
    void setHovered(bool hovered, double now);
    // 0 (not hovered) … 1 (hovered), eased out.
    double hoverProgress(double now) const;
    bool isAnimating(double now) const { return now - hoverChangedAt < kHoverDuration; }
    double iconScale(double now) const { return 1 + (kHoveredIconScale - 1) * hoverProgress(now); }

    QSizeF size() const { return {kWidth * tileScale, kHeight * tileScale}; }

    // Paints the highlight and the icon centred in `frame`.
    void paint(QPainter& painter, const QRectF& frame, double now, screens::Appearance appearance,
               bool rightToLeft) const;

protected:
    // The icon, centred on the origin, unscaled by the hover (the container scales it).
    virtual void paintIcon(QPainter& painter, screens::Appearance appearance, bool rightToLeft) const = 0;

private:
    QString tileTitle;
    double tileScale = 1;
    std::function<void()> run;
    bool isHovered = false;
    double hoverChangedAt = -1e9;
    double hoverFrom = 0;
};

} // namespace velmor
