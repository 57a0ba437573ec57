/*
 * Keeps a stack of widgets in step with one router object: a hint, a dock, up to one layer of each
 * kind, and a short-lived cover on top. Callbacks from dialogs, backdrops and the dock change the
 * router's state. Its changed signal runs syncLayers(), which builds or deletes the layers to
 * match. Pointer, wheel and key input is sent by hand to the topmost open layer, or to the hint
 * and dock when none is open. Geometry is computed on demand, so code that reads frames calls
 * ensureLaidOut() first.
 */
#include "main-window/MainView.h"

#include "launcher/DockAppStore.h"
#include "main-window/AddAppDialog.h"
#include "main-window/AppPickerView.h"
#include "main-window/AppRouter.h"
#include "main-window/BatchAddAppsDialog.h"
#include "main-window/IgnoredAppsPickerDialog.h"
#include "main-window/LauncherDock.h"
#include "main-window/MainLoadingOverlay.h"
#include "main-window/MainViewTrace.h"
#include "main-window/MainWindowPaint.h"
#include "main-window/MainWindowHost.h"
#include "main-window/PermissionStickyBar.h"
#include "main-window/RouterIgnoredAppsPicker.h"
#include "main-window/ScrollingRows.h"
#include "main-window/SearchTextField.h"
#include "platform/screens/DrawnOutline.h"
#include "platform/screens/QtKeyEvents.h"
#include "platform/screens/TimingCurve.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "services/MainWindowNotifications.h"
#include "settings/SettingsSheetLayer.h"
#include "settings/SettingsView.h"
#include "ui-kit/ViewTransaction.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace velmor {

namespace {

// Starts slowly and ends fast, so the cover stays mostly opaque in the first half of its fade.
constexpr screens::TimingCurve kEaseIn{0.42, 0, 1, 1};
// Bottom first. Creation, raising, frosting and openLayers() all walk this list, so the last open
// entry is the top layer. A kind left out of it would never be opened.
constexpr MainViewLayer::Kind kLayerOrder[] = {MainViewLayer::Kind::settings, MainViewLayer::Kind::addApp,
                                               MainViewLayer::Kind::batchAdd, MainViewLayer::Kind::appPicker,
                                               MainViewLayer::Kind::ignoredApps};

// The dialogs report how they ended; the settings page is no dialog.
void traceDialog(MainViewLayer::Kind kind, const QString& phase)
{
    if (kind == MainViewLayer::Kind::settings) return;
    traceMainView(QStringLiteral("dialog"), [&] {
        return platform::ValueDict{{QStringLiteral("dialog"), MainViewLayer::name(kind)}, {QStringLiteral("phase"), phase}};
    });
}

// Whether the router's state asks for this layer. syncLayers() compares the answer with the
// widgets that exist.
bool layerWanted(const AppRouter& r, MainViewLayer::Kind kind)
{
    switch (kind) {
    case MainViewLayer::Kind::settings: return r.overlay().has_value();
    case MainViewLayer::Kind::addApp: return r.addAppRoute().has_value();
    case MainViewLayer::Kind::batchAdd: return r.batchAddPresented();
    case MainViewLayer::Kind::appPicker: return r.appPickerPresented();
    case MainViewLayer::Kind::ignoredApps: return r.ignoredAppsPickerPresented();
    }
    return false;
}

} // namespace

