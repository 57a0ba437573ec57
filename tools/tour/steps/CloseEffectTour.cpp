// The close effects as their panels show them over a plain card: the shatter at a quarter, half and
// three quarters of its duration for each vanishing corner, the renderer's wipe mid-sweep for each,
// and the layer wipe the player falls back to when the renderer cannot be had, mid-sweep.

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "scenario/PlainCardSnapshot.h"
#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher-views/SwitcherCloseEffectPanel.h"
#include "switcher-views/SwitcherCloseEffectToken.h"
#include "switcher-views/SwitcherCloseEffectView.h"
#include "switcher-views/SwitcherShatterRenderer.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace velmor::tour {

namespace {

constexpr double kScale = 2;
const platform::ServerRect kCard{300, 300, 160, 110};

// Pictures in rows, each captioned, over a neutral checked backdrop that shows what is transparent.
class EffectSheet : public QWidget {
public:
    struct Cell {
        QString caption;
        QImage picture; // at kScale
    };

    explicit EffectSheet(std::vector<std::vector<Cell>> cells) : rows(std::move(cells))
    {
        int width = 0, height = kGap;
        for (const auto& row : rows) {
            int w = kGap, h = 0;
            for (const Cell& c : row) {
                w += int(c.picture.width() / kScale) + kGap;
                h = std::max(h, int(c.picture.height() / kScale));
            }
            width = std::max(width, w);
            height += h + kCaption + kGap;
        }
        resize(width, height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int y = 0; y < height(); y += 16)
            for (int x = 0; x < width(); x += 16)
                p.fillRect(x, y, 16, 16, ((x + y) / 16) % 2 ? QColor(214, 216, 222) : QColor(232, 234, 238));
        p.setPen(QColor(40, 44, 52));
        int y = kGap;
        for (const auto& row : rows) {
            int x = kGap, h = 0;
            for (const Cell& c : row) {
                const QSizeF size(c.picture.width() / kScale, c.picture.height() / kScale);
                p.drawText(QRectF(x, y, size.width(), kCaption), Qt::AlignLeft | Qt::AlignVCenter, c.caption);
                p.drawImage(QRectF(QPointF(x, y + kCaption), size), c.picture);
                p.setPen(QColor(120, 124, 132, 120));
                p.drawRect(QRectF(QPointF(x, y + kCaption), size));
                p.setPen(QColor(40, 44, 52));
                x += int(size.width()) + kGap;
                h = std::max(h, int(size.height()));
            }
            y += h + kCaption + kGap;
        }
    }

private:
    static constexpr int kGap = 16;
    static constexpr int kCaption = 20;
    std::vector<std::vector<Cell>> rows;
};

// Plays one effect, runs the clock to `fraction` of its animation and takes its panel's picture.
QImage effectAt(TourContext& tour, SwitcherCloseEffectKind kind, SwitcherCloseDirection direction, double fraction)
{
    auto token = SwitcherCloseEffect::play(scenario::plainCardSnapshot(kCard.width, kCard.height, kScale), kind,
                                           direction, {}, {}, kCard);
    if (!token) return {};
    for (int i = 0; i < 60 && !token->animationStarted; ++i) tour.environment().fastForwardBy(1.0 / 60);
    const double duration = SwitcherCloseEffect::speedFromSettings().effectDuration();
    // Frames come every sixtieth of a second; stop just after the one nearest the moment.
    tour.environment().fastForwardBy(std::round(fraction * duration * 60) / 60 + 1e-4);
    QImage picture = token->panel ? token->panel->contentView().renderImage(kScale) : QImage();
    SwitcherCloseEffect::cancel(token);
    return picture;
}

const TourStepRegistrar closeEffectsStep(420, QStringLiteral("close-effects"), [](TourContext& tour) {
    const SwitcherCloseDirection directions[] = {SwitcherCloseDirection::topLeft, SwitcherCloseDirection::left,
                                                 SwitcherCloseDirection::bottomLeft};
    std::vector<std::vector<EffectSheet::Cell>> shatter;
    for (SwitcherCloseDirection d : directions) {
        std::vector<EffectSheet::Cell> row;
        for (int percent : {25, 50, 75}) {
            QImage picture = effectAt(tour, SwitcherCloseEffectKind::particles, d, percent / 100.0);
            if (picture.isNull()) tour.fail();
            row.push_back({QStringLiteral("shatter %1 %2 %").arg(rawValue(d)).arg(percent), std::move(picture)});
        }
        shatter.push_back(std::move(row));
    }
    EffectSheet shatterSheet(std::move(shatter));
    tour.saveScreenshot(shatterSheet, QStringLiteral("close-effect-shatter"));

    std::vector<EffectSheet::Cell> wipes;
    for (SwitcherCloseDirection d : directions) {
        QImage picture = effectAt(tour, SwitcherCloseEffectKind::wipe, d, 0.5);
        if (picture.isNull()) tour.fail();
        wipes.push_back({QStringLiteral("wipe %1 50 %").arg(rawValue(d)), std::move(picture)});
    }
    // Without a render device the player wipes with layers, left to right whatever the direction.
    tour.desktop().faults().add({.service = "graphics", .call = "texture", .answer = sim::FaultAnswer::none(), .once = true});
    QImage layerWipe = effectAt(tour, SwitcherCloseEffectKind::wipe, SwitcherCloseDirection::topLeft, 0.5);
    if (layerWipe.isNull()) tour.fail();
    EffectSheet wipeSheet({std::move(wipes), {{QStringLiteral("layer wipe 50 %"), std::move(layerWipe)}}});
    tour.saveScreenshot(wipeSheet, QStringLiteral("close-effect-wipe"));
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
