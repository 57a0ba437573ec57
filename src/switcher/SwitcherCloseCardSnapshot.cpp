/*
 * Overrides the picture, sizes and state flags on its own by-value copy of the card, then has that
 * copy draw itself, so the caller's card stays unchanged.
 */
#include "switcher/SwitcherCloseCardSnapshot.h"

#include <algorithm>

namespace velmor {

std::optional<QImage> SwitcherCloseCardSnapshot::render(SwitcherCardContent card, const std::optional<QImage>& image,
                                                        double cardWidth, double cardHeight, bool showsTitleRow,
                                                        double scale)
{
    card.image = image;
    card.thumbWidth = kThumbWidth;
    card.cardWidth = cardWidth;
    card.cardHeight = cardHeight;
    // Clamped at zero for narrow cards: a width of 224 leaves 204 for the title, a width of 15
    // leaves 0.
    card.titleWidth = std::max(0.0, cardWidth - kTitleSideInsets);
    card.titleHeight = kTitleHeight;
    card.titleScrolling = false;
    card.showsTitleRow = showsTitleRow;
    card.floatCardTopInset = showsTitleRow ? 0 : kFloatTopInset;
    card.isGhost = false;
    card.fadeCoordinator = nullptr;
    card.cardShadowReduced = false;
    return card.snapshotImage(scale);
}

} // namespace velmor