MainView::MainView(QWidget* parent)
    : QWidget(parent), appRouter(std::make_unique<AppRouter>()), appStore(DockAppStore::shared())
{
    // Without tracking, Qt reports moves only while a button is held, and the dock would get no
    // hover from mouseMoveEvent().
    setMouseTracking(true);
    // The hint lists what is missing when the view is built; later only activations refresh it.
    const std::vector<AppPermission> watched{AppPermission::launchAtLogin, AppPermission::screenRecording,
                                             AppPermission::accessibility};
    hint = new PermissionStickyBar(watched, PermissionStickyBar::missingOf(watched), this);
    AppRouter* r = appRouter.get();
    // The dock only flips the router's flag; the batch dialog itself is built by syncLayers() when
    // the router reports the change.
    launcherDock = new LauncherDock(*appRouter, appStore, [r] { r->setBatchAddPresented(true); }, this);
    connect(hint, &PermissionStickyBar::geometryChanged, this, [this] { relayout(); });
    connect(launcherDock, &LauncherDock::geometryChanged, this, [this] { relayout(); });

    // Run once here because the signal below reports only later changes of language.
    applyLanguage();
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        applyLanguage();
        relayout();
        update();
    });
    // Layers are created and deleted in syncLayers() alone. Code that wants one opened or closed
    // changes the router and lets this connection do the rest.
    connect(appRouter.get(), &AppRouter::changed, this, [this] { syncLayers(); });
    auto& centre = notifications::defaultCenter();
    didShowObservation = notifications::Observation(centre, centre.addObserver(kMainWindowDidShow, [this](const auto&) {
                                                         ++didShowCount;
                                                         didAppear();
                                                     }));
    screens::setDrawnOutline(*this, [this] { return drawnOutline(); });
}

MainView::~MainView()
{
    // The pending hide also checks a QPointer, but cancelling it drops work that no longer has a
    // purpose.
    if (loadingHideWorkItem) loadingHideWorkItem->cancel();
}

