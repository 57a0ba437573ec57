#pragma once
// The open switcher session's own state, kept in one place: which session it is (its app, or all
// apps; its generation and ownership token), its cards and their pictures in display order, the
// highlighted card and the navigation that led there, where the cards sit on the panel, the height
// of their pictures, and the windows the session itself minimized or sent through a full-screen
// change. The switcher owns the one instance and hands it to what reads or changes the session.
//
// Readers answer by const reference or value; writers are the changes the session goes through, so
// the cards and their pictures are replaced together and a new session always comes with a new
// generation and token. Main thread.

#include "model/AXWindowInfo.h"
#include "platform/Geometry.h"
#include "platform/ax/Element.h"
#include "platform/workspace/RunningApplication.h"

#include <QImage>
#include <QRectF>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

class OpenSession {
public:
    using Cards = std::vector<AXWindowInfo>;
    using Thumbnails = std::vector<std::optional<QImage>>;

    // --- Identity ---
    // A single-app session's app; none for all apps and between sessions.
    const std::optional<workspace::RunningApplication>& app() const { return currentApp; }
    bool isGlobal() const { return global; }
    // Raised at each opening and each end; completions compare it to tell stale work.
    int generation() const { return sessionGeneration; }
    // Renewed with the generation; work started for a session carries it.
    const QUuid& ownershipToken() const { return token; }

    // A session opens over `cards` with `selectedIndex` highlighted: no app means all apps. The
    // windows the last session minimized or sent through a full-screen change are forgotten; the
    // pictures stay until they are replaced.
    void open(const std::optional<workspace::RunningApplication>& app, Cards cards, int selectedIndex);
    // A new generation and ownership token, at an opening and at an end; answers the generation.
    int beginGeneration();
    // The session ended: no app, no cards, no pictures, no selected card's rectangle.
    void clear();
    // An all-apps session's end is over; the session no longer counts as global.
    void endGlobal() { global = false; }

    // --- Cards and their pictures ---
    const Cards& cards() const { return currentCards; }               // display order
    const Thumbnails& thumbnails() const { return currentThumbnails; } // same order
    // The index of the window's card; none when no card shows it.
    std::optional<size_t> cardIndex(uint32_t windowID) const;
    // The cards and their pictures change together; the selection stays as it is or is set at once.
    void replaceCards(Cards cards, Thumbnails thumbnails);
    void replaceCards(Cards cards, Thumbnails thumbnails, int selectedIndex);
    // The pictures of the cards as they are; a picture of each card, or none.
    void setThumbnails(Thumbnails thumbnails) { currentThumbnails = std::move(thumbnails); }
    void setThumbnail(size_t index, std::optional<QImage> picture);
    // One card's window element was found again, or its window was brought back from the Dock.
    void setCardElement(size_t index, const ax::Element& element);
    void setCardMinimized(size_t index, bool minimized);
    // The cards of the app's windows are marked as its hidden state; answers how many changed.
    int markAppHidden(int32_t pid, bool hidden);
    // A window's state changed under an action of the session: its card (or every card, as the
    // window server now lists them) changes where it is, with its picture.
    void updateCard(size_t index, const std::function<void(AXWindowInfo&)>& change);
    void updateEachCard(const std::function<void(AXWindowInfo&)>& change);

    // --- Selection and navigation ---
    int selectedIndex() const { return currentIndex; }
    void select(int index) { currentIndex = index; }
    // The window a navigation moves on from while its page's pictures are still coming.
    std::optional<uint32_t> pendingNavigationWindowID() const { return pendingNavigation; }
    void setPendingNavigation(std::optional<uint32_t> windowID) { pendingNavigation = windowID; }
    // The direction of the last step of the highlight.
    bool navigatesForward() const { return forward; }
    void setNavigatesForward(bool isForward) { forward = isForward; }

    // --- Where the cards are ---
    double thumbHeight() const { return currentThumbHeight; }
    void setThumbHeight(double height) { currentThumbHeight = height; }
    // The selected card's rectangle on the screen.
    const platform::ServerRect& selectedCardRect() const { return selectedRect; }
    void setSelectedCardRect(const platform::ServerRect& rect) { selectedRect = rect; }
    // Each card's frame in the panel's content (origin top left), by card index.
    const std::map<int, QRectF>& cardFrames() const { return frames; }
    void setCardFrames(std::map<int, QRectF> cardFrames) { frames = std::move(cardFrames); }

    // --- The session's own window changes ---
    // Windows the session minimized itself.
    const std::set<uint32_t>& manuallyMinimizedWindowIDs() const { return manuallyMinimized; }
    void setManuallyMinimized(uint32_t windowID, bool minimized);
    void forgetManuallyMinimized() { manuallyMinimized.clear(); }
    // Windows whose full-screen change the session began, with the uptime it began.
    const std::map<uint32_t, double>& fullscreenTransitions() const { return fullscreenTransitionStarts; }
    void beginFullscreenTransition(uint32_t windowID, double uptime) { fullscreenTransitionStarts[windowID] = uptime; }
    void endFullscreenTransition(uint32_t windowID) { fullscreenTransitionStarts.erase(windowID); }

    // --- Test hooks: a session set up in place without the way there ---
    Cards& cardsForTesting() { return currentCards; }
    Thumbnails& thumbnailsForTesting() { return currentThumbnails; }
    void setAppForTesting(std::optional<workspace::RunningApplication> app) { currentApp = std::move(app); }
    int setGenerationForTesting(int value) { return sessionGeneration = value; }
    void setManuallyMinimizedForTesting(std::set<uint32_t> windowIDs) { manuallyMinimized = std::move(windowIDs); }

private:
    std::optional<workspace::RunningApplication> currentApp;
    bool global = false;
    int sessionGeneration = 0;
    QUuid token = QUuid::createUuid();

    Cards currentCards;
    Thumbnails currentThumbnails;
    int currentIndex = 0;
    std::optional<uint32_t> pendingNavigation;
    bool forward = true;

    double currentThumbHeight = 165.0;
    platform::ServerRect selectedRect;
    std::map<int, QRectF> frames;

    std::set<uint32_t> manuallyMinimized;
    std::map<uint32_t, double> fullscreenTransitionStarts;
};

} // namespace velmor
