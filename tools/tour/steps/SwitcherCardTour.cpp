// A sheet of switcher cards in the dark and the light scheme: a plain card, a window minimized on
// desktop 3, a full-screen window, a hidden app's card, a ghost, a card without a picture and the
// selected card with its long title mid-scroll; one row per form of the glass background, each with
// five page dots under it.

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "switcher-views/SwitcherCardView.h"
#include "switcher-views/SwitcherGlassBackground.h"
#include "switcher-views/SwitcherPageDotsView.h"
#include "switcher-views/SwitcherSelectionFrame.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <vector>

namespace velmor::tour {

namespace {

// The cards are placed by the constructor while their panels, selection frame and dots are painted
// by paintEvent, and both work from these numbers. A panel is 2 * 22 + 7 * 244 + 6 * 16 = 1848
// wide.
constexpr double kCardWidth = 244, kCardHeight = 225, kSpacing = 16, kInset = 22, kTop = 28, kDotsGap = 14;
// The sheet fills indices 0 to 6 by hand and paints the selection at 6, so a change to this count
// has to be followed in both places.
constexpr int kCards = 7;

QImage windowPicture(QColor tint, int variant)
{
    QImage picture(448, 330, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 448, 44), tint);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) p.drawRoundedRect(QRectF(24, 70 + i * 40, 260 - (i + variant) % 3 * 60, 18), 6, 6);
    p.setBrush(tint.lighter(160));
    p.drawRoundedRect(QRectF(304, 70, 120, 220), 12, 12);
    return picture;
}

QImage appIcon(QColor color)
{
    QImage icon(60, 60, QImage::Format_ARGB32_Premultiplied);
    // A new image holds undefined pixels, and the rounded tile leaves its corners uncovered, so
    // they are cleared first.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 60);
    g.setColorAt(0, color.lighter(130));
    g.setColorAt(1, color);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 60, 60), 14, 14);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(18, 18, 24, 24));
    return icon;
}

// Each card starts as a copy of one base with the theme, icon and font size, and then changes just
// the fields its state needs. The order matters: the last card is the one paintEvent frames as
// selected.
std::vector<SwitcherCardContent> sheetCards(screens::Appearance scheme, bool plate)
{
    const SwitcherTheme& theme = SwitcherTheme::forScheme(scheme);
    SwitcherCardContent base;
    base.theme = theme;
    base.titleColor = theme.text;
    base.colorScheme = scheme;
    base.showsCardPlate = plate;
    base.titleFontSize = 15;
    base.appIcon = appIcon(QColor(0x2F, 0x80, 0xED));
    std::vector<SwitcherCardContent> cards(kCards, base);
    cards[0].title = QStringLiteral("Project notes");
    cards[0].image = windowPicture(QColor(0x2F, 0x80, 0xED), 0);
    cards[1].title = QStringLiteral("Minimized on desktop 3");
    cards[1].image = windowPicture(QColor(0xEB, 0x57, 0x57), 1);
    cards[1].isMinimized = true;
    cards[1].desktopIndex = 3;
    cards[2].title = QStringLiteral("Full screen");
    cards[2].image = windowPicture(QColor(0x27, 0xAE, 0x60), 2);
    cards[2].isFullscreen = true;
    cards[3].title = QStringLiteral("Hidden app");
    cards[3].image = windowPicture(QColor(0x9B, 0x51, 0xE0), 0);
    cards[3].isAppHidden = true;
    // The ghost gets neither a title nor a picture of its own.
    cards[4].isGhost = true;
    cards[5].title = QStringLiteral("No picture yet");
    // The icon copied from the base is dropped as well, so this card has only its title to show.
    cards[5].appIcon.reset();
    cards[6].title = QStringLiteral("Quarterly report — final version (reviewed).pdf");
    cards[6].image = windowPicture(QColor(0xF2, 0x99, 0x4A), 1);
    cards[6].titleScrolling = true;
    return cards;
}

// One scheme's sheet: a row per glass form over a colourful backdrop.
class CardSheet : public QWidget {
public:
    explicit CardSheet(screens::Appearance scheme) : scheme(scheme)
    {
        const double rowWidth = 2 * kInset + kCards * kCardWidth + (kCards - 1) * kSpacing;
        // The row height must be set before the loop below, because panelOrigin multiplies by it.
        // At its initial 0 the rows would sit only 20 points apart.
        rowHeight = kTop + kCardHeight + kDotsGap + SwitcherPageDotsView::kHeight + 20;
        // The extra points leave 20 on each side of the panels, above the first row, between rows
        // and below the last: 1848 + 40 makes the sheet 1888 wide.
        resize(static_cast<int>(rowWidth) + 40, static_cast<int>(forms().size() * (rowHeight + 20)) + 20);
        for (size_t row = 0; row < forms().size(); ++row) {
            // The high transparency form shows its cards without a plate. The selection frame in
            // paintEvent depends on the same flag.
            const std::vector<SwitcherCardContent> contents = sheetCards(scheme, !forms()[row].background.highTransparency);
            for (int i = 0; i < kCards; ++i) {
                // The sheet is the Qt parent and the vector is the owner. The vector is destroyed
                // before the QWidget base, so each card has left the parent's child list by the
                // time the base deletes its remaining children.
                auto view = std::make_unique<SwitcherCardView>(contents[static_cast<size_t>(i)], this);
                // The position is in the sheet's coordinates. The last card starts at 20 + 22 + 6
                // * 260 = 1602 and ends at 1846, which leaves the 22 point inset before the
                // panel's right edge at 1868.
                view->move(QPointF(panelOrigin(row).x() + kInset + i * (kCardWidth + kSpacing), panelOrigin(row).y() + kTop).toPoint());
                view->show();
                cards.push_back(std::move(view));
            }
        }
    }

