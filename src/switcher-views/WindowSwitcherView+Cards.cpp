/*
 * Builds the plain values that a card and the selection frame are drawn from: it reads the view
 * value's fields, picks the theme for the colour scheme and lets custom colours override it.
 * Nothing is stored, so a later call reflects changed fields.
 */
#include "switcher-views/LiveThumbnailFrameStore.h"
#include "switcher-views/WindowSwitcherView.h"

#include <algorithm>

namespace velmor {

SwitcherCardContent WindowSwitcherView::cardContent(int index, screens::Appearance colorScheme) const
{
    SwitcherCardContent card;
    // An index outside the windows yields a default card instead of a read past the end.
    if (index < 0 || index >= static_cast<int>(windows.size())) return card;
    const AXWindowInfo& window = windows[static_cast<size_t>(index)];
    const SwitcherTheme& theme = SwitcherTheme::forScheme(colorScheme);
    card.title = displayTitle(index);
    card.isMinimized = window.isMinimized;
    card.isFullscreen = window.isFullscreen;
    if (window.desktopIndex) card.desktopIndex = *window.desktopIndex;
    const bool hidden = hiddenThumbnailWindowIDs.count(window.windowID) > 0;
    // The thumbnails get their own bounds check, as their list may be shorter than the windows; a
    // hidden window gets no image and is marked as a ghost.
    if (!hidden && index < static_cast<int>(thumbnails.size())) card.image = thumbnails[static_cast<size_t>(index)];
    card.isGhost = hidden;
    card.appIcon = window.owner.icon;
    card.thumbWidth = thumbWidth;
    card.thumbHeight = thumbHeight;
    card.cardWidth = cardWidth();
    card.cardHeight = cardHeight();
    // Clamped because a narrow card would go negative: width 10 with insets of 8 gives 10 - 16 =
    // -6, hence 0.
    card.titleWidth = std::max(0.0, cardWidth() - 2 * titleSideInset);
    card.titleHeight = titleHeight;
    card.titleFontSize = titleFontSize;
    card.titleScrollSpeed = titleScrollSpeed;
    card.titleScrolling = index == selectedIndex && titleStyle == u"scroll";
    card.showsTitleRow = titleStyle != u"float";
    card.floatCardTopInset = floatCardTopInset;
    card.showStatusIcons = showStatusIcons;
    card.theme = theme;
    card.titleColor = resolvedTitleColor(colorScheme);
    card.colorScheme = colorScheme;
    // Null when there is no frame store, so code using the card must allow for that.
    card.fadeCoordinator = liveThumbnailFrames ? liveThumbnailFrames->box(window.windowID) : nullptr;
    card.isAppHidden = window.isAppHidden;
    card.showsCardPlate = !glassHighTransparency;
    return card;
}

QColor WindowSwitcherView::resolvedTitleColor(screens::Appearance colorScheme) const
{
    return customTitleColor ? customTitleColor->qColor() : SwitcherTheme::forScheme(colorScheme).text;
}

SwitcherSelectionFrame WindowSwitcherView::selectionFrame(QSizeF size, screens::Appearance colorScheme) const
{
    const SwitcherTheme& theme = SwitcherTheme::forScheme(colorScheme);
    SwitcherSelectionFrame frame{size, theme.selectedFill, theme.selectedStroke, theme.selectionGlow,
                                 !glassHighTransparency};
    if (customSelectionColor) {
        const bool dark = colorScheme == screens::Appearance::dark;
        const auto at = [&](double opacity) {
            QColor c = customSelectionColor->qColor();
            // Scales the colour's own alpha instead of replacing it: a custom colour at alpha 0.5
            // gets a dark fill of 0.5 * 0.22 = 0.11.
            c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
            return c;
        };
        frame.fillColor = at(dark ? 0.22 : 0.16);
        frame.strokeColor = at(dark ? 0.85 : 0.90);
        frame.glowColor = at(dark ? 0.35 : 0.28);
    }
    return frame;
}

} // namespace velmor
