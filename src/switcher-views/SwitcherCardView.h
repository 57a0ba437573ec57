#pragma once
#include "platform/dispatch/Dispatch.h"
#include "switcher-views/SwitcherCardContent.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace velmor {

// Shows one card value and keeps the card's view state (the thumbnail's cross-fade, the title's
// measured width and scroll origin) for as long as it stays at its place in the grid. The card shows
// its window's live frame while its box holds one, else the card's thumbnail; a new live frame
// repaints this card alone. While the title moves, a display link repaints the title row alone on
// every frame. Main thread.
class SwitcherCardView : public QWidget {
public:
    explicit SwitcherCardView(SwitcherCardContent content, QWidget* parent = nullptr);
    ~SwitcherCardView() override;

    const SwitcherCardContent& content() const { return value; }
    void setContent(SwitcherCardContent content);

    // The picture the thumbnail shows now: the live frame, else the card's image.
    std::optional<QImage> shownImage() const;
    const SwitcherThumbnailImageView::State& thumbnailState() const { return *thumbnail; }
    const SwitcherMarqueeTitle::State& titleState() const { return title; }
    bool isTitleMoving() const { return titleLink != nullptr; }
    // The card as it shows now, at `scale` pixels per point.
    QImage picture(double scale) const;

    // Measures the title's natural width (tests inject widths).
    std::function<double(const SwitcherMarqueeTitle&)> measureTitle;

    // Repaints asked for of the whole card, and frames of the moving title (each repaints its row
    // unless the title stood still since the last).
    int cardRepaints = 0;
    int titleRepaints = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void observeBox();
    void liveFrameChanged();
    void remeasureTitle();
    void updateTitleTimeline();
    void repaintCard();

    SwitcherCardContent value;
    std::optional<QImage> lastShown;
    std::shared_ptr<SwitcherThumbnailImageView::State> thumbnail;
    SwitcherMarqueeTitle::State title;
    LiveThumbnailFrameBox::Observation boxObservation;
    std::unique_ptr<dispatch::DisplayLink> titleLink;
    std::optional<double> titleOffsetAsked; // the moving title's shift last painted or asked for
};

} // namespace velmor