void MainView::applyLanguage()
{
    // The free function: QWidget::isRightToLeft() would only read back this view's own direction.
    setLayoutDirection(velmor::isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

// Reached from both showEvent() and the did-show notification. When the two come close together,
// the debounce in showLoadingOverlay() drops the second cover.
void MainView::didAppear() { attachRouterToMainWindow(); }

void MainView::attachRouterToMainWindow()
{
    const auto& windows = MainWindowHost::all();
    // Only the first window in the list is given the router. With no window yet, the cover still
    // shows.
    if (!windows.empty()) windows.front()->setRouter(appRouter.get());
    showLoadingOverlay();
}

void MainView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    didAppear();
}

void MainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MainView::ensureLaidOut() const
{
    // Cheap when nothing changed: one size comparison. The cast lets const readers such as
    // contentFrames() and dock() bring the geometry up to date.
    if (laidOutSize != size()) const_cast<MainView*>(this)->relayout();
}

void MainView::relayout()
{
    // Recorded before any child is touched, so a call to ensureLaidOut() made during the layout
    // returns at once and does not start another one.
    laidOutSize = size();
    for (QWidget* child : {static_cast<QWidget*>(hint), static_cast<QWidget*>(launcherDock)}) child->setGeometry(rect());
    for (MainViewLayer::Kind kind : kLayerOrder)
        if (QPointer<MainViewLayer>& layer = layers[kind]) {
            // The frosted picture belongs to the old size, so it is taken again only when the
            // layer's size really changes.
            const bool resized = layer->size() != size();
            layer->setGeometry(rect());
            if (resized) layer->frostBeneath();
        }
    if (overlay) overlay->setGeometry(rect());
    launcherDock->setMaxWidth(width() - kDockSideMargin);
    // The hint and dock are centred as one block. With a view 600 high, a hint of 40 and, say, a
    // dock of 100, the total is 40 + 16 + 8 + 100 = 164, the hint's top is 218 and the dock's is
    // 282. A hint of height 0 still leaves its 24 of padding and spacing, which puts the dock 12
    // below the exact middle.
    const double hintHeight = hint->frame().height();
    const double total = hintHeight + kHintBottomPadding + kStackSpacing + LauncherDock::kFrameHeight;
    const double top = (height() - total) / 2;
    hint->place(QPointF(width() / 2.0, top));
    launcherDock->place(QPointF(width() / 2.0, top + hintHeight + kHintBottomPadding + kStackSpacing));
}

// Loading overlay

void MainView::showLoadingOverlay()
{
    const double now = dispatch::uptime();
    // A refused request does not move the time stamp. After a cover at 10.0 s, one at 10.2 s is
    // ignored and one at 10.35 s is accepted, with its hide due at 11.05 s.
    if (lastLoadingTime && now - *lastLoadingTime < kLoadingDebounce) return;
    lastLoadingTime = now;
    // The earlier hide would otherwise fire during the new cover's time and take it away too soon.
    if (loadingHideWorkItem) loadingHideWorkItem->cancel();
    // Shown at once: a new cover replaces one that is still fading out.
    fadeTicker.reset();
    delete overlay.data();
    overlay = new MainLoadingOverlay(this);
    // Qt passes the mouse through to this view, and click() drops it while the loading flag is
    // set. The flag does the blocking, not the widget.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setGeometry(rect());
    overlay->show();
    overlay->raise();
    // A child of a hidden view gets no show event, so the animations are started by hand if
    // showing did not start them.
    if (!overlay->iconPulsing()) overlay->didAppear();
    // Traced only when the state turns from hidden to shown; replacing a cover that is still up
    // adds no second entry.
    if (!loading) traceMainView(QStringLiteral("loading"), [] { return platform::ValueDict{{QStringLiteral("shown"), true}}; });
    loading = true;
    QPointer<MainView> self(this);
    loadingHideWorkItem = dispatch::WorkItem::create([self] {
        if (self) self->hideLoadingOverlay();
    });
    loadingHideDueAt = now + kLoadingHideDelay;
    dispatch::main().asyncAfter(kLoadingHideDelay, loadingHideWorkItem);
}

void MainView::hideLoadingOverlay()
{
    loadingHideWorkItem.reset();
    // Cleared before the fade begins, so clicks, hover and the wheel work again during the 0.2 s
    // in which the cover is still partly visible.
    loading = false;
    traceMainView(QStringLiteral("loading"), [] { return platform::ValueDict{{QStringLiteral("shown"), false}}; });
    fadeStartedAt = dispatch::uptime();
    fadeTicker = std::make_unique<dispatch::Timer>(1.0 / 60, true, [this](dispatch::Timer& t) {
        // Taken from the clock and not from a count of ticks, so late ticks do not lengthen the
        // fade. After 0.1 s progress is 0.5, and the curve leaves the opacity at about 0.68.
        const double progress = (dispatch::uptime() - fadeStartedAt) / kLoadingFadeDuration;
        if (!overlay || progress >= 1) {
            delete overlay.data();
            // The timer is stopped, not destroyed: this block is running inside it, and resetting
            // fadeTicker here would destroy the closure in use.
            t.invalidate();
            return;
        }
        overlay->setOverlayOpacity(1 - kEaseIn.progress(progress));
    });
}

MainLoadingOverlay* MainView::loadingOverlay() const { return overlay.data(); }

std::optional<double> MainView::loadingHideDue() const
{
    if (!loadingHideWorkItem || loadingHideWorkItem->isCancelled()) return std::nullopt;
    return loadingHideDueAt;
}

// Layers

std::function<void()> MainView::backdropAction(MainViewLayer::Kind kind)
{
    AppRouter* r = appRouter.get();
    switch (kind) {
    case MainViewLayer::Kind::settings:
        return [r] { ViewTransaction::withAnimation({}, [r] { r->closeOverlay(); }); };
    case MainViewLayer::Kind::addApp: return [r] { r->setAddAppRoute(std::nullopt); };
    case MainViewLayer::Kind::batchAdd: return [r] { r->setBatchAddPresented(false); };
    case MainViewLayer::Kind::appPicker:
        return [r] {
            r->setAppPickerPresented(false);
            r->onAppPicked = nullptr;
        };
    case MainViewLayer::Kind::ignoredApps: return [r] { r->setIgnoredAppsPickerPresented(false); };
    }
    return {};
}

// Brings the layers in line with the router. A kind that already matches is skipped, so repeated
// change signals build nothing twice and trace nothing twice.
void MainView::syncLayers()
{
    ensureLaidOut();
    bool added = false;
    for (MainViewLayer::Kind kind : kLayerOrder) {
        const bool wanted = layerWanted(*appRouter, kind);
        QPointer<MainViewLayer>& layer = layers[kind];
        if (wanted == bool(layer)) continue;
        if (wanted) {
            layer = new MainViewLayer(kind, backdropAction(kind), this);
            // Layers get no mouse events from Qt; this view's click(), pointerMoved() and
            // scrollWheel() decide what reaches them.
            layer->setAttribute(Qt::WA_TransparentForMouseEvents);
            layer->setGeometry(rect());
            SettingsView* page = nullptr;
            if (kind == MainViewLayer::Kind::settings) {
                page = new SettingsView(std::make_unique<RouterIgnoredAppsPicker>(*appRouter));
                layer->setContent(page);
            }
            if (kind == MainViewLayer::Kind::addApp) {
                AppRouter* r = appRouter.get();
                // The route can be dereferenced because layerWanted() has just found a value in
                // it. The dialog's closing callback clears the route, which brings control back
                // here to delete the layer.
                layer->setContent(new AddAppDialog(*r->addAppRoute(), appStore, *r, [r] { r->setAddAppRoute(std::nullopt); }));
            }
            if (kind == MainViewLayer::Kind::batchAdd) {
                AppRouter* r = appRouter.get();
                layer->setContent(new BatchAddAppsDialog(appStore, [r] { r->setBatchAddPresented(false); }));
            }
            if (kind == MainViewLayer::Kind::appPicker) {
                // The picker's callback goes through pickApp(), which must still find the view
                // alive, hence the guarded pointer.
                QPointer<MainView> self(this);
                layer->setContent(new AppPickerView([self](const QString& path, const QString& name, const QString& bundleID) {
                    if (self) self->pickApp(path, name, bundleID);
                }));
            }
            if (kind == MainViewLayer::Kind::ignoredApps) {
                AppRouter* r = appRouter.get();
                layer->setContent(new IgnoredAppsPickerDialog([r] { r->setIgnoredAppsPickerPresented(false); }));
            }
            layer->show();
            // The page comes into view with its layer: its network rows start their requests.
            if (page) page->didAppear();
            added = true;
        } else {
            // Asked before the deletion below, since the answer is read from the dialog itself.
            const bool saved = dialogSaved(kind, layer->content());
            // Deleted at once, not later: after any call that may change the router, a caller must
            // treat the layer and its content as gone.
            delete layer.data();
            layer = nullptr;
            traceDialog(kind, saved ? QStringLiteral("saved") : QStringLiteral("cancelled"));
        }
        traceMainView(QStringLiteral("layer"), [&] {
            return platform::ValueDict{{QStringLiteral("name"), MainViewLayer::name(kind)}, {QStringLiteral("shown"), wanted}};
        });
        if (wanted) traceDialog(kind, QStringLiteral("shown"));
    }
    if (added) {
        // A new widget lands above its siblings, whatever its kind. Raising all in list order puts
        // a lower layer opened late back under a higher one.
        for (MainViewLayer::Kind kind : kLayerOrder)
            if (layers[kind]) layers[kind]->raise();
        // Bottom first: a picker's glass frosts the dialog under it as that dialog is drawn.
        for (MainViewLayer::Kind kind : kLayerOrder)
            if (layers[kind] && layers[kind]->frostedBeneath().isNull()) layers[kind]->frostBeneath();
        // Raising the layers has put them over the cover, so it goes back on top, even while it is
        // fading.
        if (overlay) overlay->raise();
        // The pointer may not move when a layer opens, so the dock's hover is ended here instead
        // of at the next move.
        launcherDock->pointerMoved(std::nullopt);
    }
    update();
}

bool MainView::dialogSaved(MainViewLayer::Kind kind, QWidget* content)
{
    // The picker keeps no saved state of its own, so pickApp() leaves a flag. Reading it also
    // clears it; otherwise a later cancel would be traced as saved.
    if (kind == MainViewLayer::Kind::appPicker) return std::exchange(pickerPicked, false);
    if (auto* add = dynamic_cast<AddAppDialog*>(content)) return add->didSave();
    if (auto* batch = dynamic_cast<BatchAddAppsDialog*>(content)) return batch->didSave();
    if (auto* ignored = dynamic_cast<IgnoredAppsPickerDialog*>(content)) return ignored->didSave();
    return false;
}

// Does not lay the view out itself; contentFrames() and drawnOutline() call ensureLaidOut() before
// using it.
std::vector<MainView::DrawnPart> MainView::roundedParts() const
{
    std::vector<DrawnPart> parts;
    if (const QRectF strip = hint->frame(); !strip.isEmpty()) parts.push_back({strip, PermissionStickyBar::kCornerRadius});
    for (const MainViewLayer* l : openLayers())
        parts.push_back({l->cardFrame().translated(l->pos()), MainViewLayer::style(l->kind()).cornerRadius});
    // The sheet is not a direct child of this view, so its position is mapped up through its
    // parents.
    if (SettingsSheetFrame* sheet = openSheet())
        parts.push_back({QRectF(sheet->rect()).translated(sheet->mapTo(this, QPoint())), SettingsSheetFrame::kCornerRadius});
    return parts;
}

std::vector<QRectF> MainView::contentFrames() const
{
    ensureLaidOut();
    std::vector<QRectF> frames;
    if (const QRectF dock = launcherDock->frame(); !dock.isEmpty()) frames.push_back(dock);
    for (const DrawnPart& part : roundedParts()) frames.push_back(part.frame);
    return frames;
}

std::vector<MainViewLayer*> MainView::openLayers() const
{
    std::vector<MainViewLayer*> open;
    for (MainViewLayer::Kind kind : kLayerOrder)
        if (MainViewLayer* l = layer(kind)) open.push_back(l);
    return open;
}

MainViewLayer* MainView::layer(MainViewLayer::Kind kind) const
{
    // Looked up with find(), because indexing the map would insert an entry and is not possible in
    // a const method. A deleted layer reads as null through its QPointer.
    const auto found = layers.find(kind);
    return found == layers.end() ? nullptr : found->second.data();
}

QStringList MainView::shownLayerNames() const
{
    QStringList names{QStringLiteral("emptyArea"), QStringLiteral("dock")};
    for (MainViewLayer* l : openLayers()) names << MainViewLayer::name(l->kind());
    // Follows the flag, not the widget: during the fade the cover still exists but is no longer
    // named.
    if (loading) names << QStringLiteral("loading");
    return names;
}

QRegion MainView::drawnOutline() const
{
    ensureLaidOut();
    // One by one: the parts overlap (a card over the dock), and a path of them all would leave
    // the overlaps out.
    QRegion drawn = launcherDock->outline();
    for (const DrawnPart& part : roundedParts()) drawn += screens::roundedOutline(part.frame, part.radius);
    // The overlay fills what it covers until it is half faded out.
    if (!overlay || overlay->overlayOpacity() < 0.5) return drawn;
    // Its picture and dots lie in the middle of the view, whatever the rest leaves.
    constexpr double kStack = 2 * MainLoadingOverlay::kIconSide;
    const QPointF centre = QRectF(rect()).center();
    const QRectF around =
        QRectF(drawn.boundingRect()).united(QRectF(centre.x() - kStack / 2, centre.y() - kStack / 2, kStack, kStack));
    return screens::roundedOutline(around, MainViewLayer::style(MainViewLayer::Kind::settings).cornerRadius);
}

// Closes at most one layer per call, the first match in the order below, and asks for the window
// to close only when none of these is set.
void MainView::dismissTopLayer()
{
    AppRouter& r = *appRouter;
    if (r.ignoredAppsPickerPresented()) return r.setIgnoredAppsPickerPresented(false);
    if (r.overlay()) return ViewTransaction::withAnimation({}, [&r] { r.closeOverlay(); });
    if (r.addAppRoute()) return r.setAddAppRoute(std::nullopt);
    if (r.batchAddPresented()) return r.setBatchAddPresented(false);
    requestClose();
}

bool MainView::isAppPickerShown() const { return appRouter->appPickerPresented(); }

void MainView::pickApp(const QString& path, const QString& name, const QString& bundleIdentifier)
{
    // A pick that arrives after the picker was closed is ignored, so it cannot reach a callback
    // meant for another use.
    if (!appRouter->appPickerPresented()) return;
    // Called through a local copy, so the callback may replace or clear onAppPicked while it runs.
    if (auto picked = appRouter->onAppPicked) picked(path, name, bundleIdentifier);
    // Set before the close on the next line, because dialogSaved() reads it while the picker's
    // layer is being removed.
    pickerPicked = true;
    appRouter->setAppPickerPresented(false);
    appRouter->onAppPicked = nullptr;
}

void MainView::cancelAppPicker()
{
    // The pick flag stays false here, so the closing is traced as cancelled.
    appRouter->setAppPickerPresented(false);
    appRouter->onAppPicked = nullptr;
}

void MainView::requestClose() { notifications::defaultCenter().post(kMainWindowDidRequestClose); }

// Input

void MainView::pointerMoved(std::optional<QPointF> point)
{
    ensureLaidOut();
    // Only the dock reacts to hovering, and only while nothing covers it.
    const bool covered = loading || !openLayers().empty();
    // While covered, the dock is told the pointer has left, which also ends a hover that began
    // before the cover came.
    launcherDock->pointerMoved(covered ? std::nullopt : point);
}

void MainView::click(QPointF point)
{
    ensureLaidOut();
    if (loading) return; // the overlay swallows clicks
    const std::vector<MainViewLayer*> open = openLayers();
    if (!open.empty()) {
        MainViewLayer* top = open.back();
        if (top->cardFrame().contains(point)) {
            // Contents count from their card's top left corner: with a card at (200, 100), a click
            // at (230, 150) becomes (30, 50).
            const QPointF inCard = point - top->cardFrame().topLeft();
            // A click may close the layer (and delete its content): nothing of it is touched after.
            QWidget* content = top->content();
            if (auto* settings = dynamic_cast<SettingsView*>(content)) settings->click(inCard);
            else if (auto* ignored = dynamic_cast<IgnoredAppsPickerDialog*>(content)) ignored->click(inCard);
            else if (auto* add = dynamic_cast<AddAppDialog*>(content)) add->click(inCard);
            else if (auto* picker = dynamic_cast<AppPickerView*>(content)) picker->click(inCard);
            else if (auto* batch = dynamic_cast<BatchAddAppsDialog*>(content)) batch->click(inCard);
            return;
        }
        // Outside the card the top layer handles the click itself; layers below it, the hint and
        // the dock never see it.
        return top->click(point);
    }
    if (hint->click(point)) return;
    if (launcherDock->click(point)) return;
    // Neither the hint nor the dock took the click, so it fell on the empty area.
    dismissTopLayer();
}

// Looks only at the top layer. With the settings page or the app picker on top it returns false,
// and the key stays with the caller.
bool MainView::performDefaultAction()
{
    const std::vector<MainViewLayer*> open = openLayers();
    if (open.empty()) return false;
    if (auto* ignored = dynamic_cast<IgnoredAppsPickerDialog*>(open.back()->content())) {
        ignored->save();
        return true;
    }
    if (auto* batch = dynamic_cast<BatchAddAppsDialog*>(open.back()->content())) {
        // As with the add dialog below, the key counts as taken even when saving is not possible.
        if (batch->canSave()) batch->save();
        return true;
    }
    auto* add = dynamic_cast<AddAppDialog*>(open.back()->content());
    if (!add || !add->keyboardShortcutsActive()) return false;
    // A disabled Save takes the key and does nothing.
    if (add->canSave()) add->saveApp();
    return true;
}

// Keyboard and wheel

SettingsSheetFrame* MainView::openSheet() const
{
    // The sheet's layer has no meta-object of its own: found by its type, not by Qt's cast.
    for (QObject* child : children())
        if (auto* layer = dynamic_cast<SettingsSheetLayer*>(child); layer && !layer->isHidden() && layer->sheet())
            return layer->sheet();
    return nullptr;
}

// Chosen by which picker is on top; Qt's keyboard focus is not consulted.
SearchTextField* MainView::focusedSearchField() const
{
    const std::vector<MainViewLayer*> open = openLayers();
    if (open.empty()) return nullptr;
    QWidget* content = open.back()->content();
    if (auto* picker = dynamic_cast<AppPickerView*>(content)) return &picker->searchField();
    if (auto* ignored = dynamic_cast<IgnoredAppsPickerDialog*>(content)) return &ignored->searchField();
    return nullptr;
}

bool MainView::keyDown(const events::AppEvent& event)
{
    if (SettingsSheetFrame* sheet = openSheet()) {
        // The sheet's focused field, else the sheet itself (its Return and Esc buttons).
        QWidget* target = sheet->focusWidget();
        // The remembered focus widget may be missing or be the sheet itself, which is not its own
        // ancestor; both cases send the key to the sheet.
        if (!target || !sheet->isAncestorOf(target)) target = sheet;
        if (const std::unique_ptr<QKeyEvent> key = screens::textFieldKeyEventOf(event)) QCoreApplication::sendEvent(target, key.get());
        // Taken even if the event had no key form, so no key leaks to the window or to a picker
        // under the sheet.
        return true;
    }
    if (event.keyCode == events::key::kEscape || event.keyCode == events::key::kReturn) return false;
    SearchTextField* field = focusedSearchField();
    if (!field) return false;
    const std::unique_ptr<QKeyEvent> key = screens::textFieldKeyEventOf(event);
    if (!key) return false;
    QCoreApplication::sendEvent(field, key.get());
    return true;
}

bool MainView::insertText(const QString& text)
{
    if (SettingsSheetFrame* sheet = openSheet()) {
        if (auto* edit = qobject_cast<QLineEdit*>(sheet->focusWidget())) {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(edit, &commit);
            return true;
        }
        // With a sheet open but no line edit focused in it, the text is refused and not passed to
        // a search field underneath.
        return false;
    }
    SearchTextField* field = focusedSearchField();
    if (!field) return false;
    field->commitText(text);
    return true;
}

bool MainView::cancelOpenSheet()
{
    SettingsSheetFrame* sheet = openSheet();
    if (!sheet) return false;
    // Sent as a key press so that the sheet's own cancel path runs, instead of closing it from
    // outside.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &esc);
    return true;
}

bool MainView::scrollWheel(QPointF point, const events::AppEvent& event)
{
    ensureLaidOut();
    if (loading) return false;
    const double down = wheelPoints(event.hasPreciseScrollingDeltas, event.scrollingDeltaY, event.deltaY);
    const double right = wheelPoints(event.hasPreciseScrollingDeltas, event.scrollingDeltaX, event.deltaX);
    const std::vector<MainViewLayer*> open = openLayers();
    if (!open.empty()) {
        // A sheet over the layer blocks the wheel, so the page beneath it does not move.
        if (openSheet()) return false;
        MainViewLayer* top = open.back();
        if (!top->cardFrame().contains(point)) return false;
        QWidget* content = top->content();
        if (auto* picker = dynamic_cast<AppPickerView*>(content)) return picker->scrollList(down);
        if (auto* ignored = dynamic_cast<IgnoredAppsPickerDialog*>(content)) return ignored->scrollList(down);
        if (auto* settings = dynamic_cast<SettingsView*>(content)) {
            const double before = settings->scrollOffset();
            settings->scrollTo(before + down);
            // Comparing offsets tells real movement from a wheel turn at either end, where the
            // offset stays the same.
            return settings->scrollOffset() != before;
        }
        return false;
    }
    LauncherDock& dock = *launcherDock;
    if (!dock.frame().contains(point) || dock.contentWidth() <= 0) return false;
    // A mouse has only the vertical wheel (Shift turns it sideways on some systems): either moves
    // the row; a sideways wheel or swipe moves it as it goes.
    const double sideways = right != 0 ? right : down;
    const double before = dock.scrollOffset();
    // Only a true sideways wheel is mirrored from right to left: right 10 becomes -10 there, while
    // a vertical 10 stays 10 in both directions.
    dock.scrollBy(layoutDirection() == Qt::RightToLeft && right != 0 ? -sideways : sideways);
    return dock.scrollOffset() != before;
}

void MainView::mouseMoveEvent(QMouseEvent* event)
{
    pointerMoved(event->position());
    QWidget::mouseMoveEvent(event);
}

void MainView::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release and only for the left button; the press has no effect here.
    if (event->button() == Qt::LeftButton) click(event->position());
    QWidget::mouseReleaseEvent(event);
}

void MainView::leaveEvent(QEvent* event)
{
    pointerMoved(std::nullopt);
    QWidget::leaveEvent(event);
}

void MainView::keyPressEvent(QKeyEvent* event)
{
    // Until setMainWindow() has been called there is no window to pass keys to, so Qt's default
    // handling applies.
    if (!hostWindow) return QWidget::keyPressEvent(event);
    // Esc goes to the window, which decides what to cancel, and not straight to dismissTopLayer().
    if (event->key() == Qt::Key_Escape) return hostWindow->cancelOperation();
    if (event->matches(QKeySequence::Close)) return hostWindow->performClose();
    QWidget::keyPressEvent(event);
}

} // namespace velmor
