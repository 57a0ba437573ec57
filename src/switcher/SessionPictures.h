#pragma once
// What the switcher's picture parts (ThumbnailCapture, LiveThumbnails) read and write of the open
// session: whether a panel is open and on which screen, which session it is, the cards' canvas
// height, the selection and the page, and the cards with their pictures. The switcher owns that state
// and answers for it; each part's Host extends this view with what that part alone asks. Main thread.

#include "model/AXWindowInfo.h"
#include "platform/screens/Screen.h"
#include "switcher-views/SwitcherPageLayout.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmor {

class SessionPictures {
public:
    virtual ~SessionPictures() = default;
    virtual bool hasPanel() const = 0;
    // The panel's screen, none without a panel (the scale cards are drawn at).
    virtual std::optional<screens::Screen> panelScreen() const = 0;
    // Raised at each opening; work started for a session carries it.
    virtual int sessionGeneration() const = 0;
    virtual double thumbHeight() const = 0;
    virtual int selectedIndex() const = 0;
    virtual SwitcherPageLayout pageLayout() const = 0;
    // The cards in display order and their pictures in the same order; captures and live frames
    // replace the pictures one by one.
    virtual const std::vector<AXWindowInfo>& cards() const = 0;
    virtual const std::vector<std::optional<QImage>>& thumbnails() const = 0;
    virtual void setThumbnail(size_t index, std::optional<QImage> picture) = 0;
    // The index of the window's first card.
    virtual std::optional<size_t> cardIndex(uint32_t wid) const = 0;
    // Close work of any kind still runs.
    virtual bool isCloseWorkInFlight() const = 0;
};

} // namespace velmor
