#pragma once
// A launcher app as a card of the tutorial's app row: its icon on a 44-point rounded tile with its
// hot key on a badge overhanging the top-right corner by 5 and 5. The selected card (the app being
// taught) grows to 1.12, gets an accent outline and glow and an accent badge, springing (response
// 0.22 s, damping 0.78) between the two looks on the dispatch clock. The card draws beyond its box
// (glow, scale, badge): it goes into a layout through layoutItem(). A picture only; the button around
// it takes the click. Main thread.

#include "launcher/DockApp.h"
#include "tutorial/SpringAnimator.h"
#include "ui-kit/ViewAppearance.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QLayoutItem;

namespace velmor {

class AppHintCard : public QWidget {
public:
    static constexpr int kTileSide = 44;
    static constexpr int kOverhang = 24;
    static constexpr QPointF kBadgeOffset{5, -5};
    static constexpr SpringAnimator::Parameters kSpring{0.22, 0.78};

    // The card's chrome at a point of the spring (0 plain, 1 selected).
    struct Look {
        QColor outline;
        double outlineWidth = 0;
        QColor shadow; // opacity included
        double shadowRadius = 0;
        double scale = 1;
        bool operator==(const Look&) const = default;
    };
    static Look look(double selection, screens::Appearance appearance, const QColor& accent);

    AppHintCard(DockApp app, bool selected, QWidget* parent = nullptr);

    const DockApp& app() const { return shownApp; }
    bool selected() const { return isSelected; }
    void setSelected(bool selected);
    double progress() const { return spring.value(); }
    bool isAnimating() const { return spring.isAnimating(); }
    // The tile, and the badge as drawn at rest, in the view's coordinates.
    QRectF tileRect() const;
    QRectF badgeRect() const;
    QLayoutItem* layoutItem();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadIcon();

    DockApp shownApp;
    bool isSelected = false;
    SpringAnimator spring;
    std::shared_ptr<std::optional<QImage>> icon = std::make_shared<std::optional<QImage>>();
    AppearanceObserver appearance;
};

} // namespace velmor
