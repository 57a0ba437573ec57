#pragma once
// The settings page: every settings card in two columns under the application header, on one
// vertically scrolling page that never shows a scroller. Back to front: the page backdrop in the
// stored panel theme, the scroll area (both bars off), the 50-pt edge feather, which passes clicks,
// and the ring around the control that has the keyboard's focus. Inside: 22 pt left and right, 20
// pt top and bottom; the header, then 22 pt below it the two top-aligned columns 18 pt apart,
// sharing the width equally (379 pt each in the 820-pt host), cards 18 pt apart. The cards and
// their order come from one table, cardTable().
//
// The page keeps no setting of its own: each card reads the user defaults when it is made, and the
// page is made anew each time the main view's settings overlay opens. A language change redraws
// every card in place (their states, an open popover, the update state and the QR code kept). Right
// to left, from the host's layout direction, puts the first column on the right. Main thread.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;

namespace velmor {

class AboutAppInfoBlock;
class FocusRing;
class IgnoredAppsPicker;
class SettingsSheetPresenter;
class PreferenceCard;
class PreferenceEdgeFeather;
class PreferencePageBackground;

class SettingsView : public QWidget {
public:
    enum class Column { left, right };

    // What the page hands the cards that need more than the language: the main window's ignored-apps
    // picker.
    struct CardContext {
        IgnoredAppsPicker& ignoredAppsPicker;
        // How the cards present their sheets; null: over the window that holds the card.
        SettingsSheetPresenter* sheetPresenter = nullptr;
    };
    struct CardEntry {
        Column column;
        QString typeName;
        std::function<PreferenceCard*(CardContext& context)> make;
    };
    // Every card of the page in display order, each column top to bottom: the one list of them.
    static const std::vector<CardEntry>& cardTable();
    static QString columnName(Column column);
    // The card's rows that fetch when they come into view (the update row, the QR tile) do so now.
    static void cardDidAppear(PreferenceCard& card);

    struct PlacedCard {
        Column column;
        QString typeName;
        PreferenceCard* card;
    };

    explicit SettingsView(std::unique_ptr<IgnoredAppsPicker> picker, QWidget* parent = nullptr);
    ~SettingsView() override;

    static constexpr int kHostWidth = 820;
    static constexpr int kHostHeight = 660;
    static constexpr double kFeatherWidth = 50;
    static constexpr int kHorizontalPadding = 22;
    static constexpr int kTopPadding = 20;
    static constexpr int kBottomPadding = 20;
    static constexpr int kStackSpacing = 22;
    static constexpr int kColumnSpacing = 18;
    static constexpr int kCardSpacing = 18;
    // The width of each column for a page width.
    static constexpr int columnWidth(int pageWidth) { return (pageWidth - 2 * kHorizontalPadding - kColumnSpacing) / 2; }

    // The page came into view with its host: the cards' rows that fetch on appearing do so.
    void didAppear();

    const std::vector<PlacedCard>& cards() const { return placed; }
    template <class Card>
    Card* card() const
    {
        for (const PlacedCard& p : placed)
            if (auto* typed = dynamic_cast<Card*>(p.card)) return typed;
        return nullptr;
    }
    AboutAppInfoBlock* header() const { return headerBlock; }
    QScrollArea* scrollArea() const { return scroll; }
    PreferencePageBackground* backdrop() const { return background; }
    PreferenceEdgeFeather* feather() const { return edgeFeather; }
    FocusRing* focusRing() const { return ring; }

    // Lays the page out for its size now, also while it is not on screen (the main view is drawn and
    // clicked without being shown, and hidden widgets get no resize events).
    void layOut();

    double scrollOffset() const;
    double contentHeight() const;
    double maxScrollOffset() const;
    // Scrolls to an offset (clamped); the scroll area's own scrolling.
    void scrollTo(double offset);
    // The wheel at a point of the page, `points` toward the end: a card's list under the pointer
    // scrolls until its end, then the page does. True when something scrolled.
    bool scrollWheel(QPointF point, double points);
    // Scrolls the least distance that brings the view wholly into the page's visible area (its top
    // first when it is taller than that).
    void scrollToVisible(const QWidget& view);
    // A view's frame in this page's coordinates (as seen now, scrolled).
    QRectF frameOf(const QWidget& view) const;
    // A view's frame in the scrolling content (origin top left of the content).
    QRectF contentFrameOf(const QWidget& view) const;

    // A left click at a point of the page, delivered to the control under it (the feather lets it
    // through).
    void click(QPointF point);
    // The control a click at the point reaches; null on empty page.
    QWidget* controlAt(QPointF point) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<IgnoredAppsPicker> picker;
    PreferencePageBackground* background;
    QScrollArea* scroll;
    QWidget* content;
    QWidget* columnViews[2];
    AboutAppInfoBlock* headerBlock;
    PreferenceEdgeFeather* edgeFeather;
    FocusRing* ring;
    std::vector<PlacedCard> placed;
    bool layingOut = false;
};

} // namespace velmor