    // One row of the sheet: the label written above its cards, the background to paint, and
    // whether that background is painted as system glass.
    struct Form {
        const char* name;
        SwitcherGlassBackground background;
        bool systemGlass = false;
    };
    static const std::vector<Form>& forms()
    {
        // The list is built once and then shared by the constructor and paintEvent, so the row
        // numbers mean the same form in both. The last two entries have the same background and
        // differ only in the system glass flag.
        static const std::vector<Form> all = {
            {"hud outline", [] { auto g = SwitcherGlassBackground::splitPopup(); g.cornerRadius = 22; return g; }(), false},
            {"high transparency", SwitcherGlassBackground::grid(true, true), false},
            {"system glass", SwitcherGlassBackground::grid(true, false), true},
            {"clear", SwitcherGlassBackground::grid(true, false), false},
        };
        return all;
    }

protected:
    // Qt paints child widgets after their parent, so the panels, frames and dots drawn here lie
    // beneath the cards.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = scheme == screens::Appearance::dark;
        QLinearGradient backdrop(0, 0, width(), height());
        backdrop.setColorAt(0, dark ? QColor(0x1B, 0x22, 0x3A) : QColor(0xC9, 0xD8, 0xF0));
        backdrop.setColorAt(1, dark ? QColor(0x3A, 0x1F, 0x33) : QColor(0xF2, 0xD7, 0xC4));
        p.fillRect(rect(), backdrop);
        const double panelWidth = 2 * kInset + kCards * kCardWidth + (kCards - 1) * kSpacing;
        const SwitcherTheme& theme = SwitcherTheme::forScheme(scheme);
        for (size_t row = 0; row < forms().size(); ++row) {
            const QPointF origin = panelOrigin(row);
            p.save();
            p.translate(origin);
            // The panel is 28 + 225 + 16 = 269 high. The dots start at 28 + 225 + 14 + 2 = 269, so
            // they begin right at its lower edge.
            forms()[row].background.paint(p, QSizeF(panelWidth, kTop + kCardHeight + 16), forms()[row].systemGlass, dark);
            p.setPen(dark ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 150));
            p.drawText(QRectF(kInset, 4, 400, 20), Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(forms()[row].name));
            // The painter is already moved to the row's origin, so this leaves out the outer 20
            // points: 22 + 6 * 260 = 1582 is where the last card begins within its panel.
            const QPointF selected(kInset + 6 * (kCardWidth + kSpacing), kTop);
            SwitcherSelectionFrame{QSizeF(kCardWidth, kCardHeight), theme.selectedFill, theme.selectedStroke,
                                   theme.selectionGlow, !forms()[row].background.highTransparency}
                .paint(p, selected);
            const SwitcherPageDotsView dots{5, 2, scheme};
            const double dotsWidth = SwitcherPageDotsView::width(5);
            // This shift adds to the row's own and centres the dots under the panel. The width is
            // asked for the same five dots that are drawn, and the restore undoes both shifts
            // before the next row.
            p.translate((panelWidth - dotsWidth) / 2, kTop + kCardHeight + kDotsGap + 2);
            dots.paint(p, QSizeF(dotsWidth, SwitcherPageDotsView::kHeight));
            p.restore();
        }
    }

private:
    QPointF panelOrigin(size_t row) const { return QPointF(20, 20 + static_cast<double>(row) * (rowHeight + 20)); }

    screens::Appearance scheme;
    double rowHeight = 0;
    std::vector<std::unique_ptr<SwitcherCardView>> cards;
};

const TourStepRegistrar cardsStep(170, QStringLiteral("switcher-cards"), [](TourContext& tour) {
    for (screens::Appearance scheme : {screens::Appearance::dark, screens::Appearance::light}) {
        // The sheet is built before the clock is moved, so its cards exist while their animations
        // run in virtual time. Each scheme gets a new sheet.
        CardSheet sheet(scheme);
        // The selected card's title mid-slide, the fades of the first pictures done.
        tour.environment().fastForwardBy(1.6);
        tour.saveScreenshot(sheet, QStringLiteral("switcher-cards-") + screens::rawValue(scheme));
    }
});

} // namespace

} // namespace velmor::tour
