/*
 * Changes the open session in place: its cards, their pictures, the selection and the marks kept
 * per window. Cards and pictures are two separate vectors joined only by index, so a window ID
 * goes through cardIndex first, and the indexed setters ignore an index past the end. Opening and
 * clearing swap the content, while beginGeneration alone renews the number and token that tell one
 * session's work from another's.
 */
#include "switcher/OpenSession.h"

namespace velmor {

void OpenSession::open(const std::optional<workspace::RunningApplication>& app, Cards cards, int selectedIndex)
{
    currentApp = app;
    // Kept apart from currentApp because clear() empties the app of a single-app session too;
    // without this flag that session would then read as all-apps.
    global = !app.has_value();
    currentCards = std::move(cards);
    manuallyMinimized.clear();
    fullscreenTransitionStarts.clear();
    currentIndex = selectedIndex;
}

int OpenSession::beginGeneration()
{
    ++sessionGeneration;
    token = QUuid::createUuid();
    return sessionGeneration;
}

void OpenSession::clear()
{
    currentCards.clear();
    currentThumbnails.clear();
    currentApp.reset();
    selectedRect = {};
}

void OpenSession::replaceCards(Cards cards, Thumbnails thumbnails)
{
    currentCards = std::move(cards);
    currentThumbnails = std::move(thumbnails);
}

void OpenSession::replaceCards(Cards cards, Thumbnails thumbnails, int selectedIndex)
{
    replaceCards(std::move(cards), std::move(thumbnails));
    currentIndex = selectedIndex;
}

std::optional<size_t> OpenSession::cardIndex(uint32_t windowID) const
{
    for (size_t i = 0; i < currentCards.size(); ++i)
        if (currentCards[i].windowID == windowID) return i;
    return std::nullopt;
}

void OpenSession::setThumbnail(size_t index, std::optional<QImage> picture)
{
    // Checked against the pictures' own size: after open() they are still the earlier ones and may
    // be fewer than the cards.
    if (index < currentThumbnails.size()) currentThumbnails[index] = std::move(picture);
}

void OpenSession::setCardElement(size_t index, const ax::Element& element)
{
    if (index < currentCards.size()) currentCards[index].window = element;
}

void OpenSession::setCardMinimized(size_t index, bool minimized)
{
    if (index < currentCards.size()) currentCards[index].isMinimized = minimized;
}

int OpenSession::markAppHidden(int32_t pid, bool hidden)
{
    int changed = 0;
    for (AXWindowInfo& card : currentCards) {
        // Cards already in the wanted state don't count: with three cards of this pid, one of them
        // hidden, hiding answers 2.
        if (card.owner.pid != pid || card.isAppHidden == hidden) continue;
        card.isAppHidden = hidden;
        ++changed;
    }
    return changed;
}

void OpenSession::updateCard(size_t index, const std::function<void(AXWindowInfo&)>& change)
{
    if (index < currentCards.size()) change(currentCards[index]);
}

void OpenSession::updateEachCard(const std::function<void(AXWindowInfo&)>& change)
{
    for (AXWindowInfo& card : currentCards) change(card);
}

void OpenSession::setManuallyMinimized(uint32_t windowID, bool minimized)
{
    if (minimized) manuallyMinimized.insert(windowID);
    else manuallyMinimized.erase(windowID);
}

} // namespace velmor
