#pragma once
#include "main-window/MainViewLayer.h"
#include "platform/events/AppEvent.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/notifications/NotificationCenter.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class AppRouter;
class DockAppStore;
class LauncherDock;
class MainLoadingOverlay;
class MainWindowHost;
class PermissionStickyBar;
class SearchTextField;
class SettingsSheetFrame;

// The main window's root view. Bottom first it stacks: the clear empty area (a click closes the
// top layer, or asks for the window to close), the permission hint over the launcher dock in the
// middle of the window, the layers the router turns on (settings, add dialog, batch dialog, app
// picker, ignored-apps picker, each on its backdrop) and last the loading overlay, shown for a
// moment each time the window appears. It owns the router for its whole life and hands it to the
// main window when it appears and at each "velmor.mainWindowDidShow"; it lays everything out right
// to left for Arabic. The pointer reaches it through the window (pointerMoved, click). Main thread.
class MainView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kLoadingDebounce = 0.3;
    static constexpr double kLoadingHideDelay = 0.7;
    static constexpr double kLoadingFadeDuration = 0.2;
    static constexpr double kDockSideMargin = 80;
    static constexpr double kHintBottomPadding = 16;
    static constexpr double kStackSpacing = 8;

    explicit MainView(QWidget* parent = nullptr);
    ~MainView() override;

    AppRouter& router() { return *appRouter; }
    DockAppStore& store() { return appStore; }
    // The window this view is the content of (its key input goes there).
    void setMainWindow(MainWindowHost* window) { hostWindow = window; }

    // The view came on screen (and each showing of the window): every main window gets this view's
    // router, and the loading overlay shows.
    void didAppear();
    void attachRouterToMainWindow();
    void showLoadingOverlay();
    // A click on the empty area: closes the top layer, else asks for the window to close.
    void dismissTopLayer();

    // The installed-app picker, shown while the router's appPickerPresented is true. A pick hands
    // the app to the router's onAppPicked, then closes the picker and forgets the callback; a cancel
    // only closes and forgets.
    bool isAppPickerShown() const;
    void pickApp(const QString& path, const QString& name, const QString& bundleIdentifier);
    void cancelAppPicker();
    // Asks for the main window to close ("velmor.mainWindowDidRequestClose", no object).
    void requestClose();

    // The pointer, in this view's coordinates (none: it left the window).
    void pointerMoved(std::optional<QPointF> point);
    void click(QPointF point);
    // Return: the default button of the dialog on top (Save of the ignored-apps picker, the batch
    // dialog and the add dialog; the app picker has none). True when a dialog took it.
    bool performDefaultAction();

    // The keyboard, as the main window hands it on. A settings sheet open over the view takes every
    // key (Esc and Return reach its buttons); else the search field of the picker on top takes the
    // keys that edit text (not Esc or Return, which stay the window's). True when a key was taken.
    bool keyDown(const events::AppEvent& event);
    // An input method's committed text: to the focused search field. True when one took it.
    bool insertText(const QString& text);
    // Esc: closes the open settings sheet (through its own cancel), true when one was open.
    bool cancelOpenSheet();
    // The settings sheet open over this view, or none.
    SettingsSheetFrame* openSheet() const;
    // The search field of the picker on top, or none.
    SearchTextField* focusedSearchField() const;
    // The wheel at a point of the view: the top layer's list or page when the pointer is over its
    // card, else the dock when the pointer is over it; the dock moves sideways for the vertical and
    // the horizontal wheel alike. True when something scrolled.
    bool scrollWheel(QPointF point, const events::AppEvent& event);

    bool isLoading() const { return loading; }
    std::optional<double> lastLoadingAt() const { return lastLoadingTime; }
    // When the pending hide is due; none without one.
    std::optional<double> loadingHideDue() const;

    LauncherDock& dock() const
    {
        ensureLaidOut();
        return *launcherDock;
    }
    PermissionStickyBar& permissionBar() const
    {
        ensureLaidOut();
        return *hint;
    }
    // Lays the view out for its size now: a hidden widget gets no resize events, and the main
    // window's view is drawn and hit-tested without being shown.
    void ensureLaidOut() const;
    MainLoadingOverlay* loadingOverlay() const;
    // Where the view draws something, in its own coordinates: the permission bar while it shows, the
    // dock, the card of each open layer and a settings sheet; the clear area around them is left out.
    std::vector<QRectF> contentFrames() const;
    // The open layers, bottom first.
    std::vector<MainViewLayer*> openLayers() const;
    MainViewLayer* layer(MainViewLayer::Kind kind) const;
    // The names of the shown layers, bottom first ("emptyArea", "dock", the router's, "loading").
    QStringList shownLayerNames() const;
    // What the view draws at least half covered, in its own coordinates: the dock, the permission
    // hint, the open layers' cards and a settings sheet; while the loading overlay is up (until it
    // is half faded out), the rounded rectangle around them, which it fills. A window that cannot
    // show the desktop through its clear parts shows only this.
    QRegion drawnOutline() const;

    int didShowNotificationsSeen() const { return didShowCount; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // What the view draws beside the dock, each a rounded rectangle in its own coordinates: the
    // permission bar while it shows, the card of each open layer, a settings sheet (once laid out).
    struct DrawnPart {
        QRectF frame;
        double radius;
    };
    std::vector<DrawnPart> roundedParts() const;

    void applyLanguage();
    void relayout();
    void syncLayers();
    void hideLoadingOverlay();
    std::function<void()> backdropAction(MainViewLayer::Kind kind);
    // Whether the dialog of a closing layer ended by its save (a pick for the app picker).
    bool dialogSaved(MainViewLayer::Kind kind, QWidget* content);

    QSize laidOutSize;
    std::unique_ptr<AppRouter> appRouter;
    DockAppStore& appStore;
    MainWindowHost* hostWindow = nullptr;
    PermissionStickyBar* hint = nullptr;
    LauncherDock* launcherDock = nullptr;
    std::map<MainViewLayer::Kind, QPointer<MainViewLayer>> layers;
    QPointer<MainLoadingOverlay> overlay;
    bool loading = false;
    std::optional<double> lastLoadingTime;
    dispatch::WorkItemPtr loadingHideWorkItem;
    double loadingHideDueAt = 0;
    std::unique_ptr<dispatch::Timer> fadeTicker;
    double fadeStartedAt = 0;
    notifications::Observation didShowObservation;
    int didShowCount = 0;
    bool pickerPicked = false;
};

} // namespace velmor
